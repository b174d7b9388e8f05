#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "core/conversion/film_curve.hpp"
#include "core/image/buffer_container.hpp"

namespace lumaret {

namespace calibration {

// The 24 target colours as 16-bit sRGB, patch-major in the target's reading order.
extern const std::array<double, 72> SRGB_REFERENCE;

}  // namespace calibration

// Density features of the measured patches and the density transforms that map them
// onto the reference Status M densities relative to the film base (last reference row).
void calibration_matrix(const std::vector<double>& measured, const std::vector<double>& film_base,
                        const std::vector<double>& reference, int patches, std::vector<double>& transform_linear,
                        std::vector<double>& transform_polynomial, std::vector<double>& features,
                        std::vector<double>& relative_reference);

// Least-squares 3 x 3 and 3 x 6 matrices from 6 x N channel-major features to N x 3
// patch-major targets; `fitted`, when not null, receives the 3 x 6 fit's outputs (3N).
void calculate_transform_matrix(const double* x, std::size_t x_length, const double* y, std::size_t y_length,
                                double* linear, double* polynomial, double* fitted);

// 3 x N channel-major predictions of a 3 x 6 matrix.
void apply_transform(const std::vector<double>& features, const std::vector<double>& matrix,
                     std::vector<double>& predictions);

// Per-channel root-mean-square difference of a channel-major and a patch-major vector.
void rms_error(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& errors);

// The 6 x N exposure features of relative densities through the film's curves,
// normalised over all three channels together.
internal::buffer_container<double> apply_film_curve(const std::vector<double>& densities,
                                                    const std::vector<double>& base, const film_curve& curve);

void color_transform(const std::vector<double>& densities, const std::vector<double>& base, const film_curve& curve,
                     const std::vector<double>& srgb, std::vector<double>& cct_linear,
                     std::vector<double>& cct_polynomial);
void color_transform(const std::vector<double>& densities, const std::vector<double>& base, const film_curve& curve,
                     const std::vector<double>& srgb, std::vector<double>& cct_linear,
                     std::vector<double>& cct_polynomial, std::vector<double>& reference_colors,
                     std::vector<double>& fitted_colors);

// The scene model's colour corrections: linear exposures of the predicted densities
// (channel-major, relative to the film base) through the stock's base and curves, as
// the conversion computes them, onto the reference colours in linear sRGB; 3 x 3 and
// 3 x 6 (root-polynomial), no offset, plain least squares. `fitted_colors` receives
// the 3 x 6 fit's colours, sRGB-encoded and patch-major.
void scene_color_transform(const std::vector<double>& densities, const film_curve& curve,
                           const std::vector<double>& srgb, std::vector<double>& scene_linear,
                           std::vector<double>& scene_polynomial, std::vector<double>& fitted_colors);

// CIE 1976 colour difference of each pair of sRGB colours (0..1).
void color_difference(const double* x, const double* y, std::size_t length, double* difference,
                      std::size_t difference_length);

// Minimum, maximum, mean and sample standard deviation (0 for fewer than two values).
void statistics(const double* values, std::size_t length, double* s, std::size_t s_length);

}  // namespace lumaret
