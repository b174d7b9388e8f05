/*
 * Converts colours between linear sRGB, XYZ and L*a*b*, and measures the distance between two
 * L*a*b* colours. The sRGB matrices are relative to D65, so a colour under another white passes
 * through adapted: before the matrix on the way to sRGB, after it on the way back. The L*a*b*
 * functions do not adapt; they divide or multiply by the white they are given, which must be the
 * same in both directions for a round trip.
 */
#include "core/image/cie_lab.hpp"

#include <cmath>

namespace lumaret {

namespace {

using matrix = std::array<colour_triple, 3>;

colour_triple times(const matrix& m, const colour_triple& v)
{
    colour_triple result{};
    for (std::size_t r = 0; r < 3; ++r)
        result[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return result;
}

// Cone responses of the Bradford transform, and back.
constexpr matrix BRADFORD{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
// Rounded to seven decimals, so adapting there and back returns a colour only approximately.
constexpr matrix BRADFORD_INVERSE{{{0.9869929, -0.1470543, 0.1599627},
                                   {0.4323053, 0.5183603, 0.0492912},
                                   {-0.0085287, 0.0400428, 0.9684867}}};
constexpr matrix XYZ_TO_LINEAR_SRGB{{{3.2404542, -1.5371385, -0.4985314},
                                     {-0.9692660, 1.8760108, 0.0415560},
                                     {0.0556434, -0.2040259, 1.0572252}}};
constexpr matrix LINEAR_SRGB_TO_XYZ{{{0.4124564, 0.3575761, 0.1804375},
                                     {0.2126729, 0.7151522, 0.0721750},
                                     {0.0193339, 0.1191920, 0.9503041}}};
constexpr colour_triple D65_WHITE{0.95047, 1.0, 1.08883};

// Cone responses adapted from one white to another (von Kries in Bradford's cones).
colour_triple adapted(const colour_triple& xyz, const colour_triple& from, const colour_triple& to)
{
    // Each cone response is scaled by the ratio of the two whites. If xyz equals from, the scaled
    // cones are those of to, and so white goes to white. No cone response of from may be zero.
    const colour_triple cones = times(BRADFORD, xyz);
    const colour_triple source = times(BRADFORD, from);
    const colour_triple target = times(BRADFORD, to);
    return times(BRADFORD_INVERSE,
                 {cones[0] * target[0] / source[0], cones[1] * target[1] / source[1], cones[2] * target[2] / source[2]});
}

}  // namespace

colour_triple lab_from_xyz(const colour_triple& xyz, const colour_triple& white)
{
    // The branches meet at 216/24389, where both give 6/29: (8 + 16) / 116. The straight part
    // keeps dark values finite in slope, and t = 0 gives 16/116, hence L* = 0.
    const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    const double fx = f(xyz[0] / white[0]), fy = f(xyz[1] / white[1]), fz = f(xyz[2] / white[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

colour_triple lab_from_linear_srgb(const colour_triple& rgb)
{
    // No adaptation is needed, since the matrix yields XYZ under D65 already.
    return lab_from_xyz(times(LINEAR_SRGB_TO_XYZ, rgb), D65_WHITE);
}

double delta_e_ab(const colour_triple& first, const colour_triple& second)
{
    return std::hypot(first[0] - second[0], first[1] - second[1], first[2] - second[2]);
}

colour_triple xyz_from_lab(const colour_triple& lab, const colour_triple& white)
{
    // L* depends on fy alone, so it is recovered first and the other two follow from it. L* = 50
    // gives fy = 0.569 and a Y of 0.184 times the white's.
    const double fy = (lab[0] + 16.0) / 116.0;
    const double fx = fy + lab[1] / 500.0;
    const double fz = fy - lab[2] / 200.0;
    // Splits at 6/29, the value f takes at its own threshold, so each branch undoes its
    // counterpart.
    const auto inverse = [](double f) { return f > 6.0 / 29.0 ? f * f * f : (116.0 * f - 16.0) * 27.0 / 24389.0; };
    return {white[0] * inverse(fx), white[1] * inverse(fy), white[2] * inverse(fz)};
}

colour_triple linear_srgb_from_xyz(const colour_triple& xyz, const colour_triple& white)
{
    return times(XYZ_TO_LINEAR_SRGB, adapted(xyz, white, D65_WHITE));
}

colour_triple xyz_from_linear_srgb(const colour_triple& rgb, const colour_triple& white)
{
    return adapted(times(LINEAR_SRGB_TO_XYZ, rgb), D65_WHITE, white);
}

}  // namespace lumaret
