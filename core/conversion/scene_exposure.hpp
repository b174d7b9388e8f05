#pragma once

#include <cmath>

#include "core/conversion/film_curve.hpp"

namespace lumaret {

// The log10 exposure that the scene model maps to 18 % grey: 0.8 above the stock's
// speed point, where its green layer (the grey curve of a monochrome film) is 0.15
// denser than its base. A grey card exposed at the film's rated speed so comes out
// as mid grey at 0 EV, calibrated or not.
float grey_log_exposure(const film_curve& curve);

// The relative linear exposure of a log10 exposure: 0.18 at `grey`.
inline double relative_exposure(double log_exposure, double grey)
{
    return 0.18 * std::pow(10.0, log_exposure - grey);
}

}  // namespace lumaret
