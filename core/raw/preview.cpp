#include "core/raw/preview.hpp"

#include <cmath>
#include <cstring>
#include <memory>

#include <stb_image.h>

#include "core/raw/negative_picture.hpp"
#include "core/raw/processor.hpp"
#include "core/raw/scan_reader.hpp"

namespace lumaret {

namespace {

using internal::buffer_container;

bool decode_with_stb(const libraw_thumbnail_t& embedded, thumbnail& picture)
{
    const auto* bytes = reinterpret_cast<const stbi_uc*>(embedded.thumb);
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(embedded.tlength), &width, &height, &channels, 3);
    if (pixels == nullptr)
        return false;
    buffer_container<unsigned char> copy;
    try {
        copy = buffer_container<unsigned char>(pixels, width * height * 3);
    } catch (...) {
        stbi_image_free(pixels);
        throw;
    }
    stbi_image_free(pixels);
    picture.width = width;
    picture.height = height;
    picture.colors = 3;
    picture.data = std::move(copy);
    return true;
}

// An uncompressed 8-bit RGB preview; rows are padded to a multiple of 4 pixels.
bool copy_bitmap(const libraw_thumbnail_t& embedded, thumbnail& picture)
{
    const int width = embedded.twidth;
    const int height = embedded.theight;
    const std::size_t row_bytes = std::size_t(width) * 3;
    // A preview shorter than its stated size is damaged; never read past it.
    if (embedded.tlength < row_bytes * std::size_t(height))
        return false;

    const int stride = (width + 3) / 4 * 4;
    buffer_container<unsigned char> pixels(stride * height * 3);
    const auto* source = reinterpret_cast<const unsigned char*>(embedded.thumb);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = pixels.data + std::size_t(y) * std::size_t(stride) * 3;
        std::memcpy(row, source + std::size_t(y) * row_bytes, row_bytes);
        std::memset(row + row_bytes, 0, std::size_t(stride - width) * 3);
    }
    picture.width = stride;
    picture.height = height;
    picture.colors = 3;
    picture.data = std::move(pixels);
    return true;
}

// Copies `picture` into a mid-grey canvas at (left, top) and makes the canvas the picture.
void place_on_grey(thumbnail& picture, int canvas_width, int canvas_height, int left, int top, int rows)
{
    const std::size_t colours = std::size_t(picture.colors);
    buffer_container<unsigned char> canvas(canvas_width * canvas_height * picture.colors);
    if (canvas.data != nullptr)
        std::memset(canvas.data, 127, std::size_t(canvas.length));
    const std::size_t row_bytes = std::size_t(picture.width) * colours;
    for (int y = 0; y < rows; ++y)
        std::memcpy(canvas.data + (std::size_t(top + y) * std::size_t(canvas_width) + std::size_t(left)) * colours,
                    picture.data.data + std::size_t(y) * row_bytes, row_bytes);
    picture.width = canvas_width;
    picture.height = canvas_height;
    picture.data = std::move(canvas);
}

// After opening, some sensors (Fujifilm's SuperCCD) report their raw layout rather
// than the picture's; the preview is compared with the picture as developed, unrotated.
void use_visible_size(processor& raw)
{
    if (raw.adjust_sizes_info_only() != 0)
        return;
    libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    sizes.width = (sizes.flip & 4) ? sizes.iheight : sizes.iwidth;
    sizes.height = (sizes.flip & 4) ? sizes.iwidth : sizes.iheight;
}

}  // namespace

bool preview(const std::string& path, thumbnail& picture, crop_region& region)
{
    region.x0 = 0.0f;
    region.y0 = 0.0f;
    region.x1 = 1.0f;
    region.y1 = 1.0f;
    // A scan carries no preview: the negative is rendered from its pixels.
    if (is_scan(path))
        return render_negative(path, picture);
    const auto raw = std::make_unique<processor>();
    if (raw->open(path) != 0)
        return false;
    // Converters and scanner software often write no preview: the negative is then
    // rendered from the RAW file itself.
    if (!raw->preview_is_safe_to_unpack() || raw->unpack_thumb() != 0 || !extract_thumbnail(raw.get(), picture))
        return render_negative(path, picture);
    use_visible_size(*raw);
    picture.flip = raw->imgdata.sizes.flip;
    if (thumbnail_is_cropped(raw.get(), 0.05))
        return expand_cropped_thumbnail(raw.get(), picture, region);
    return true;
}

bool extract_thumbnail(const LibRaw* raw, thumbnail& picture)
{
    const libraw_thumbnail_t& embedded = raw->imgdata.thumbnail;
    if (embedded.tformat != LIBRAW_THUMBNAIL_JPEG && embedded.tformat != LIBRAW_THUMBNAIL_BITMAP &&
        embedded.tformat != LIBRAW_THUMBNAIL_BITMAP16)
        return false;
    if (embedded.thumb == nullptr || embedded.tlength == 0)
        return false;

    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(embedded.thumb), int(embedded.tlength), &width,
                              &height, &channels))
        return decode_with_stb(embedded, picture);

    if (embedded.tformat != LIBRAW_THUMBNAIL_BITMAP || embedded.twidth == 0 || embedded.theight == 0 ||
        embedded.tcolors != 3)
        return false;
    return copy_bitmap(embedded, picture);
}

bool thumbnail_is_cropped(const LibRaw* raw, double threshold)
{
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    const libraw_thumbnail_t& embedded = raw->imgdata.thumbnail;
    if (sizes.height == 0 || embedded.theight == 0)
        return false;
    const double image_ratio = double(sizes.width) / double(sizes.height);
    const double preview_ratio = double(embedded.twidth) / double(embedded.theight);
    return std::fabs(image_ratio - preview_ratio) > threshold;
}

bool expand_cropped_thumbnail(const LibRaw* raw, thumbnail& picture, crop_region& region)
{
    const double ratio = double(raw->imgdata.sizes.width) / double(raw->imgdata.sizes.height);
    const int width = picture.width;
    const int height = picture.height;
    if (width <= 0 || height <= 0 || picture.data.data == nullptr)
        return false;

    if (ratio > double(width) / double(height)) {
        // Narrower than the image: grey bands left and right, at a width that is a multiple of 4.
        const int canvas_width = 4 * static_cast<int>(ratio * width / (double(width) / height) * 0.25);
        const int canvas_height = static_cast<int>(canvas_width / ratio);
        const int margin = (canvas_width - width) / 2;
        if (margin < 0 || canvas_height <= 0)
            return true;  // within rounding of the image's shape: keep it as it is
        place_on_grey(picture, canvas_width, canvas_height, margin, 0, std::min(canvas_height, height));
        region.x0 = float(margin) / float(canvas_width);
        region.y0 = 0.0f;
        region.x1 = float(margin + width) / float(canvas_width);
        region.y1 = 1.0f;
        return true;
    }

    // Wider than the image: grey bands above and below.
    const int canvas_height = static_cast<int>(width / ratio);
    const int margin = (canvas_height - height) / 2;
    if (margin < 0)
        return true;
    place_on_grey(picture, width, canvas_height, 0, margin, height);
    region.x0 = 0.0f;
    region.y0 = float(margin) / float(canvas_height);
    region.x1 = 1.0f;
    region.y1 = float(margin + height) / float(canvas_height);
    return true;
}

}  // namespace lumaret
