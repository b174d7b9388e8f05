/*
 * Replaces each pixel of a positive, in place, with its luminance, decoding samples by table and
 * encoding the weighted sum again unless the data is linear.
 */
#include "core/conversion/grey_positive.hpp"

#include <algorithm>
#include <vector>

#include "core/image/srgb.hpp"

namespace lumaret {

void make_grey(internal::image_base<float>& positive, bool linear)
{
    constexpr float WEIGHTS[3] = {0.2126f, 0.7152f, 0.0722f};
    // Decoding through a table of every 16-bit level; encoding through the encoder's.
    std::vector<float> decoded(65536);
    for (std::size_t level = 0; level < decoded.size(); ++level)
        decoded[level] = linear ? float(level) / 65535.0f : float(srgb_decode(double(level) / 65535.0));
    const srgb_encoder encode(65535.0f);
    for (int y = 0; y < positive.height; ++y) {
        float* row = positive.row(y);
        for (int x = 0; x < positive.width; ++x) {
            float* pixel = row + 3 * x;
            float luminance = 0.0f;
            // Clamping first keeps the rounded index within 0 to 65535. A linear pixel of 65535,
            // 0, 0 ends as about 13933 in all three channels.
            for (int c = 0; c < 3; ++c)
                luminance += WEIGHTS[c] * decoded[std::size_t(std::clamp(pixel[c], 0.0f, 65535.0f) + 0.5f)];
            // Rounding in the sum could carry white slightly past 1.
            luminance = std::clamp(luminance, 0.0f, 1.0f);
            const float grey = linear ? luminance * 65535.0f : encode(luminance);
            pixel[0] = pixel[1] = pixel[2] = grey;
        }
    }
}

}  // namespace lumaret
