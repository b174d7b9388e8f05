/*
 * Decodes the compiled-in PNG into a GLFWimage at the first call and hands out a pointer to that
 * one static copy.
 */
#include "gui/embedded.hpp"

#include <memory>
#include <stdexcept>

#include <GLFW/glfw3.h>
#include <stb_image.h>

namespace embedded {

extern const unsigned char icon_png[];
extern const std::size_t icon_png_size;

const GLFWimage* icon()
{
    static const auto decoded = [] {
        int width = 0, height = 0, channels = 0;
        std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
            stbi_load_from_memory(icon_png, int(icon_png_size), &width, &height, &channels, 4), stbi_image_free);
        if (!pixels)
            throw std::runtime_error("Unable to decode the embedded icon");
        // The image borrows the pixels and the unique_ptr beside it owns them; moving the pointer
        // leaves their address unchanged.
        return std::make_pair(GLFWimage{width, height, pixels.get()}, std::move(pixels));
    }();
    return &decoded.first;
}

}  // namespace embedded
