/*
 * Shrinks a frame by averaging square blocks of pixels, channel by channel, and carries the rest
 * of its data over unchanged.
 */
#include "core/raw/reduced_frame.hpp"

#include <algorithm>
#include <vector>

namespace lumaret {

camera_frame reduced_frame(const camera_frame& frame, int longest)
{
    const internal::image_base<unsigned short>& source = frame.pixels;
    // Rounded up, so the limit holds: 6000 pixels for a limit of 1400 give factor 5 and a side of
    // 1200. A frame already small enough keeps factor 1.
    const int factor = std::max(1, (std::max(source.width, source.height) + longest - 1) / longest);
    camera_frame reduced = without_pixels(frame);
    // Columns and rows that do not fill a whole block are dropped.
    const int width = source.width / factor, height = source.height / factor;
    reduced.pixels = internal::image_base<unsigned short>(width, height);
    // The 32-bit sums hold a full block of white up to a factor of 256.
    const unsigned block = unsigned(factor * factor);
    // Rows are read in order, each once: the source is tens of megabytes.
    std::vector<unsigned> sums(std::size_t(3 * width));
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < factor; ++dy) {
            const unsigned short* in = source.row(y * factor + dy);
            for (int x = 0; x < width; ++x) {
                unsigned* sum = &sums[std::size_t(3 * x)];
                for (int dx = 0; dx < factor; ++dx, in += 3) {
                    sum[0] += in[0];
                    sum[1] += in[1];
                    sum[2] += in[2];
                }
            }
        }
        unsigned short* out = reduced.pixels.row(y);
        for (std::size_t i = 0; i < sums.size(); ++i)
            out[i] = static_cast<unsigned short>((sums[i] + block / 2) / block);
    }
    return reduced;
}

}  // namespace lumaret
