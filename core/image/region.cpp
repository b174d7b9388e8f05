/*
 * Turns regions given relative to an image into checked pixel rectangles, and intersects two such
 * rectangles. Both update and region_from_crop throw rather than return an empty rectangle. A
 * result of region_from_crop has right and bottom above 0, so a later update for the same size
 * leaves it unchanged.
 */
#include "core/image/region.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumaret::internal {

void update(image_region& region, int width, int height)
{
    // On an image 100 high, bottom 0 becomes 100 and -10 becomes 90; -150 stays negative and fails
    // the order check below. Resolving comes first because the checks compare final edges.
    if (region.bottom <= 0)
        region.bottom += height;
    if (region.right <= 0)
        region.right += width;

    // Once all checks pass, 0 <= top < bottom <= height holds, and likewise for the columns, so
    // the region has at least one pixel.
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

image_region region_from_crop(const crop_region& crop, int width, int height)
{
    const auto rounded = [](float value) { return static_cast<int>(std::round(value)); };
    const auto clamped = [](int value, int limit) { return std::clamp(value, 0, limit); };
    image_region region;
    region.left = clamped(rounded(crop.x0 * float(width)), width);
    region.top = clamped(rounded(crop.y0 * float(height)), height);
    region.right = clamped(rounded(crop.x1 * float(width)), width);
    region.bottom = clamped(rounded(crop.y1 * float(height)), height);
    // Widening it to the whole frame, as a zero edge would mean, is never what was asked.
    if (region.right <= region.left || region.bottom <= region.top)
        throw std::runtime_error(fmt::format("The region {},{},{},{} covers no whole pixel of the {} x {} image",
                                             crop.x0, crop.y0, crop.x1, crop.y1, width, height));
    return region;
}

image_region intersection(const image_region& first, const image_region& second)
{
    const image_region shared{std::max(first.top, second.top), std::max(first.left, second.left),
                              std::min(first.right, second.right), std::min(first.bottom, second.bottom)};
    // Right and bottom are exclusive, so columns 0..10 and 10..20 only touch, share no pixel and
    // yield the first region.
    return shared.left < shared.right && shared.top < shared.bottom ? shared : first;
}

}  // namespace lumaret::internal
