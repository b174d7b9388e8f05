#include "app/workers/thumbnails.hpp"

#include <algorithm>
#include <cmath>

#include "core/image/image_conversion.hpp"
#include "core/image/resize.hpp"

namespace app {

namespace {

struct thumbnail_size {
    int width;
    int height;
};

// The width for `height` rows at the image's aspect ratio, rounded up to a multiple of
// 192, and the height that width gives (single precision, as the sizes are specified).
thumbnail_size size_for(int width, int height, float wanted_height)
{
    const float scaled = wanted_height / float(height) * float(width) / 192.0f;
    const int new_width = 192 * static_cast<int>(std::ceil(scaled));
    const int new_height = static_cast<int>(float(new_width) * float(height) / float(width));
    return {new_width, new_height};
}

// Fills a rectangle of packed RGB pixels, clipped to the picture.
void fill(lumaret::thumbnail& picture, int left, int top, int width, int height, const unsigned char* color)
{
    const int right = std::min(left + width, picture.width);
    const int bottom = std::min(top + height, picture.height);
    for (int y = std::max(top, 0); y < bottom; ++y) {
        unsigned char* row = picture.data.data + std::size_t(y) * std::size_t(picture.width) * 3;
        for (int x = std::max(left, 0); x < right; ++x)
            std::copy(color, color + 3, row + 3 * x);
    }
}

}  // namespace

bool to_thumbnail(const lumaret::internal::image_base<unsigned short>& image, float height,
                  lumaret::thumbnail& thumbnail)
{
    if (image.width < 192)
        return false;
    const thumbnail_size size = size_for(image.width, image.height, height);
    thumbnail.colors = 3;
    thumbnail.data = lumaret::internal::buffer_container<unsigned char>(size.width * size.height * 3);
    thumbnail.width = size.width;
    thumbnail.height = size.height;

    const float scale = float(size.height) / float(image.height);
    for (int i = 0; i < size.height; ++i) {
        // The truncated height can point the last rows and columns past the image: keep to its edge.
        const int source_row = std::min(static_cast<int>(std::round(float(i) / scale)), image.height - 1);
        const unsigned short* in = image.row(source_row);
        unsigned char* out = thumbnail.data.data + std::size_t(i) * std::size_t(size.width) * 3;
        for (int j = 0; j < size.width; ++j) {
            const int source_column = std::min(static_cast<int>(std::round(float(j) / scale)), image.width - 1);
            for (int c = 0; c < 3; ++c)
                out[3 * j + c] = static_cast<unsigned char>(in[3 * source_column + c] >> 8);
        }
    }
    return true;
}

bool draw_rectangle(lumaret::thumbnail& thumbnail, float x, float y, float width, float height,
                    const unsigned char* color, int thickness)
{
    if (y + height > 1.0f || x + width > 1.0f || x < 0.0f || y < 0.0f || width <= 0.0f || height <= 0.0f)
        return false;
    const int h = static_cast<int>(std::round(height * float(thumbnail.height)));
    const int w = static_cast<int>(std::round(width * float(thumbnail.width)));
    // Rounding can push the far edge one pixel past the picture: move the outline back in.
    const int top = std::min(static_cast<int>(std::round(y * float(thumbnail.height))), thumbnail.height - h);
    const int left = std::min(static_cast<int>(std::round(x * float(thumbnail.width))), thumbnail.width - w);
    if (h < thickness || w < thickness)
        return false;
    fill(thumbnail, left, top, w, thickness, color);
    fill(thumbnail, left, top, thickness, h, color);
    fill(thumbnail, left, top + h - thickness, w, thickness, color);
    fill(thumbnail, left + w - thickness, top, thickness, h, color);
    return true;
}

namespace internal {

lumaret::internal::image_base<unsigned char> make_thumbnail(const lumaret::internal::image_base<float>& image,
                                                            int height)
{
    lumaret::internal::image_base<unsigned char> reduced(image.width, image.height);
    lumaret::convert(image, reduced, 8);
    const thumbnail_size size = size_for(image.width, image.height, float(height));
    lumaret::internal::image_base<unsigned char> result(size.width, size.height);
    lumaret::resize(image.width, image.height, size.width, size.height).process(reduced, result);
    return result;
}

}  // namespace internal

}  // namespace app
