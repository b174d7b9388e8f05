#include "core/raw/reduced_frame.hpp"

#include <algorithm>

namespace lumaret {

camera_frame reduced_frame(const camera_frame& frame, int longest)
{
    const internal::image_base<unsigned short>& source = frame.pixels;
    const int factor = std::max(1, (std::max(source.width, source.height) + longest - 1) / longest);
    camera_frame reduced = without_pixels(frame);
    const int width = source.width / factor, height = source.height / factor;
    reduced.pixels = internal::image_base<unsigned short>(width, height);
    const unsigned block = unsigned(factor * factor);
    for (int y = 0; y < height; ++y) {
        unsigned short* out = reduced.pixels.row(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (int dy = 0; dy < factor; ++dy) {
                    const unsigned short* in = source.row(y * factor + dy) + 3 * x * factor + c;
                    for (int dx = 0; dx < factor; ++dx)
                        sum += in[3 * dx];
                }
                out[3 * x + c] = static_cast<unsigned short>((sum + block / 2) / block);
            }
    }
    return reduced;
}

}  // namespace lumaret
