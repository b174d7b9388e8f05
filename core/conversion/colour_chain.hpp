#pragma once

#include <array>

#include "core/conversion/recipe.hpp"

namespace lumaret {

// One colour through a recipe's chain, in double precision, as the pixel loop
// computes it before the exposure gain: camera densities above the film base ->
// density transform -> + the stock's base -> exposure through the curves (linear in
// the scene model, normalised to the density window in the density model) -> the
// colour correction in use. What neutral balance solves through, so that a grey
// comes out R = G = B through the matrix the conversion actually applies.
class colour_chain {
public:
    explicit colour_chain(const conversion_recipe& recipe);

    // False for a monochrome film: nothing to balance.
    bool colour() const { return has_colour; }

    std::array<double, 3> output(const std::array<double, 3>& camera) const;

    // How far the output is from grey: red and blue against green, in log10 units of
    // exposure (the density model's normalised exposures scaled by the window's width).
    std::array<double, 2> cast(const std::array<double, 3>& camera) const;

private:
    const film_curve& curve;
    bool has_colour;
    bool scene;
    bool root;
    double transform[18]{};
    double correction[18]{};
    bool corrected;
    double grey = 0.0;          // scene model: the log exposure of 18 % grey
    image_limits limits;        // density model: the window
};

// A layer's exposure at a density, in double precision between the curve's samples.
double exposure_at(const internal::buffer_container<float>& layer, float increment, double density);

}  // namespace lumaret
