// The real window on a virtual display: frames run, a texture is uploaded and drawn,
// and everything is torn down cleanly.
#include "gui/application.hpp"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "app/state/preview_texture.hpp"
#include "gui/embedded.hpp"
#include "tests/support/error_message.hpp"
#include "tests/support/virtual_display.hpp"

namespace gui {
namespace {

// What the frame callback keeps between calls. It is declared outside the window's scope in the
// test, so the counts can still be checked after the window is gone.
struct frames {
    int count = 0;
    std::unique_ptr<app::preview_texture> texture;
    GLFWwindow* window = nullptr;
    unsigned int error = 0;
};

TEST(Window, RunsFramesWithATextureAndCloses)
{
    const testing_support::virtual_display display;
    // Set before the window is constructed, because GLFW looks up DISPLAY when it connects to the
    // X server.
    setenv("DISPLAY", display.name().c_str(), 1);
    frames state;
    {
        application<frames> window(
            "Window test",
            [](platform& platform, frames& state) {
                // Made inside the first frame, when the window's OpenGL context exists, and reused
                // by the later ones.
                if (!state.texture) {
                    lumaret::thumbnail picture;
                    picture.width = 192;
                    picture.height = 100;
                    picture.colors = 3;
                    picture.data = lumaret::internal::buffer_container<unsigned char>(192 * 100 * 3);
                    // A row is 192 x 3 = 576 bytes and 576 % 251 = 74, so each row starts 74 steps
                    // further on and neighbouring rows differ.
                    for (int i = 0; i < picture.data.length; ++i)
                        picture.data[i] = static_cast<unsigned char>(i % 251);
                    state.texture = std::make_unique<app::preview_texture>(picture);
                }
                ImGui::Begin("picture");
                ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(state.texture->texture)),
                             ImVec2(192, 100));
                ImGui::End();
                state.error = glGetError();
                // The fifth frame asks the window to close, which is what lets run return.
                if (++state.count == 5)
                    glfwSetWindowShouldClose(platform.window.get(), GLFW_TRUE);
            },
            embedded::icon(), 1400, 800, -1, -1);
        window.run(state);
        EXPECT_NE(state.texture->texture, 0u);
        EXPECT_EQ(state.texture->width, 192);

        // The move must zero the source, or two objects would own one texture name. Declared after
        // window, moved is destroyed before it.
        app::preview_texture moved(std::move(*state.texture));
        EXPECT_EQ(state.texture->texture, 0u);
        EXPECT_NE(moved.texture, 0u);
        state.texture.reset();  // textures go before the window and its context
    }
    EXPECT_EQ(state.count, 5);
    EXPECT_EQ(state.error, 0u);
    unsetenv("DISPLAY");
}

TEST(Window, GlfwErrorsBecomeExceptions)
{
    // The expected text has no separator between the code and the description.
    EXPECT_EQ(testing_support::error_message([] { glfw_error_callback(65544, "X11: no display"); }),
              "GLFW Error 65544X11: no display");
}

}  // namespace
}  // namespace gui
