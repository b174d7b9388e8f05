#include "core/image/region.hpp"

#include <stdexcept>

namespace lumaret::internal {

void update(image_region& region, int width, int height)
{
    if (region.bottom <= 0)
        region.bottom += height;
    if (region.right <= 0)
        region.right += width;

    if (region.top < 0)
        throw std::runtime_error("region top coordinate cannot be negative");
    if (region.left < 0)
        throw std::runtime_error("region left coordinate cannot be negative");
    if (region.top >= region.bottom)
        throw std::runtime_error("region top coordinate must be smaller than region bottom");
    if (region.left >= region.right)
        throw std::runtime_error(
            fmt::format("region left coordinate must be smaller than region right (left {}, right {})", region.left,
                        region.right));
    if (region.bottom > height)
        throw std::runtime_error(
            fmt::format("region bottom coordinate {} cannot exceed image height {}", region.bottom, height));
    if (region.right > width)
        throw std::runtime_error("region right coordinate cannot exceed image width");
}

}  // namespace lumaret::internal
