/*
 * Looks up the speed point on the green curve, or on the red one when the green is empty.
 */
#include "core/conversion/scene_exposure.hpp"

namespace lumaret {

float grey_log_exposure(const film_curve& curve)
{
    const bool colour = curve.green.length > 0;
    const internal::buffer_container<float>& layer = colour ? curve.green : curve.red;
    const float base = curve.base[colour ? 1 : 0];
    return interpolate(layer.data, layer.length, curve.increment, base + 0.15f) + 0.8f;
}

}  // namespace lumaret
