#pragma once

#include <cstdint>

#include <fmt/format.h>

#include "core/image/buffer_container.hpp"

namespace lumaret {

// An 8-bit RGB picture with packed rows, for display.
struct thumbnail {
    std::int32_t index = -1;  // position within a series; -1 for none
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t colors = 0;
    std::int32_t flip = 0;  // LibRaw's flip code of the camera that took the image
    internal::buffer_container<unsigned char> data;
};

}  // namespace lumaret

template <>
struct fmt::formatter<lumaret::thumbnail> : fmt::formatter<std::string_view> {
    auto format(const lumaret::thumbnail& picture, format_context& context) const
    {
        return fmt::format_to(context.out(), "(index: {}; width: {}; height: {}; colors: {})", picture.index,
                              picture.width, picture.height, picture.colors);
    }
};
