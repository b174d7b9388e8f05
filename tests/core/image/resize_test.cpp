/*
 * Checks that the resampler copies whole source pixels without blending, and that it refuses
 * images of other sizes than it was built for. The source pixels store their own column and row,
 * so each output pixel tells where it came from and can be compared with a position computed
 * independently.
 */
#include "core/image/resize.hpp"

#include <gtest/gtest.h>

#include "tests/support/error_message.hpp"

namespace lumaret {
namespace {

using internal::image_base;

// Each source pixel holds its own coordinates, so the output shows which one was taken.
image_base<unsigned char> coordinate_image(int width, int height)
{
    image_base<unsigned char> image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            image.row(y)[3 * x] = static_cast<unsigned char>(x);
            image.row(y)[3 * x + 1] = static_cast<unsigned char>(y);
            image.row(y)[3 * x + 2] = 7;
        }
    return image;
}

TEST(Resize, TakesTheNearestPixelCentre)
{
    struct size_case {
        int source_width, source_height, destination_width, destination_height;
    };
    // The cases shrink, enlarge and keep the size. Coordinates stay below 256, the largest being
    // 199, so that they fit a byte.
    for (const size_case sizes : {size_case{10, 6, 4, 3}, {3, 2, 7, 5}, {5, 5, 5, 5}, {200, 100, 33, 17}}) {
        const image_base<unsigned char> source = coordinate_image(sizes.source_width, sizes.source_height);
        image_base<unsigned char> destination(sizes.destination_width, sizes.destination_height);
        resize(sizes.source_width, sizes.source_height, sizes.destination_width, sizes.destination_height)
            .process(source, destination);
        for (int y = 0; y < sizes.destination_height; ++y)
            for (int x = 0; x < sizes.destination_width; ++x) {
                // The output pixel's centre is scaled to the source and truncated: from 10 to 4
                // columns, x = 0 gives 0.5 * 2.5 = 1.25, so column 1, and x = 3 gives 8.75, so
                // column 8.
                const int expected_x = int((x + 0.5) * sizes.source_width / sizes.destination_width);
                const int expected_y = int((y + 0.5) * sizes.source_height / sizes.destination_height);
                ASSERT_EQ(destination.row(y)[3 * x], expected_x) << x << "," << y;
                ASSERT_EQ(destination.row(y)[3 * x + 1], expected_y) << x << "," << y;
                ASSERT_EQ(destination.row(y)[3 * x + 2], 7);
            }
    }
}

TEST(Resize, ChecksSizesBeforeWriting)
{
    const resize resampler(10, 10, 5, 5);
    const image_base<unsigned char> narrow = coordinate_image(9, 10);
    image_base<unsigned char> destination = coordinate_image(5, 5);
    EXPECT_EQ(testing_support::error_message([&] { resampler.process(narrow, destination); }),
              "wrong source image size");
    // The last pixel still holds its own column, 4, so the refused call left it alone; a resize
    // from 10 to 5 would take column int(4.5 * 2) = 9 here.
    EXPECT_EQ(destination.row(4)[3 * 4], 4);

    const image_base<unsigned char> source = coordinate_image(10, 10);
    image_base<unsigned char> wrong(5, 6);
    EXPECT_EQ(testing_support::error_message([&] { resampler.process(source, wrong); }),
              "wrong destination image size");
    EXPECT_EQ(testing_support::error_message([] { resize(0, 10, 5, 5); }), "unable to initialise resize");
}

}  // namespace
}  // namespace lumaret
