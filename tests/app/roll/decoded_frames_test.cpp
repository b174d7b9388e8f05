// Frames kept between the roll's analysis and the conversion, within their budget,
// with the film base found on them.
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
    lumaret::base_estimate base;
    base.found = true;
    base.density = {0.25f, 0.5f, 0.75f};
    kept.keep("a.dng", frame_of(40, 30, 7), base);
    kept.keep("b.dng", frame_of(40, 30, 9));  // beyond the budget: let go
    lumaret::camera_frame taken = frame_of(4, 4, 0);
    std::optional<lumaret::base_estimate> found;
    ASSERT_TRUE(kept.take("a.dng", taken, &found));
    EXPECT_EQ(taken.pixels.width, 40);
    EXPECT_EQ(taken.pixels.row(29)[3 * 39 + 2], 7);
    ASSERT_TRUE(found.has_value());  // the base found on it comes with it
    EXPECT_EQ(found->density[2], 0.75f);
    EXPECT_FALSE(kept.take("a.dng", taken));
    EXPECT_FALSE(kept.take("b.dng", taken));
    // Taken, its memory is free for another.
    kept.keep("b.dng", frame_of(40, 30, 9));
    EXPECT_TRUE(kept.take("b.dng", taken, &found));
    EXPECT_FALSE(found.has_value());
    EXPECT_GT(decoded_frames::default_budget(), 0u);
}

}  // namespace
}  // namespace app
