// A roll solved once on generated frames of differing content, and its solution as
// written and read back.
#include "core/roll/roll_analysis.hpp"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "core/settings/configuration.hpp"
#include "tests/support/error_message.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fixtures = lumaret::fixtures;
namespace tools = lumaret::tools;
namespace fs = std::filesystem;

// Light on the scene per channel. Tungsten has more of the first and less of the last than
// daylight, with the middle one equal.
constexpr std::array<double, 3> DAYLIGHT{1.0, 1.0, 1.0};
constexpr std::array<double, 3> TUNGSTEN{1.6, 1.0, 0.45};

// GoogleTest builds a new object for each test, so each has a folder of its own and file names may
// repeat between tests.
class RollAnalysis : public ::testing::Test {
protected:
    // Writes a frame of the colour target and returns its path. A name used twice in one test
    // would overwrite the earlier frame.
    std::string frame(const std::string& name, tools::target_colours colours,
                      const std::array<double, 3>& light = DAYLIGHT)
    {
        fixtures::negative_parameters parameters = testing_support::scanned_frame();
        parameters.width = 800;
        parameters.height = 532;
        parameters.colours = colours;
        parameters.scene_light = light;
        parameters.preview = fixtures::preview_kind::NONE;
        fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, folder / name);
        return (folder / name).string();
    }

    // Takes the film and the calibration set from the shipped configuration, so both names must
    // exist there. The tests then run on the same settings as a user's roll.
    static conversion_recipe shipped_recipe()
    {
        const std::string resources = LUMARET_RESOURCES_PATH;
        const configuration settings = read_configuration(resources + "/default.toml", resources + "/curves",
                                                          resources + "/calibration");
        return make_recipe(settings, "Kodak Portra 400", "Default", {});
    }

    testing_support::temporary_directory folder;
};

TEST_F(RollAnalysis, OneNeutralAndExposureForTheRollAndAFrameOfAnotherLightFlagged)
{
    // The order matters: the checks below reach frames by index. The first and last have the same
    // content and differ in light alone, so it is the light that gets the last one flagged.
    const std::vector<std::string> files{
        frame("1.dng", tools::target_colours::grey_rich), frame("2.dng", tools::target_colours::high_key),
        frame("3.dng", tools::target_colours::saturated), frame("4.dng", tools::target_colours::low_key),
        frame("5.dng", tools::target_colours::grey_rich, TUNGSTEN)};
    conversion_recipe recipe = shipped_recipe();
    roll_analysis_options options;
    options.threads = 2;
    const roll_analysis analysis = analyse_roll(files, recipe, options);
    ASSERT_TRUE(analysis.base.found);
    // A reference into analysis, which has to stay alive as long as roll is used.
    const roll_solution& roll = analysis.solution;
    ASSERT_EQ(roll.frames.size(), 5u);
    // The base recorded with the roll has to be the one the recipe holds after the run, or frames
    // would be converted with another base than they were analysed with.
    EXPECT_EQ(roll.base, recipe.base_density);

    // The neutral is the daylight frames' greys, not the saturated frame's colours nor
    // the tungsten frame's: within 2 % of the grey frame's own.
    ASSERT_TRUE(roll.neutral);
    // The grey-rich daylight frame is the yardstick, which is why its own estimate must be
    // confident before the roll is compared with it.
    const neutral_estimate& grey = roll.frames[0].own;
    ASSERT_GE(grey.confidence, CONFIDENT);
    // The first and last channels are compared as ratios: 1.0 within 0.02. The middle one is left
    // out.
    for (const std::size_t c : {0u, 2u})
        EXPECT_NEAR(roll.gains[c] / grey.gains[c], 1.0, 0.02) << c;
    // A frame that gives no confident neutral is not thereby one of another light: the loop below
    // expects this frame unflagged too.
    EXPECT_LT(roll.frames[2].own.confidence, CONFIDENT);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(roll.frames[i].flagged) << roll.frames[i].file;
    EXPECT_TRUE(roll.frames[4].flagged);
    EXPECT_TRUE(roll.frames[4].own_neutral);
    // The lookup goes by the path given to the analysis. The flagged frame gets the gains of its
    // own estimate in place of the roll's.
    const roll_choice tungsten = choice_for(roll, files[4]);
    EXPECT_TRUE(tungsten.own_neutral);
    EXPECT_EQ(*tungsten.gains, roll.frames[4].own.gains);

    // One print exposure; the low-key frame stays dark: at most a stop of its own.
    ASSERT_TRUE(roll.print_exposure);
    for (const frame_solution& entry : roll.frames)
        EXPECT_LE(std::fabs(entry.exposure_offset), 1.0f) << entry.file;
    // The figure for its highlights lies more than 2 above the roll's print exposure, while its
    // offset was just held to 1: the limit is at work here.
    EXPECT_GT(roll.frames[3].highlights - *roll.print_exposure, 2.0f);
    const roll_choice low_key = choice_for(roll, files[3]);
    // Compared exactly, since choice_for has to form the same sum of the same two floats. Its
    // gains stay the roll's, as only its exposure differs.
    EXPECT_EQ(*low_key.exposure, *roll.print_exposure + roll.frames[3].exposure_offset);
    EXPECT_EQ(*low_key.gains, roll.gains);

    // With "neutral none" and an exposure set by the user nothing of theirs is solved.
    options.solve_neutral = false;
    options.solve_exposure = false;
    options.find_base = false;
    // Taken by value, because the analysis it comes from is gone at the end of the statement.
    const roll_solution untouched = analyse_roll(files, recipe, options).solution;
    EXPECT_FALSE(untouched.neutral);
    EXPECT_FALSE(untouched.print_exposure);
    // No gains at all, rather than gains of 1, so a caller can tell an unsolved neutral from a
    // solved one.
    EXPECT_FALSE(choice_for(untouched, files[0]).gains);
}

TEST_F(RollAnalysis, TheSolutionReadsBackAsWrittenAndADamagedOneIsNamed)
{
    roll_solution roll;
    roll.roll = "Roll 12";
    // Values with many digits, such as 0.70671234, show whether the file keeps enough of them to
    // give back the same float.
    roll.base = {0.3468f, 0.70671234f, 0.98801f};
    roll.neutral = true;
    roll.gains = {1.1316667f, 1.0f, 1.0791f};
    roll.neutral_confidence = 0.93f;
    roll.neutral_frames = 3;
    roll.print_exposure = -0.896471f;
    roll.picture_size = std::array<float, 2>{0.86f, 0.66f};
    // The two frames differ in offset and flags: 0 and false in the first, 0.55 and true in the
    // second, so a field lost on the way back would show.
    roll.frames.push_back({"frame01.nef", {true, {1.13f, 1.0f, 1.08f}, 0.011f, 0.97f}, 0.2f, 0.0f, false, false});
    roll.frames.push_back({"frame02.nef", {true, {1.6f, 1.0f, 0.7f}, 0.01f, 1.0f}, 3.1f, 0.55f, true, true});
    const fs::path file = folder / "roll.roll.json";
    write_roll_solution(roll, file);
    const roll_solution read = read_roll_solution(file);
    // Equal texts cover everything that is written, but both could have lost the same digits. The
    // values are therefore compared directly as well.
    EXPECT_EQ(roll_solution_text(read), roll_solution_text(roll));
    EXPECT_EQ(read.base, roll.base);
    EXPECT_EQ(read.gains, roll.gains);
    EXPECT_EQ(*read.print_exposure, *roll.print_exposure);
    EXPECT_EQ(read.frames[1].exposure_offset, 0.55f);
    EXPECT_EQ(*read.picture_size, *roll.picture_size);
    // A frame the analysis did not see takes the roll's neutral and print exposure.
    const roll_choice unseen = choice_for(read, "/elsewhere/frame03.nef");
    EXPECT_EQ(*unseen.gains, roll.gains);
    // No offset is added, as there is no entry to take one from.
    EXPECT_EQ(*unseen.exposure, *roll.print_exposure);

    const std::string text = roll_solution_text(roll);
    // Changes the first match alone. The text searched for must occur: otherwise find gives npos
    // and replace throws, which fails the test.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // Each entry spoils one thing and names a part of the expected reason. A renamed key stands
    // for a missing one, 12 lies beyond the limit of 8 EV, and 1.5 is more than the whole frame.
    const std::pair<std::string, std::string> damaged[] = {
        {text.substr(0, text.size() / 2), "parse error"},
        {replaced("\"print_exposure\"", "\"exposure\""), "print_exposure"},
        {replaced("-0.896471", "12"), "an exposure beyond -8..8 EV"},
        {replaced("1.1316667", "-1"), "a neutral gain that is not positive"},
        {replaced("\"Roll 12\"", "12"), "type must be string"},
        {replaced("0.86", "1.5"), "a picture size that is not two shares of the frame"},
    };
    for (const auto& [bytes, reason] : damaged) {
        // Truncating matters, as a shorter text would otherwise keep the tail of the earlier one.
        // The stream closes with the statement, before the file is read.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        const std::string message = testing_support::error_message([&] { read_roll_solution(file); });
        EXPECT_NE(message.find("the roll solution \"" + file.string() + "\" cannot be used: "), std::string::npos)
            << message;
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
    // Written before the picture's size was solved: read without one.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << replaced("\"picture_size\"", "\"unknown\"");
    EXPECT_FALSE(read_roll_solution(file).picture_size);
}

}  // namespace
}  // namespace lumaret
