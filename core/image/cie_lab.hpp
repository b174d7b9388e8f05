#pragma once

#include <array>

namespace lumaret {

using colour_triple = std::array<double, 3>;

// CIE 1976 L*a*b* (D65 white) of a linear sRGB colour.
colour_triple lab_from_linear_srgb(const colour_triple& rgb);

// CIE 1976 colour difference dE*ab.
double delta_e_ab(const colour_triple& first, const colour_triple& second);

// CIE L*a*b* of XYZ relative to `white` (XYZ with Y = 1), and back.
colour_triple lab_from_xyz(const colour_triple& xyz, const colour_triple& white);
colour_triple xyz_from_lab(const colour_triple& lab, const colour_triple& white);

// Linear sRGB of a colour seen under `white` (XYZ, Y = 1), adapted to sRGB's D65 with
// the Bradford transform: a perfect white becomes (1, 1, 1).
colour_triple linear_srgb_from_xyz(const colour_triple& xyz, const colour_triple& white);

// The XYZ under `white` that linear_srgb_from_xyz takes to `rgb`.
colour_triple xyz_from_linear_srgb(const colour_triple& rgb, const colour_triple& white);

inline constexpr colour_triple D50_WHITE{0.96422, 1.0, 0.82521};

}  // namespace lumaret
