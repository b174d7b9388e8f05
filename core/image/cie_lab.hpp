#pragma once

#include <array>

namespace lumaret {

// CIE 1976 L*a*b* (D65 white) of a linear sRGB colour.
std::array<double, 3> lab_from_linear_srgb(const std::array<double, 3>& rgb);

// CIE 1976 colour difference dE*ab.
double delta_e_ab(const std::array<double, 3>& first, const std::array<double, 3>& second);

}  // namespace lumaret
