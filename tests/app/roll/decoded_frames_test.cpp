// Frames kept between the roll's analysis and the conversion, within their budget.
#include "app/roll/decoded_frames.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

lumaret::camera_frame frame_of(int width, int height, unsigned short value)
{
    lumaret::camera_frame frame;
    frame.pixels = lumaret::internal::image_base<unsigned short>(width, height);
    for (int y = 0; y < height; ++y)
        std::fill(frame.pixels.row(y), frame.pixels.row(y) + 3 * width, value);
    return frame;
}

TEST(DecodedFrames, KeepsWithinTheBudgetAndHandsEachFrameOverOnce)
{
    const std::size_t one_frame = 40 * 30 * 3 * sizeof(unsigned short);
    decoded_frames kept(one_frame + one_frame / 2);
    kept.keep("a.dng", frame_of(40, 30, 7));
    kept.keep("b.dng", frame_of(40, 30, 9));  // beyond the budget: let go
    lumaret::camera_frame taken = frame_of(4, 4, 0);
    ASSERT_TRUE(kept.take("a.dng", taken));
    EXPECT_EQ(taken.pixels.width, 40);
    EXPECT_EQ(taken.pixels.row(29)[3 * 39 + 2], 7);
    EXPECT_FALSE(kept.take("a.dng", taken));
    EXPECT_FALSE(kept.take("b.dng", taken));
    // Taken, its memory is free for another.
    kept.keep("b.dng", frame_of(40, 30, 9));
    EXPECT_TRUE(kept.take("b.dng", taken));
    EXPECT_GT(decoded_frames::default_budget(), 0u);
}

}  // namespace
}  // namespace app
