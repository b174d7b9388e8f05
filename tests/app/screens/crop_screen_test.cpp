// The film-base density read back from a preview texture in a real OpenGL context.
#include "app/screens/crop_screen.hpp"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "gui/application.hpp"
#include "tests/support/virtual_display.hpp"

namespace app {
namespace {

// Carries results out of the window's callback to the checks made after the window has closed.
// without_image starts as true, so the test fails if the callback never ran.
struct measurement {
    conversion_state conversion;
    bool done = false;
    bool without_image = true;
    double block[3] = {};
    double empty[3] = {};
    double outside[3] = {};
};

// 100 x 50 pixels: black, with a block of (128, 64, 32) in the upper left quarter.
lumaret::thumbnail test_preview()
{
    lumaret::thumbnail picture;
    picture.width = 100;
    picture.height = 50;
    picture.colors = 3;
    picture.data = lumaret::internal::buffer_container<unsigned char>(100 * 50 * 3);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            // Rows are packed without padding: x = 3, y = 2 starts at byte (2 * 100 + 3) * 3 =
            // 609.
            unsigned char* pixel = &picture.data[(y * 100 + x) * 3];
            const bool inside = x < 50 && y < 25;
            pixel[0] = inside ? 128 : 0;
            pixel[1] = inside ? 64 : 0;
            pixel[2] = inside ? 32 : 0;
        }
    return picture;
}

TEST(CropScreen, FilmBaseDensityIsMeasuredFromThePreviewAsStored)
{
    const testing_support::virtual_display display(800, 600);
    // Must be set before the window is made, as GLFW finds its X server through it.
    setenv("DISPLAY", display.name().c_str(), 1);
    measurement state;
    {
        gui::application<measurement> window(
            "Crop screen test",
            [](gui::platform& platform, measurement& state) {
                // The callback may be called again before the window closes, and by then the
                // textures are gone.
                if (state.done)
                    return;
                // Asked before any texture is added, to cover the case without an image.
                state.without_image = calculate_base_density(state.conversion, {0.0f, 0.0f, 0.5f, 0.5f}, state.block);
                // Textures are added and cleared inside the callback, where the OpenGL context is
                // there to serve them.
                state.conversion.input_textures.emplace_back(test_preview());
                state.conversion.selection_index = 0;
                calculate_base_density(state.conversion, {0.0f, 0.0f, 0.5f, 0.5f}, state.block);
                // The rectangles are given by two corners as fractions of the picture. Equal
                // corners enclose no pixel, and 0.5 to 1 covers only the black lower right
                // quarter.
                calculate_base_density(state.conversion, {0.3f, 0.3f, 0.3f, 0.3f}, state.empty);
                calculate_base_density(state.conversion, {0.5f, 0.5f, 1.0f, 1.0f}, state.outside);
                state.conversion.input_textures.clear();
                state.done = true;
                glfwSetWindowShouldClose(platform.window.get(), GLFW_TRUE);
            },
            nullptr, 800, 600, -1, -1);
        window.run(state);
    }
    unsetenv("DISPLAY");

    EXPECT_FALSE(state.without_image);
    // An 8-bit value counts as 256 times itself on the 16-bit scale: 128 gives 32768 / 65535, a
    // density of about 0.301.
    EXPECT_NEAR(state.block[0], -std::log10(256.0 * 128 / 65535), 1e-9);
    EXPECT_NEAR(state.block[1], -std::log10(256.0 * 64 / 65535), 1e-9);
    EXPECT_NEAR(state.block[2], -std::log10(256.0 * 32 / 65535), 1e-9);
    // No pixel, or only black ones: the densest value a 16-bit sample can mean.
    for (int channel = 0; channel < 3; ++channel) {
        // This is log10(65535), the density of a sample of 1, so a zero never reaches the
        // logarithm.
        EXPECT_NEAR(state.empty[channel], 4.8165, 1e-4);
        EXPECT_NEAR(state.outside[channel], 4.8165, 1e-4);
    }
}

}  // namespace
}  // namespace app
