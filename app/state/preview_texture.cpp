#include "app/state/preview_texture.hpp"

#include <utility>

#include <glad/gl.h>
#include <spdlog/spdlog.h>

namespace app {

preview_texture::preview_texture(const lumaret::thumbnail& picture)
    : preview_texture(picture.data.data, picture.width, picture.height)
{
}

preview_texture::preview_texture(const lumaret::internal::image_base<unsigned char>& image)
    : preview_texture(image.data, image.width, image.height)
{
}

preview_texture::preview_texture(const void* rgb, int width, int height) : width(width), height(height)
{
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    spdlog::debug("adding texture {}: width {}, height {}", texture, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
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
    if (texture != 0)
        glDeleteTextures(1, &texture);
}

}  // namespace app
