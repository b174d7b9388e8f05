/*
 * Decodes a RAW file through the conversion's own unpack and develop steps, averages each channel
 * over a region and turns the means into densities. The sizes are read only after development,
 * since the width also serves as the row stride when pixels are indexed.
 */
#include "core/conversion/region_density.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "core/conversion/conversion.hpp"
#include "core/raw/processor.hpp"

namespace lumaret {

std::array<float, 3> measure_region_density(const std::string& path, const crop_region& crop, int rotation,
                                            bool mirror)
{
    const auto raw = std::make_unique<processor>();
    if (const int code = raw->open(path); code != 0)
        throw std::runtime_error(internal::reading_error(path, code));
    internal::unpack_for_conversion(*raw, path);
    internal::develop_for_conversion(*raw, path);
    raw->apply_gamma_curve();

    const int width = raw->imgdata.sizes.width;
    const frame_orientation orientation = orientation_for(rotation, mirror, raw->imgdata.sizes.flip);
    // The crop is given in the frame as shown, so it is first turned back to the sensor's
    // orientation, then scaled to pixels.
    image_region region =
        internal::region_from_crop(sensor_region(crop, orientation), width, raw->imgdata.sizes.height);
    internal::update(region, width, raw->imgdata.sizes.height);
    double sums[3] = {0.0, 0.0, 0.0};
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            for (int c = 0; c < 3; ++c)
                sums[c] += raw->value(std::size_t(y) * std::size_t(width) + std::size_t(x), c);
    const double count = double(region.right - region.left) * double(region.bottom - region.top);
    std::array<float, 3> density{};
    // The floor of 1 keeps the logarithm finite for a black region: the density is then about
    // 4.82. A mean of 6553.5 gives 1.0.
    for (int c = 0; c < 3; ++c)
        density[std::size_t(c)] = float(-std::log10(std::max(sums[c] / count, 1.0) / 65535.0));
    return density;
}

}  // namespace lumaret
