/*
 * Checks that turning or mirroring an image agrees with mapping regions between the shown image
 * and the sensor. A small image whose pixels store their coordinates is turned by shown_image. The
 * region of each shown pixel goes through sensor_region, must land on the coordinates stored
 * there, and returns through shown_region. Packed bytes turned by shown_packed must end up in the
 * same arrangement.
 */
#include "core/image/orientation.hpp"

#include <gtest/gtest.h>

namespace lumaret {
namespace {

// A 4 x 2 image whose pixels hold their own sensor coordinates.
internal::image_base<float> numbered()
{
    internal::image_base<float> image(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            float* pixel = image.row(y) + 3 * x;
            pixel[0] = float(x), pixel[1] = float(y), pixel[2] = 7.0f;
        }
    return image;
}

// Every orientation: the shown image's pixel at the centre of a region shown is the
// sensor pixel that sensor_region says the region covers.
TEST(Orientation, ShownImagesAndSensorRegionsAgree)
{
    for (const int degrees : {0, 90, 180, 270})
        for (const bool mirror : {false, true}) {
            const frame_orientation orientation{degrees, mirror};
            const internal::image_base<float> shown = shown_image(numbered(), orientation);
            const bool sides = degrees % 180 != 0;
            ASSERT_EQ(shown.width, sides ? 2 : 4);
            ASSERT_EQ(shown.height, sides ? 4 : 2);
            for (int v = 0; v < shown.height; ++v)
                for (int u = 0; u < shown.width; ++u) {
                    // Covers one shown pixel, as fractions of the shown size: at 90 degrees 2 x 4
                    // pixels are shown, so u = 1, v = 2 gives (0.5, 0.5, 1, 0.75).
                    const crop_region pixel{float(u) / float(shown.width), float(v) / float(shown.height),
                                            float(u + 1) / float(shown.width), float(v + 1) / float(shown.height),
                                            false};
                    const crop_region sensor = sensor_region(pixel, orientation);
                    const float* value = shown.row(v) + 3 * u;
                    // x0 and y0 must stay the smaller edges after a turn or mirror, or scaling
                    // them would name a neighbouring pixel.
                    EXPECT_FLOAT_EQ(sensor.x0 * 4.0f, value[0]) << degrees << mirror << u << v;
                    EXPECT_FLOAT_EQ(sensor.y0 * 2.0f, value[1]) << degrees << mirror << u << v;
                    EXPECT_EQ(value[2], 7.0f);
                    const crop_region back = shown_region(sensor, orientation);
                    EXPECT_NEAR(back.x0, pixel.x0, 1e-6f);
                    EXPECT_NEAR(back.y1, pixel.y1, 1e-6f);
                }
            // These go in as the sensor's size and must come back as the shown size. Each byte
            // triple holds its pixel's index: sensor pixel (3, 1) is 1 * 4 + 3 = 7.
            int width = 4, height = 2;
            unsigned char packed[24];
            for (int i = 0; i < 24; ++i)
                packed[i] = static_cast<unsigned char>(i / 3);
            const internal::buffer_container<unsigned char> turned = shown_packed(packed, width, height, orientation);
            EXPECT_EQ(width, shown.width);
            for (int k = 0; k < 8; ++k) {
                const float* value = shown.row(k / width) + 3 * (k % width);
                EXPECT_EQ(turned[3 * k], static_cast<unsigned char>(value[1] * 4 + value[0]));
            }
        }
    EXPECT_EQ(degrees_of_flip(6), 90);
    EXPECT_EQ(degrees_of_flip(5), 270);
    EXPECT_EQ(degrees_of_flip(3), 180);
    EXPECT_EQ(degrees_of_flip(1), 0);
}

}  // namespace
}  // namespace lumaret
