// The user's word for a roll's frames over its analysis, and a locked frame keeping
// what it had when the roll is solved again.
#include "app/roll/frame_choices.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

lumaret::roll_solution solved_roll(float red_gain, float print_exposure)
{
    lumaret::roll_solution roll;
    roll.roll = "Roll";
    roll.neutral = true;
    roll.gains = {red_gain, 1.0f, 0.9f};
    roll.neutral_confidence = 0.9f;
    roll.print_exposure = print_exposure;
    lumaret::frame_solution sea;
    sea.file = "sea.dng";
    sea.own = {true, {1.4f, 1.0f, 0.8f}, 0.0f, 0.3f};
    sea.exposure_offset = 0.5f;
    lumaret::frame_solution tungsten = sea;
    tungsten.file = "tungsten.dng";
    tungsten.flagged = tungsten.own_neutral = true;
    roll.frames = {sea, tungsten, sea};
    roll.frames[2].file = "plain.dng";
    roll.frames[2].own.found = false;
    return roll;
}

TEST(FrameChoices, TheUsersWordWinsAndALockedFrameKeepsWhatItHad)
{
    const lumaret::roll_solution first = solved_roll(1.10f, -0.5f);
    std::map<std::string, roll_frame_choice> choices;
    choices["tungsten.dng"].own_neutral = false;   // the roll's neutral after all
    choices["plain.dng"].own_neutral = true;       // asked, but it shows no grey axis of its own
    choices["plain.dng"].exposure_offset = -0.7f;
    choices["sea.dng"].locked = lumaret::choice_for(first, "sea.dng");

    // The roll solved again, with another neutral and print exposure.
    lumaret::roll_solution again = solved_roll(1.30f, -1.0f);
    apply_choices(again, choices);
    const lumaret::roll_choice tungsten = lumaret::choice_for(again, "tungsten.dng");
    EXPECT_FALSE(tungsten.own_neutral);
    EXPECT_EQ(tungsten.gains, again.gains);
    const lumaret::roll_choice plain = lumaret::choice_for(again, "plain.dng");
    EXPECT_FALSE(plain.own_neutral);
    EXPECT_FLOAT_EQ(plain.offset, -0.7f);
    EXPECT_FLOAT_EQ(*plain.exposure, -1.7f);

    const lumaret::roll_choice sea = lumaret::choice_for(again, "sea.dng");
    const lumaret::roll_choice locked = *choices["sea.dng"].locked;
    EXPECT_EQ(sea.gains, locked.gains);
    EXPECT_EQ(*sea.gains, first.gains);
    EXPECT_FLOAT_EQ(*sea.exposure, *locked.exposure);
    EXPECT_FLOAT_EQ(*sea.exposure, -0.5f + 0.5f);
    // The solution holds it, so that its file converts the frame the same way again.
    EXPECT_TRUE(again.frame("sea.dng")->own_neutral);
}

}  // namespace
}  // namespace app
