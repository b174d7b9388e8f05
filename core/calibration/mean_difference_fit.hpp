#pragma once

#include <array>
#include <functional>
#include <vector>

namespace lumaret {

using linear_colour = std::array<double, 3>;

// A fit of colours for the least mean dE*ab: `predict` gives the linear sRGB colour
// of every patch for a parameter vector; each patch's target is in CIE L*a*b* (D65).
// With `prior`, parameter k is also drawn towards prior[k], prior_weights[k] Lab
// units for each unit it moves away (a regularisation against over-fitting).
struct mean_difference_problem {
    std::function<void(const std::vector<double>& parameters, std::vector<linear_colour>& colours)> predict;
    std::vector<std::array<double, 3>> target_lab;
    std::vector<double> prior;
    std::vector<double> prior_weights;
};

// Minimises the mean colour difference from the parameters given: rounds of
// Levenberg-Marquardt on Lab differences, each patch reweighted by 1 / sqrt(dE) of
// the last round (iteratively reweighted least squares for the mean rather than the
// squares, which let the worst patches decide). Negative predicted components count
// as 0, as a positive is written.
void minimise_mean_difference(const mean_difference_problem& problem, std::vector<double>& parameters,
                              int rounds = 8, int iterations = 30);

// The colour difference of every patch for the parameters.
std::vector<double> patch_differences(const mean_difference_problem& problem, const std::vector<double>& parameters);

}  // namespace lumaret
