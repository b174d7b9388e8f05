/*
 * Checks how images are reduced to small 8-bit pictures and how an outline is drawn on them. The
 * inputs are synthetic, so that an expected sample can be worked out from its position: a
 * coordinate ramp for sampling, a black picture for drawing and three constant channels for the
 * reduction to 8 bits. The expected widths are multiples of 192, with the height following from
 * the image's proportions.
 */
#include "app/workers/thumbnails.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

using lumaret::internal::image_base;

// Each pixel's 16-bit samples carry its column (red, high byte), row (green) and 0xAB (blue).
image_base<unsigned short> coordinate_image(int width, int height)
{
    // Both sides must be at least 2, since the ramps divide by `width - 1` and `height - 1`. In a
    // 6000-wide image column 5999 gives 5999 * 255 / 5999 = 255, stored as 0xFF7F.
    image_base<unsigned short> image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned short* pixel = image.row(y) + 3 * x;
            pixel[0] = static_cast<unsigned short>(((x * 255 / (width - 1)) << 8) | 0x7F);
            pixel[1] = static_cast<unsigned short>((y * 255 / (height - 1)) << 8);
            pixel[2] = 0xAB00;
        }
    return image;
}

TEST(ToThumbnail, SizeAndSampling)
{
    lumaret::thumbnail picture;
    // A marker: a refused image must leave the caller's picture as it was.
    picture.width = 7;
    EXPECT_FALSE(to_thumbnail(image_base<unsigned short>(191, 100), 200, picture));
    EXPECT_EQ(picture.width, 7);

    // At width 192 the picture would have 128 rows, short of the 200 asked for; the next multiple,
    // 384, gives 256.
    ASSERT_TRUE(to_thumbnail(image_base<unsigned short>(6000, 4000), 200, picture));
    EXPECT_EQ(picture.width, 384);
    EXPECT_EQ(picture.height, 256);
    EXPECT_EQ(picture.colors, 3);
    EXPECT_EQ(picture.data.length, 384 * 256 * 3);
}

TEST(ToThumbnail, LastColumnsStayInsideTheImage)
{
    // 384 x 255 at height 200: the last columns would sample past column 5999.
    const image_base<unsigned short> image = coordinate_image(6000, 3999);
    lumaret::thumbnail picture;
    ASSERT_TRUE(to_thumbnail(image, 200, picture));
    ASSERT_EQ(picture.width, 384);
    ASSERT_EQ(picture.height, 255);
    const unsigned char* last = picture.data.data + (254 * 384 + 383) * 3;
    EXPECT_EQ(last[0], 255);  // the high byte of the last column
    EXPECT_EQ(last[2], 0xAB);
    EXPECT_EQ(picture.data[0], 0);
}

TEST(DrawRectangle, OutlinesInsideTheThumbnail)
{
    lumaret::thumbnail picture;
    picture.width = 10;
    picture.height = 5;
    picture.colors = 3;
    picture.data = lumaret::internal::buffer_container<unsigned char>(10 * 5 * 3);
    std::fill(picture.data.data, picture.data.data + picture.data.length, 0);
    const unsigned char white[] = {255, 255, 255};

    // 0.9 + 0.2 passes the right edge, so nothing may be drawn.
    EXPECT_FALSE(draw_rectangle(picture, 0.9f, 0.0f, 0.2f, 0.5f, white, 1));
    EXPECT_FALSE(draw_rectangle(picture, 0.0f, 0.0f, 0.5f, 0.2f, white, 2));  // one row high
    EXPECT_TRUE(std::all_of(picture.data.data, picture.data.data + picture.data.length, [](auto v) { return v == 0; }));

    // On 10 x 5 pixels this is columns 1 to 5 and rows 1 to 3; (3, 2) lies inside the outline and
    // (6, 1) just outside it.
    ASSERT_TRUE(draw_rectangle(picture, 0.1f, 0.2f, 0.5f, 0.6f, white, 1));
    const auto lit = [&](int x, int y) { return picture.data[(y * 10 + x) * 3] == 255; };
    EXPECT_TRUE(lit(1, 1));
    EXPECT_TRUE(lit(5, 1));
    EXPECT_TRUE(lit(1, 3));
    EXPECT_TRUE(lit(5, 3));
    EXPECT_FALSE(lit(3, 2));
    EXPECT_FALSE(lit(6, 1));

    // Rounding takes this one a pixel past the right edge: it is drawn one pixel further left.
    EXPECT_TRUE(draw_rectangle(picture, 0.55f, 0.4f, 0.45f, 0.6f, white, 1));
    EXPECT_TRUE(lit(9, 4));
    EXPECT_TRUE(lit(5, 2));
}

TEST(MakeThumbnail, ReducedTo8BitsAndAMultipleOf192)
{
    image_base<float> image(600, 400);
    // The index runs over samples, 600 * 3 to a row, so the channels hold 0, 32767.5 and 65535.
    // The middle one must come out as 128, where plain truncation would give 127.
    for (int y = 0; y < 400; ++y)
        for (int i = 0; i < 1800; ++i)
            image.row(y)[i] = 65535.0f * float(i % 3) / 2.0f;
    const image_base<unsigned char> preview = internal::make_thumbnail(image, 400);
    EXPECT_EQ(preview.width, 768);
    EXPECT_EQ(preview.height, 512);
    EXPECT_EQ(preview.row(511)[3 * 767], 0);
    EXPECT_EQ(preview.row(511)[3 * 767 + 1], 128);
    EXPECT_EQ(preview.row(511)[3 * 767 + 2], 255);
}

}  // namespace
}  // namespace app
