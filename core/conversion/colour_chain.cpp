/*
 * Takes single camera colours through a recipe's density transform, film curves and colour
 * correction, and measures how far they end up from grey. The constructor copies the matrices and
 * prepares what the model needs, the grey exposure or the density window; output then runs the
 * chain, and cast compares its channels in log exposure.
 */
#include "core/conversion/colour_chain.hpp"

#include <algorithm>
#include <cmath>

#include "core/conversion/scene_exposure.hpp"

namespace lumaret {

namespace {

std::array<double, 3> apply(const double* matrix, bool root, const std::array<double, 3>& v)
{
    std::array<double, 3> result{};
    if (!root) {
        for (std::size_t r = 0; r < 3; ++r)
            result[r] = matrix[3 * r] * v[0] + matrix[3 * r + 1] * v[1] + matrix[3 * r + 2] * v[2];
        return result;
    }
    // The order of the three roots must match the feature rows the 3 x 6 matrices were fitted on.
    const auto product_root = [](double a, double b) { return std::sqrt(std::max(a * b, 0.0)); };
    const std::array<double, 6> f{v[0], v[1], v[2], product_root(v[0], v[1]), product_root(v[0], v[2]),
                                  product_root(v[1], v[2])};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t k = 0; k < 6; ++k)
            result[r] += matrix[6 * r + k] * f[k];
    return result;
}

}  // namespace

double exposure_at(const internal::buffer_container<float>& layer, float increment, double density)
{
    const double position = density / double(increment);
    // Densities outside the curve take its end values. With an increment of 0.01, density 1.234 is
    // position 123.4: sample 123 plus 0.4 of the step to the next. The upper check also keeps k +
    // 1 within the layer.
    if (position <= 0.0)
        return layer[0];
    const int k = static_cast<int>(std::floor(position));
    if (k >= layer.length - 1)
        return layer[layer.length - 1];
    const double fraction = position - double(k);
    return double(layer[k]) + (double(layer[k + 1]) - double(layer[k])) * fraction;
}

// `curve` refers into the recipe, so the recipe must outlive the chain.
colour_chain::colour_chain(const conversion_recipe& recipe)
    : curve(recipe.curve),
      has_colour(recipe.curve.green.length > 0 && recipe.curve.blue.length > 0),
      scene(recipe.settings.model == color_model::scene),
      root(recipe.root()),
      corrected(recipe.colour_correction() != nullptr)
{
    const int size = root ? 18 : 9;
    std::copy(recipe.transform.data, recipe.transform.data + size, transform);
    if (corrected)
        std::copy(recipe.colour_correction(), recipe.colour_correction() + size, correction);
    // Without three layers, grey and limits keep their initial values.
    if (!has_colour)
        return;
    if (scene)
        grey = grey_log_exposure(curve);
    else
        find_limits(recipe.settings.Dmin_offset, recipe.settings.Dmax, curve, limits);
}

std::array<double, 3> colour_chain::output(const std::array<double, 3>& camera) const
{
    const std::array<double, 3> density = apply(transform, root, camera);
    const internal::buffer_container<float>* layers[] = {&curve.red, &curve.green, &curve.blue};
    const float lows[] = {limits.red_low, limits.green_low, limits.blue_low};
    const float highs[] = {limits.red_high, limits.green_high, limits.blue_high};
    std::array<double, 3> exposure{};
    for (std::size_t c = 0; c < 3; ++c) {
        const double d = density[c] + double(curve.base[int(c)]);
        if (scene) {
            exposure[c] = relative_exposure(exposure_at(*layers[c], curve.increment, d), grey);
        } else {
            const double normalised =
                (exposure_at(*layers[c], curve.increment, d) - limits.exposure_low) / limits.exposure_range;
            // The window's ends are decided on density, so values outside it become exactly 0 or
            // 1.
            exposure[c] = d <= lows[c] ? 0.0 : d >= highs[c] ? 1.0 : normalised;
        }
    }
    return corrected ? apply(correction, root, exposure) : exposure;
}

std::array<double, 2> colour_chain::cast(const std::array<double, 3>& camera) const
{
    const std::array<double, 3> rgb = output(camera);
    if (scene) {
        // The floor keeps the logarithm finite where the correction yields zero or less.
        const auto log = [](double v) { return std::log10(std::max(v, 1e-6)); };
        return {log(rgb[0]) - log(rgb[1]), log(rgb[2]) - log(rgb[1])};
    }
    // Normalised exposures are fractions of the window; its width turns their differences back
    // into log10 units.
    const double width = limits.exposure_range;
    return {(rgb[0] - rgb[1]) * width, (rgb[2] - rgb[1]) * width};
}

}  // namespace lumaret
