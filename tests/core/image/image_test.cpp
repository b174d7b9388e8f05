/*
 * Covers the memory behind colour and grey images: aligned rows, moves that hand over the pixels,
 * deep copies, and sizes that are refused. It also checks the constructor that turns a float image
 * into a 16-bit one, including values that have no direct 16-bit equivalent. Pixels are reached
 * through row() where there are several rows, because the step may exceed the bytes a row uses.
 */
#include "core/image/image.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/error_message.hpp"

namespace lumaret {
namespace {

using internal::image_base;
using mono::monochrome_base;
using testing_support::error_message;

TEST(Image, DefaultIsEmpty)
{
    const image_base<float> image;
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.step, 0);
    EXPECT_EQ(image.data, nullptr);
}

TEST(Image, RowsArePaddedAndAligned)
{
    const image_base<unsigned short> image(7, 3);
    // Seven pixels of three 2-byte samples take 42 bytes, so the smallest step that keeps the next
    // row aligned is 64.
    EXPECT_GE(image.step, 7 * 3 * 2);
    EXPECT_EQ(image.step % 64, 0);
    for (int y = 0; y < image.height; ++y)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.row(y)) % 64, 0u);
}

TEST(Image, MoveLeavesTheSourceEmpty)
{
    image_base<float> source(4, 2);
    // Keeping the address lets the test tell a handover from a copy with equal contents.
    float* pixels = source.data;
    image_base<float> queued(std::move(source));
    EXPECT_EQ(queued.data, pixels);
    EXPECT_EQ(source.width, 0);
    EXPECT_EQ(source.height, 0);
    EXPECT_EQ(source.step, 0);
    EXPECT_EQ(source.data, nullptr);

    image_base<float> target(1, 1);
    target = std::move(queued);
    EXPECT_EQ(target.width, 4);
    EXPECT_EQ(target.data, pixels);
    // Self-assignment must not release the pixels before taking them over.
    target = std::move(target);
    EXPECT_EQ(target.data, pixels);
}

TEST(Image, FloatTo16BitRoundsHalvesAwayAndSaturates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 2.5 would become 2 if halves went to even. 0.49999997 is the float just below one half:
    // adding 0.5 in float gives 1, so adding and truncating would round it wrongly. NaN fails
    // every ordered comparison, so a plain clamp may let it through.
    const std::pair<float, unsigned short> cases[] = {
        {2.5f, 3},       {1.5f, 2},         {1.49999f, 1},      {0.49999997f, 0},  {-3.0f, 0},
        {70000.0f, 65535}, {65534.5f, 65535}, {65535.0f, 65535}, {nan, 0}};
    image_base<float> source(std::size(cases), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        source.data[3 * i] = source.data[3 * i + 1] = source.data[3 * i + 2] = cases[i].first;

    const image_base<unsigned short> converted(source);
    ASSERT_EQ(converted.width, source.width);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(converted.data[3 * i + channel], cases[i].second) << "from " << cases[i].first;
}

TEST(Image, GreyCopyIsDeepAndKeepsItsOwnStep)
{
    monochrome_base<unsigned char> original(5, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            original.row(y)[x] = static_cast<unsigned char>(10 * y + x);
    const monochrome_base<unsigned char> copy(original);
    ASSERT_NE(copy.data, original.data);
    // Changing the original after the copy shows that the pixels are not shared: the copy keeps 10
    // * 1 + 4 = 14.
    original.row(1)[4] = 0;
    EXPECT_EQ(copy.row(1)[4], 14);
}

TEST(Image, ImpossibleAllocationsNameTypeAndSize)
{
    // Three samples for each of 1073741823 pixels make 3221225469, more than a 32-bit int holds,
    // so the size of a row must not wrap round into a plausible one.
    const int huge = std::numeric_limits<int>::max() / 2;
    EXPECT_EQ(error_message([&] { image_base<unsigned char>(huge, 3); }),
              "Unable to allocate memory for image of type uint8 with width=1073741823 and height=3");
    // A zero width given explicitly is an error, unlike the default constructor's empty image.
    EXPECT_EQ(error_message([&] { image_base<unsigned short>(0, 3); }),
              "Unable to allocate memory for image of type uint16 with width=0 and height=3");
    EXPECT_EQ(error_message([&] { image_base<float>(huge, huge); }),
              "Unable to allocate memory for image of type float with width=1073741823 and height=1073741823");
    EXPECT_EQ(error_message([&] { monochrome_base<unsigned char>(-1, 2); }),
              "Unable to allocate memory for uint8u monochrome image with width=-1 and height=2");
    EXPECT_EQ(error_message([&] { monochrome_base<float>(huge, huge); }),
              "Unable to allocate memory for image of type float32 with width=1073741823 and height=1073741823");
}

}  // namespace
}  // namespace lumaret
