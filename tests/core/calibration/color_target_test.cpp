/*
 * Follows a colour target from candidate outlines to patch values in reading order. Outlines are
 * filtered by size and sorted into a grid whose gaps are filled in; the lightest and darkest
 * patches then tell how the target lies, which decides how the values are rearranged. The first
 * tests feed these steps hand-made tables. Later ones write generated negatives to a temporary
 * folder and compare turned or tilted targets with an upright one. Frames without a whole target
 * must end as UNKNOWN.
 */
#include "core/calibration/color_target.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fixtures = lumaret::fixtures;

TEST(SelectSegments, OutlinesOfPatchSizeOnly)
{
    // The last number is the region's share of the whole image, not of its box. The first box
    // covers 0.15 x 0.15 = 0.0225, so 0.002 fills under a tenth of it, as a thin frame does, while
    // the blob's 0.02 fills nearly nine tenths.
    const std::vector<selection> candidates = {
        {0.1f, 0.1f, 0.15f, 0.15f, 0.002f},  // an outline
        {0.1f, 0.1f, 0.25f, 0.15f, 0.002f},  // exactly a quarter wide
        {0.1f, 0.1f, 0.15f, 0.10f, 0.002f},  // exactly a tenth high
        {0.1f, 0.1f, 0.15f, 0.15f, 0.02f},   // a filled blob
        {0.5f, 0.5f, 0.2f, 0.2f, 0.003f},    // another outline
    };
    std::vector<selection> patches;
    // A width equal to the upper limit and a height equal to the lower one are both refused.
    select_segments(candidates, 0.1, 0.25, 10, patches);
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[1].x, 0.5f);
}

TEST(Sort, GridWithFilledCells)
{
    // Starting at -1 shows that a call that finds no grid leaves the row count as it was.
    int rows = -1, columns = -1;
    float mean_width = 0, mean_height = 0;
    EXPECT_TRUE(sort({{0.1f, 0.1f, 0.1f, 0.1f, 0.01f}}, rows, columns, mean_width, mean_height).empty());
    EXPECT_TRUE(sort({{0.1f, 0.1f, 0.1f, 0.1f, 0.01f}, {0.5f, 0.1f, 0.1f, 0.1f, 0.01f}}, rows, columns, mean_width,
                     mean_height)
                    .empty());  // one top edge for all
    EXPECT_EQ(rows, -1);

    // A 2 x 3 grid with its middle top cell missing.
    const std::vector<selection> patches = {{0.1f, 0.1f, 0.2f, 0.2f, 0.01f}, {0.7f, 0.1f, 0.2f, 0.2f, 0.01f},
                                            {0.1f, 0.4f, 0.2f, 0.2f, 0.01f}, {0.4f, 0.4f, 0.2f, 0.2f, 0.01f},
                                            {0.7f, 0.4f, 0.2f, 0.2f, 0.01f}};
    const std::vector<selection> grid = sort(patches, rows, columns, mean_width, mean_height);
    ASSERT_EQ(rows, 2);
    ASSERT_EQ(columns, 3);
    ASSERT_EQ(grid.size(), 6u);
    EXPECT_FLOAT_EQ(grid[1].x, 0.4f);
    EXPECT_FLOAT_EQ(grid[1].y, 0.1f);
    // A count of -1 marks a cell without an outline of its own. Its place comes from the others: x
    // from the column at 0.4, y from the row at 0.1.
    EXPECT_EQ(grid[1].count, -1.0f);
    EXPECT_EQ(grid[5].x, 0.7f);
    EXPECT_EQ(grid[5].count, 0.01f);
}

// Grey patch values whose lightness rises with the given level.
std::vector<double> levels(const std::vector<int>& lightness_order)
{
    std::vector<double> values;
    // Three equal channels per patch: levels({1, 2}) gives 1000, 1000, 1000, 2000, 2000, 2000.
    for (const int level : lightness_order)
        values.insert(values.end(), 3, 1000.0 * level);
    return values;
}

// The row that holds the lightest and darkest patches tells top from bottom, and the order of the
// two tells left from right. NORMAL has both in the bottom row, darkest on the left. The last case
// puts them in the middle column, which fits none of the four arrangements.
TEST(Orientation, FromTheLightestAndDarkestPatches)
{
    // 2 rows of 3: darkest (level 1) and lightest (level 9) in each arrangement.
    const std::pair<std::vector<int>, orientation> cases[] = {
        {{5, 5, 5, 1, 5, 9}, orientation::NORMAL},
        {{5, 5, 5, 9, 5, 1}, orientation::MIRRORED},
        {{1, 5, 9, 5, 5, 5}, orientation::FLIPPED_VERTICALLY},
        {{9, 5, 1, 5, 5, 5}, orientation::ROTATED_180},
        {{5, 1, 5, 5, 9, 5}, orientation::UNKNOWN},
    };
    for (const auto& [order, expected] : cases) {
        // Starts as NORMAL so that an expected UNKNOWN must have been written by the call.
        orientation found = orientation::NORMAL;
        get_orientation(levels(order), 2, 3, found);
        EXPECT_EQ(found, expected) << fmt::format("{}", expected);
    }
    orientation found = orientation::NORMAL;
    get_orientation(levels({5, 5, 5, 1, 5, 9}), 3, 3, found);
    EXPECT_EQ(found, orientation::UNKNOWN);  // not rows x columns patches
}

// The photographed lists show what has to be undone: rotation reverses the whole list, mirroring
// reverses each row of three, and a vertical flip swaps the two rows. UNKNOWN leaves the values
// alone.
TEST(Rearrange, BringsEachArrangementIntoReadingOrder)
{
    const std::vector<double> upright = levels({1, 2, 3, 4, 5, 6});
    const std::pair<orientation, std::vector<int>> cases[] = {
        {orientation::NORMAL, {1, 2, 3, 4, 5, 6}},
        {orientation::UNKNOWN, {1, 2, 3, 4, 5, 6}},
        {orientation::ROTATED_180, {6, 5, 4, 3, 2, 1}},
        {orientation::MIRRORED, {3, 2, 1, 6, 5, 4}},
        {orientation::FLIPPED_VERTICALLY, {4, 5, 6, 1, 2, 3}},
    };
    for (const auto& [arrangement, photographed] : cases) {
        std::vector<double> values = levels(photographed);
        rearrange(arrangement, 2, 3, values);
        EXPECT_EQ(values, upright) << fmt::format("{}", arrangement);
    }
    std::vector<double> values = levels({1, 2, 3});
    // Patches count from 0, so index 3 is one past the last of three. Were the end exclusive, this
    // call would swap patches 1 and 2 and change the list.
    reverse_rgb(1, 3, values);  // past the end: nothing
    reverse_rgb(2, 2, values);
    EXPECT_EQ(values, levels({1, 2, 3}));
}

// The generated target negatives, measured once for all tests.
class GeneratedTargets : public ::testing::Test {
protected:
    struct measurement {
        std::vector<double> values;
        std::vector<selection> cells;
        int rows = 0, columns = 0;
        orientation found = orientation::UNKNOWN;
    };

    // Writes and measures a new negative on each call; nothing is kept between tests. The folder
    // is local to the call, so callers work from the returned numbers and not from the file.
    static measurement measure(const fixtures::negative_parameters& parameters, fixtures::scene_kind scene)
    {
        const testing_support::temporary_directory folder;
        fixtures::make_negative(scene, parameters, folder / "negative.dng");
        measurement result;
        measure_patches((folder / "negative.dng").string(), result.values, result.cells, result.rows, result.columns,
                        patch_detection_parameters{});
        get_orientation(result.values, result.rows, result.columns, result.found);
        return result;
    }
};

TEST_F(GeneratedTargets, EveryOrientationIsFoundAndRearranged)
{
    for (const double noise : {0.0, 1.0}) {
        fixtures::negative_parameters parameters = testing_support::small_negative();
        parameters.noise = noise;
        const measurement upright = measure(parameters, fixtures::scene_kind::COLOR_TARGET);
        ASSERT_EQ(upright.rows, 4);
        ASSERT_EQ(upright.columns, 6);
        EXPECT_EQ(std::count_if(upright.cells.begin(), upright.cells.end(), [](auto& c) { return c.count > 0; }), 24);
        EXPECT_EQ(upright.found, orientation::NORMAL);

        const std::pair<fixtures::target_orientation, orientation> turns[] = {
            {fixtures::target_orientation::FLIPPED_VERTICALLY, orientation::FLIPPED_VERTICALLY},
            {fixtures::target_orientation::MIRRORED, orientation::MIRRORED},
            {fixtures::target_orientation::ROTATED_180, orientation::ROTATED_180}};
        for (const auto& [turn, expected] : turns) {
            parameters.orientation = turn;
            measurement turned = measure(parameters, fixtures::scene_kind::COLOR_TARGET);
            ASSERT_EQ(turned.found, expected) << "noise " << noise;
            // Works in place, which is why the measurement is not const. From here on, index i
            // must name the same patch and channel in both lists.
            rearrange(turned.found, turned.rows, turned.columns, turned.values);
            // The mode of a noisy patch moves by about the noise.
            const double relative = noise > 0 ? 0.05 : 0.005;
            // 24 patches of 3 channels make 72 values. An upright value of 10000 may differ by
            // 0.005 * 10000 + 4 = 54 without noise and by 504 with it; the constant 4 leaves low
            // values some room.
            for (std::size_t i = 0; i < 72; ++i)
                EXPECT_NEAR(turned.values[i], upright.values[i], relative * upright.values[i] + 4)
                    << fmt::format("{} patch {}", expected, i / 3 + 1);
        }
    }
}

TEST_F(GeneratedTargets, ATurnedTargetIsStraightenedAndMeasuredAsUpright)
{
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.noise = 1.0;
    parameters.target_scale = 0.82;  // turned by 20 degrees it still fits the frame
    // Taken before tilt and turn are set, at the same noise and scale, so those two are what
    // differs in the loop.
    const measurement upright = measure(parameters, fixtures::scene_kind::COLOR_TARGET);
    ASSERT_EQ(upright.found, orientation::NORMAL);
    const std::pair<double, fixtures::target_orientation> cases[] = {
        {8.0, fixtures::target_orientation::UPRIGHT},
        {15.0, fixtures::target_orientation::UPRIGHT},
        {20.0, fixtures::target_orientation::UPRIGHT},
        {-12.0, fixtures::target_orientation::ROTATED_180},
        {3.0, fixtures::target_orientation::MIRRORED},
    };
    for (const auto& [tilt, turn] : cases) {
        SCOPED_TRACE(fmt::format("tilted {} degrees, {}", tilt, int(turn)));
        parameters.target_tilt = tilt;
        parameters.orientation = turn;
        measurement tilted = measure(parameters, fixtures::scene_kind::COLOR_TARGET);
        ASSERT_EQ(tilted.rows, 4);
        ASSERT_EQ(tilted.columns, 6);
        // Turned 20 degrees, its patches are barely a tenth of the frame's width, the
        // smallest outline taken: a few are placed by the grid of the others.
        EXPECT_GE(std::count_if(tilted.cells.begin(), tilted.cells.end(), [](auto& c) { return c.count > 0; }),
                  tilt < 20.0 ? 24 : 20);
        // Which arrangement was found is not compared; a wrong one would put values in the wrong
        // places and fail the check below. UNKNOWN has to stop the test, since rearrange would
        // leave the values as photographed.
        ASSERT_NE(tilted.found, orientation::UNKNOWN);
        rearrange(tilted.found, tilted.rows, tilted.columns, tilted.values);
        for (std::size_t i = 0; i < 72; ++i)
            EXPECT_NEAR(tilted.values[i], upright.values[i], 0.05 * upright.values[i] + 4) << "patch " << i / 3 + 1;
    }
}

TEST_F(GeneratedTargets, APatchAsDarkAsTheCardIsFilledIn)
{
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.dark_patch_like_card = true;
    const measurement target = measure(parameters, fixtures::scene_kind::COLOR_TARGET);
    ASSERT_EQ(target.cells.size(), 24u);
    EXPECT_EQ(target.cells[23].count, -1.0f);
    EXPECT_EQ(std::count_if(target.cells.begin(), target.cells.end(), [](auto& c) { return c.count > 0; }), 23);
    // Values that do not make up rows x columns patches would give UNKNOWN, so this also shows
    // that the filled-in cell was given values.
    EXPECT_EQ(target.found, orientation::NORMAL);
}

TEST_F(GeneratedTargets, NoTargetNoFit)
{
    fixtures::negative_parameters half = testing_support::small_negative();
    half.target_shift = 0.5;
    const std::pair<const char*, measurement> cases[] = {
        {"picture", measure(testing_support::small_negative(), fixtures::scene_kind::PICTURE)},
        {"blank frame", measure(testing_support::small_negative(), fixtures::scene_kind::CLEAR_FRAME)},
        {"half a target", measure(half, fixtures::scene_kind::COLOR_TARGET)},
    };
    for (const auto& [name, result] : cases) {
        EXPECT_EQ(result.found, orientation::UNKNOWN) << name;
        // Some smaller or larger grid may still turn up, so the cell count need not be 0, just not
        // the 24 of a whole target.
        EXPECT_NE(result.rows * result.columns, 24) << name;
    }
}

// Nothing here catches an exception, so one thrown by measure_patches for any of these samples
// fails the test.
TEST(RealSamples, NoTargetIsFoundQuietly)
{
    for (const char* sample : {"canon_eos_d30.crw", "canon_powershot_s30.crw", "kodak_dc50.kdc",
                               "canon_eos_6d_lossy.dng"}) {
        std::vector<double> values;
        std::vector<selection> cells;
        int rows = 0, columns = 0;
        measure_patches((testing_support::RAW_SAMPLES / sample).string(), values, cells, rows, columns,
                        patch_detection_parameters{});
        orientation found = orientation::NORMAL;
        get_orientation(values, rows, columns, found);
        EXPECT_EQ(found, orientation::UNKNOWN) << sample;
    }
}

}  // namespace
}  // namespace lumaret
