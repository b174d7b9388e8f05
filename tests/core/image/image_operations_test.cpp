/*
 * Runs the in-place float operations and the lightness formula on images of a few pixels whose
 * results can be worked out by hand. One helper packs a flat list of interleaved samples into an
 * image, the operation changes it, and the other helper flattens it again for comparison. Both go
 * row by row, so padding at the end of a row never reaches the expected values.
 */
#include "core/image/image_operations.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace lumaret {
namespace {

using internal::image_base;

image_base<float> image_of(const std::vector<float>& samples, int width)
{
    // Twelve samples at width 4 make one row. Samples that do not fill a whole row are dropped,
    // and the width must not be zero.
    const int height = int(samples.size()) / (3 * width);
    image_base<float> image(width, height);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < 3 * width; ++i)
            image.row(y)[i] = samples[std::size_t(y * 3 * width + i)];
    return image;
}

std::vector<float> samples_of(const image_base<float>& image)
{
    std::vector<float> samples;
    for (int y = 0; y < image.height; ++y)
        samples.insert(samples.end(), image.row(y), image.row(y) + 3 * image.width);
    return samples;
}

TEST(Lightness, EndsAndBranches)
{
    EXPECT_NEAR(lightness(65535, 65535, 65535), 100.0f, 1e-3f);
    EXPECT_EQ(lightness(0, 0, 0), 0.0f);
    // 2650 lies on the linear segment of the transfer curve and below the cube-root threshold.
    const double y = 2650.0 / 846712.2;
    // Here y is about 0.00313, so L* is about 2.83.
    EXPECT_NEAR(lightness(2650, 2650, 2650), 903.3 * y, 1e-4);
    // Mid grey: sRGB 0.5 is about 21.4% luminance, L* about 53.4.
    EXPECT_NEAR(lightness(32768, 32768, 32768), 53.39f, 0.02f);
}

TEST(Normalise, SharedRangeOverAllChannels)
{
    image_base<float> image = image_of({0.2f, 0.4f, 0.6f, 0.3f, 0.5f, 0.25f}, 1);
    normalise(image, 65535.0f);
    const std::vector<float> result = samples_of(image);
    EXPECT_EQ(result[0], 0.0f);
    EXPECT_NEAR(result[2], 65535.0f, 0.05f);
    // This sample tells a shared range from one per channel: 0.4 is halfway from 0.2 to 0.6, but
    // it is the smallest green and would become 0 if green were scaled alone.
    EXPECT_NEAR(result[1], 65535.0f / 2, 0.05f);
}

TEST(Normalise, ClampAndEmptyRange)
{
    image_base<float> clamped = image_of({-1.0f, 0.5f, 2.0f}, 1);
    normalise(clamped, 0.0f, 1.0f, 10.0f, true);
    EXPECT_EQ(samples_of(clamped), (std::vector<float>{0.0f, 5.0f, 10.0f}));

    // Equal samples leave a range of zero width; dividing by it would give NaN, so the result must
    // be 0 throughout.
    image_base<float> flat = image_of({0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f}, 2);
    normalise(flat, 65535.0f);
    for (float sample : samples_of(flat))
        EXPECT_EQ(sample, 0.0f);

    mono::monochrome_base<float> grey(2, 1);
    grey.data[0] = 1.0f;
    grey.data[1] = 3.0f;
    normalise(grey, 1.0f, 3.0f, 255.0f, false);
    EXPECT_EQ(grey.data[0], 0.0f);
    EXPECT_EQ(grey.data[1], 255.0f);
}

TEST(Gamma, NearOneIsANoOp)
{
    image_base<float> image = image_of({0.5f, 0.25f, 0.9f}, 1);
    // The exact comparison shows that the samples are left untouched, not merely raised to a power
    // close to one.
    gamma(image, 1.0000005f);
    EXPECT_EQ(samples_of(image), (std::vector<float>{0.5f, 0.25f, 0.9f}));
    gamma(image, 2.0f);
    EXPECT_EQ(samples_of(image)[0], 0.25f);
    EXPECT_NEAR(samples_of(image)[2], 0.81f, 1e-6f);
}

TEST(Saturation, ZeroGivesGreyAndOneKeepsColours)
{
    // Red, green and blue each lead in one pixel, and the last is grey, where maximum equals
    // minimum and there is no hue to compute.
    const std::vector<float> colours{0.9f, 0.2f, 0.1f, 0.1f, 0.6f, 0.3f, 0.2f, 0.3f, 0.95f, 0.4f, 0.4f, 0.4f};
    image_base<float> grey = image_of(colours, 4);
    saturation(grey, 0.0f);
    const std::vector<float> greyed = samples_of(grey);
    for (std::size_t pixel = 0; pixel < 4; ++pixel) {
        const float* original = &colours[3 * pixel];
        // Grey is the midpoint of the extremes, not a weighted luminance: 0.9, 0.2, 0.1 becomes
        // 0.5.
        const float lightness_value = (std::max({original[0], original[1], original[2]}) +
                                       std::min({original[0], original[1], original[2]})) / 2;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_FLOAT_EQ(greyed[3 * pixel + channel], lightness_value);
    }

    image_base<float> unchanged = image_of(colours, 4);
    saturation(unchanged, 1.0f);
    const std::vector<float> kept = samples_of(unchanged);
    for (std::size_t i = 0; i < colours.size(); ++i)
        EXPECT_NEAR(kept[i], colours[i], 1e-6f);
}

TEST(Saturation, HalvingFollowsTheDoubleHexcone)
{
    // Red 0.8, 0.2, 0.2: L 0.5, S 0.6, H 0. Half the saturation: M2 = 0.5 * 1.3 = 0.65.
    image_base<float> image = image_of({0.8f, 0.2f, 0.2f}, 1);
    saturation(image, 0.5f);
    const std::vector<float> result = samples_of(image);
    EXPECT_NEAR(result[0], 0.65f, 1e-6f);
    // The lower end is 2 * 0.5 - 0.65 = 0.35, which keeps the lightness at 0.5.
    EXPECT_NEAR(result[1], 0.35f, 1e-6f);
    EXPECT_NEAR(result[2], 0.35f, 1e-6f);
}

}  // namespace
}  // namespace lumaret
