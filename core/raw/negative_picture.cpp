/*
 * Shrinks a decoded frame, measures a white for each channel on the shrunken pixels, then scales
 * and encodes the samples into 8-bit RGB. Since each channel is divided by its own white, the
 * colour cast of the film base evens out towards neutral. The variant that takes a path decodes
 * first, then hands its frame to the same steps.
 */
#include "core/raw/negative_picture.hpp"

#include <algorithm>
#include <vector>

#include "core/image/srgb.hpp"
#include "core/raw/frame_decoder.hpp"
#include "core/raw/reduced_frame.hpp"

namespace lumaret {

namespace {

// A channel's white: the brightest of its values below the clip level, leaving out
// the brightest thousandth (hot pixels, dust lit from the side).
float white_of(const internal::image_base<unsigned short>& pixels, int channel, float clip)
{
    std::vector<unsigned short> values;
    values.reserve(std::size_t(pixels.width) * std::size_t(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        const unsigned short* row = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x)
            if (float(row[3 * x + channel]) < 0.99f * clip)
                values.push_back(row[3 * x + channel]);
    }
    // Nothing below 99% of the clip level: the clip level itself serves as white.
    if (values.empty())
        return clip;
    // With 1500 values the index is 1497, so two brighter ones are passed over.
    const auto high = values.begin() + std::ptrdiff_t(0.999 * double(values.size() - 1));
    std::nth_element(values.begin(), high, values.end());
    // At least 1, since the caller divides by it and a black channel would give 0.
    return std::max(float(*high), 1.0f);
}

}  // namespace

thumbnail negative_picture(const camera_frame& frame, int longest)
{
    const camera_frame reduced = reduced_frame(frame, longest);
    const internal::image_base<unsigned short>& pixels = reduced.pixels;
    float scale[3];
    for (int c = 0; c < 3; ++c)
        scale[c] = 1.0f / white_of(pixels, c, reduced.clip_level[std::size_t(c)]);
    thumbnail picture;
    picture.width = pixels.width;
    picture.height = pixels.height;
    picture.colors = 3;
    picture.flip = frame.flip;
    picture.data = internal::buffer_container<unsigned char>(pixels.width * pixels.height * 3);
    for (int y = 0; y < pixels.height; ++y) {
        const unsigned short* in = pixels.row(y);
        unsigned char* out = picture.data.data + std::size_t(y) * std::size_t(pixels.width) * 3;
        for (int i = 0; i < 3 * pixels.width; ++i) {
            // Clipped samples and the brightest thousandth can exceed white: with white at 20000,
            // 30000 gives 1.5, held at 1 so that the byte stays within 255.
            const double linear = std::min(1.0, double(in[i]) * double(scale[i % 3]));
            out[i] = static_cast<unsigned char>(255.0 * srgb_encode(linear) + 0.5);
        }
    }
    return picture;
}

bool render_negative(const std::string& path, thumbnail& picture, int longest)
{
    camera_frame frame;
    std::string failure;
    try {
        if (!decode_frame(path, false, frame, failure))
            return false;
    } catch (const std::exception&) {
        return false;  // damaged: the conversion says why
    }
    // Assigned only once decoding succeeded, so a failure leaves the caller's picture untouched.
    picture = negative_picture(frame, longest);
    return true;
}

}  // namespace lumaret
