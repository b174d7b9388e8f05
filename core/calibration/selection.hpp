#pragma once

#include <cstdint>

#include <fmt/format.h>

namespace lumaret {

// A detected rectangle in fractions of the image it was found on.
struct selection {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    // Pixel count as a fraction of the image; 0 for an empty grid cell and -1 for a
    // cell filled in from the grid.
    float count = 0.0f;
};

// The fixed settings of film-base and patch detection.
struct patch_detection_parameters {
    std::int32_t detection_width = 600;
    float canny_low = 30.0f;
    float canny_high = 70.0f;
    float min_patch_size = 0.1f;
    float max_patch_size = 0.25f;
    float min_area_ratio = 10.0f;
    std::int32_t bin_width = 3;
    std::int32_t margin = 2;
    std::uint8_t base_min_level = 15;
    std::uint8_t base_tolerance = 5;
    std::uint8_t detected_color[3] = {255, 255, 255};
    std::uint8_t filled_color[3] = {120, 120, 120};
    std::int32_t line_width = 2;
    std::int32_t thumbnail_size = 200;
};

}  // namespace lumaret

template <>
struct fmt::formatter<lumaret::selection> : fmt::formatter<std::string_view> {
    auto format(const lumaret::selection& s, format_context& context) const
    {
        return fmt::format_to(context.out(), "(x: {:.3f}; y: {:.3f}; w: {:.3f}; h: {:.3f}; count: {:.4f})", s.x, s.y,
                              s.w, s.h, s.count);
    }
};
