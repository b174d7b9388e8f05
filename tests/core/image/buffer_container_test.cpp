/*
 * Checks how the buffer gets its length and who owns its memory: filled from a range or a copied
 * array, left null without a positive length, and emptied when moved from.
 */
#include "core/image/buffer_container.hpp"

#include <cstdint>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/error_message.hpp"

namespace lumaret::internal {
namespace {

TEST(BufferContainer, RangeExcludesTheEnd)
{
    const buffer_container<float> values(0.0f, 65536.0f, 1.0f);
    ASSERT_EQ(values.length, 65536);
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_EQ(values[65535], 65535.0f);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data) % 64, 0u);
}

TEST(BufferContainer, RangeWithoutElementsIsRefused)
{
    // Half a step, a descending range and a zero step all give no usable length. Spelling out the
    // first tuple fixes the element type for the bare braces after it.
    for (const auto& [start, end, step] : {std::tuple{0.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}})
        EXPECT_EQ(testing_support::error_message([&] { buffer_container<float> values(start, end, step); }),
                  "Unable to initialise vector from a range of values")
            << start << " to " << end << " by " << step;
}

TEST(BufferContainer, NonPositiveLengthHoldsNothing)
{
    for (int length : {0, -5}) {
        const buffer_container<unsigned char> bytes(length);
        EXPECT_EQ(bytes.data, nullptr);
    }
}

TEST(BufferContainer, CopiesFromSourceAndMovesOwnership)
{
    const double source[] = {1.5, -2.0, 3.25};
    buffer_container<double> copy(source, 3);
    ASSERT_NE(copy.data, source);
    EXPECT_EQ(copy[2], 3.25);

    // The source is read after the move on purpose: null and zero length mean one owner for the
    // memory.
    buffer_container<double> moved(std::move(copy));
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(copy.length, 0);
    EXPECT_EQ(moved.length, 3);

    // Starting with seven elements shows that assignment replaces the old length too.
    buffer_container<double> target(7);
    target = std::move(moved);
    EXPECT_EQ(target.length, 3);
    EXPECT_EQ(target[0], 1.5);
}

}  // namespace
}  // namespace lumaret::internal
