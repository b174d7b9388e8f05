/*
 * Uploads 8-bit RGB pictures to OpenGL textures and owns the texture names. Both picture
 * constructors end in the one taking raw bytes, which expects rows without padding. Ownership
 * passes by move, with name 0 marking an object that owns nothing.
 */
#include "app/state/preview_texture.hpp"

#include <cstring>
#include <utility>
#include <vector>

#include <glad/gl.h>
#include <spdlog/spdlog.h>

namespace app {

namespace {

// The image's rows one after the other: OpenGL reads rows aligned to at most 8 bytes,
// the image pads them to 64.
std::vector<unsigned char> packed_rows(const lumaret::internal::image_base<unsigned char>& image)
{
    // Three bytes per pixel: a width of 101 gives rows of 303 bytes, so row 2 starts at byte 606
    // of the packed copy.
    const std::size_t row = std::size_t(3 * image.width);
    std::vector<unsigned char> packed(row * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        std::memcpy(packed.data() + row * std::size_t(y), image.row(y), row);
    return packed;
}

}  // namespace

// The thumbnail's bytes are uploaded without repacking, so its rows must already be 3 * width
// bytes long.
preview_texture::preview_texture(const lumaret::thumbnail& picture)
    : preview_texture(picture.data.data, picture.width, picture.height)
{
}

// The temporary packed copy lives until the delegated constructor returns, which is long enough
// because glTexImage2D has read the pixels by then.
preview_texture::preview_texture(const lumaret::internal::image_base<unsigned char>& image)
    : preview_texture(packed_rows(image).data(), image.width, image.height)
{
}

preview_texture::preview_texture(const void* rgb, int width, int height) : width(width), height(height)
{
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    spdlog::debug("adding texture {}: width {}, height {}", texture, width, height);
    // Only level 0 is uploaded, and OpenGL's default minifying filter expects mipmaps; without
    // this line the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps linear filtering from blending in the opposite edge at the border.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Unpack settings belong to the context, not the texture, so a row length left by another
    // upload would skew this one; 0 means the rows are as long as the width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // packed RGB rows of any width
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

preview_texture::preview_texture(preview_texture&& other) noexcept
    : texture(std::exchange(other.texture, 0)),
      width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0))
{
}

preview_texture& preview_texture::operator=(preview_texture&& other) noexcept
{
    // Without this check, assigning an object to itself would delete the texture it still has to
    // hold.
    if (this != &other) {
        if (texture != 0)
            glDeleteTextures(1, &texture);
        texture = std::exchange(other.texture, 0);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
    }
    return *this;
}

preview_texture::~preview_texture()
{
    // A moved-from object makes no OpenGL call here.
    if (texture != 0)
        glDeleteTextures(1, &texture);
}

}  // namespace app
