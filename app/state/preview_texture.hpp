#pragma once

#include <cstdint>

#include <fmt/format.h>

#include "core/image/image.hpp"
#include "core/raw/thumbnail.hpp"

namespace app {

// One OpenGL texture of an 8-bit RGB picture. Created and destroyed on the thread
// that owns the OpenGL context only.
class preview_texture {
public:
    explicit preview_texture(const lumaret::thumbnail& picture);
    explicit preview_texture(const lumaret::internal::image_base<unsigned char>& image);
    preview_texture(const void* rgb, int width, int height);

    preview_texture(preview_texture&& other) noexcept;
    preview_texture& operator=(preview_texture&& other) noexcept;
    preview_texture(const preview_texture&) = delete;
    preview_texture& operator=(const preview_texture&) = delete;
    ~preview_texture();

    // The texture as Dear ImGui names it (an ImTextureID).
    void* id() const { return reinterpret_cast<void*>(static_cast<std::intptr_t>(texture)); }

    unsigned int texture = 0;
    int width = 0;
    int height = 0;
};

}  // namespace app

template <>
struct fmt::formatter<app::preview_texture> : fmt::formatter<std::string_view> {
    auto format(const app::preview_texture& value, format_context& context) const
    {
        return fmt::format_to(context.out(), "(texture: {}; width: {}; height: {})", value.texture, value.width,
                              value.height);
    }
};
