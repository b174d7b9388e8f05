/*
 * Converts float images to 8 bits by dividing by a power of two, rounding and clamping to 0 to
 * 255. Source and destination are allocated by the caller and must agree in size, or the
 * conversion throws.
 */
#include "core/image/image_conversion.hpp"

#include <gtest/gtest.h>

#include "tests/support/error_message.hpp"

namespace lumaret {
namespace {

using internal::image_base;
using mono::monochrome_base;
using testing_support::error_message;

TEST(Convert, ScalesByPowerOfTwoRoundingHalvesAway)
{
    // With a shift of 8 the divisor is 256: 128 gives 0.5 and rounds to 1, where rounding to even
    // would give 0. 65535 gives 255.996, which rounds to 256 and must be clamped.
    const std::pair<float, unsigned char> cases[] = {
        {128.0f, 1}, {127.9f, 0}, {65535.0f, 255}, {-500.0f, 0}, {1e9f, 255}, {384.0f, 2}};
    image_base<float> source(std::size(cases), 2);
    for (int y = 0; y < 2; ++y)
        for (std::size_t i = 0; i < std::size(cases); ++i)
            for (int channel = 0; channel < 3; ++channel)
                source.row(y)[3 * i + channel] = cases[i].first;
    image_base<unsigned char> destination(source.width, source.height);

    convert(source, destination, 8);

    for (int y = 0; y < 2; ++y)
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(destination.row(y)[3 * i + 2], cases[i].second) << "from " << cases[i].first;
}

TEST(Convert, GreyWithoutScaling)
{
    monochrome_base<float> source(3, 1);
    source.data[0] = 0.5f;
    source.data[1] = 254.5f;
    source.data[2] = 300.0f;
    monochrome_base<unsigned char> destination(3, 1);
    // A shift of 0 leaves the scale alone, so 254.5 rounds up to 255 and 300 saturates.
    convert(source, destination, 0);
    EXPECT_EQ(destination.data[0], 1);
    EXPECT_EQ(destination.data[1], 255);
    EXPECT_EQ(destination.data[2], 255);
}

TEST(Convert, RefusesDifferentSizes)
{
    image_base<float> colour(4, 4);
    image_base<unsigned char> narrow(3, 4);
    EXPECT_EQ(error_message([&] { convert(colour, narrow, 8); }),
              "Dimensions of the source and destination images do not match");

    // Here the height differs instead of the width, and the grey message ends with a full stop.
    monochrome_base<float> grey(4, 4);
    monochrome_base<unsigned char> short_grey(4, 3);
    EXPECT_EQ(error_message([&] { convert(grey, short_grey, 0); }),
              "Dimensions of the source and destination images do not match.");
}

}  // namespace
}  // namespace lumaret
