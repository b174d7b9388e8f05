#pragma once

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/calibration/selection.hpp"
#include "core/image/image.hpp"

namespace lumaret {

// How a target negative lies in the photograph (the negative shows the target's
// white patch darkest and its black patch lightest).
enum class orientation { UNKNOWN = 0, NORMAL = 1, FLIPPED_VERTICALLY = 2, MIRRORED = 3, ROTATED_180 = 4 };

const char* to_string(orientation value);

// One rectangle per connected region of the grey image's edges (background included).
void segment(const mono::monochrome_base<unsigned char>& grey, double canny_low, double canny_high,
             std::vector<selection>& candidates);

// The candidates that look like patch outlines, in their input order.
void select_segments(const std::vector<selection>& candidates, double min_size, double max_size, double min_ratio,
                     std::vector<selection>& patches);

// The patches arranged in a grid, row by row; cells nothing filled are filled in from
// the grid. Empty when fewer than two patches or all on one line.
std::vector<selection> sort(const std::vector<selection>& patches, int& rows, int& columns, float& mean_width,
                            float& mean_height);

// Decodes a target negative, finds its grid and measures the modal 16-bit RGB of every
// cell (three values per cell, grid order). Empty values when no grid is found.
void measure_patches(const std::string& path, std::vector<double>& values, std::vector<selection>& selections,
                     int& rows, int& columns, internal::image_base<unsigned short>& image,
                     const patch_detection_parameters& parameters);
void measure_patches(const std::string& path, std::vector<double>& values, std::vector<selection>& selections,
                     int& rows, int& columns, const patch_detection_parameters& parameters);

void get_orientation(const std::vector<double>& values, int rows, int columns, orientation& result);

// Brings measured values (in image order) into the target's reading order.
void rearrange(orientation value, int rows, int columns, std::vector<double>& values);

// Reverses the RGB triplets first..last inclusive.
void reverse_rgb(int first, int last, std::vector<double>& values);

}  // namespace lumaret

template <>
struct fmt::formatter<lumaret::orientation> : fmt::formatter<std::string_view> {
    auto format(lumaret::orientation value, format_context& context) const
    {
        return fmt::formatter<std::string_view>::format(lumaret::to_string(value), context);
    }
};
