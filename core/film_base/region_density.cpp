/*
 * Maps a crop given in the displayed orientation back to sensor pixels, then takes each channel's
 * mean density and clipped share over it in one pass. The path version only decodes the file and
 * hands the frame on, so both measure alike.
 */
#include "core/film_base/region_density.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/image/orientation.hpp"
#include "core/raw/frame_decoder.hpp"

namespace lumaret {

region_measurement measure_region(const camera_frame& frame, const crop_region& crop, int rotation, bool mirror)
{
    const auto& pixels = frame.pixels;
    const frame_orientation orientation = orientation_for(rotation, mirror, frame.flip);
    const image_region region =
        internal::region_from_crop(sensor_region(crop, orientation), pixels.width, pixels.height);
    double sums[3] = {0.0, 0.0, 0.0};
    std::size_t clipped[3] = {0, 0, 0};
    for (int y = region.top; y < region.bottom; ++y) {
        const unsigned short* pixel = pixels.row(y) + 3 * region.left;
        for (int x = region.left; x < region.right; ++x, pixel += 3)
            for (int c = 0; c < 3; ++c) {
                sums[c] += pixel[c];
                // Counting starts half a percent below the channel's own clip level: at a level of
                // 16000, samples from 15920 up.
                clipped[c] += float(pixel[c]) >= 0.995f * frame.clip_level[std::size_t(c)];
            }
    }
    const double count = double(region.right - region.left) * double(region.bottom - region.top);
    region_measurement measurement;
    for (std::size_t c = 0; c < 3; ++c) {
        // The logarithm is taken of the mean, not averaged over pixels. The floor of 1 keeps an
        // all-black region finite, at a density of about 4.82.
        measurement.density[c] = float(-std::log10(std::max(sums[c] / count, 1.0) / 65535.0));
        measurement.clipped[c] = float(double(clipped[c]) / count);
    }
    return measurement;
}

region_measurement measure_region_density(const std::string& path, const crop_region& region, int rotation,
                                          bool mirror, input_encoding encoding)
{
    camera_frame frame;
    std::string failure;
    if (!decode_frame(path, decode_options{false, demosaic_method::directional, 0, encoding}, frame, failure))
        throw std::runtime_error(failure);
    return measure_region(frame, region, rotation, mirror);
}

}  // namespace lumaret
