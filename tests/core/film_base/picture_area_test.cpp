// The picture found on a frame as a camera scans it, to the pixel and turned as the
// strip lies, whatever its content meets the rebate with; and set upright.
#include "core/film_base/picture_area.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "core/film_base/base_search.hpp"
#include "core/film_base/straightened_picture.hpp"
#include "core/raw/frame_decoder.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fixtures = lumaret::fixtures;
using lumaret::tools::target_colours;

TEST(PictureEdges, EachSideWithinAPixelAndTheTurnWhateverThePictureShowsAtItsEdge)
{
    const testing_support::temporary_directory folder;
    struct scan {
        fixtures::scene_kind scene;
        target_colours colours;
        double tilt;  // degrees clockwise
        bool may_be_unsure = false;
    };
    const scan cases[] = {
        {fixtures::scene_kind::PICTURE, target_colours::chart, 0.0},
        {fixtures::scene_kind::COLOR_TARGET, target_colours::high_key, 0.0},  // a dense edge
        // A thin edge, near the base: unsure rather than wrong.
        {fixtures::scene_kind::COLOR_TARGET, target_colours::low_key, 0.0, true},
        {fixtures::scene_kind::COLOR_TARGET, target_colours::sunset, 0.0},
        {fixtures::scene_kind::PICTURE, target_colours::chart, 4.0},
        {fixtures::scene_kind::COLOR_TARGET, target_colours::sunset, -7.5},
    };
    for (const scan& c : cases) {
        SCOPED_TRACE(fmt::format("scene {}, colours {}, tilt {}", int(c.scene), int(c.colours), c.tilt));
        fixtures::negative_parameters parameters = testing_support::scanned_frame();
        parameters.noise = 1.0;
        parameters.colours = c.colours;
        parameters.strip_tilt = c.tilt;
        const std::filesystem::path file = folder / "frame.dng";
        fixtures::make_negative(c.scene, parameters, file);
        camera_frame frame;
        std::string failure;
        ASSERT_TRUE(decode_frame(file.string(), false, frame, failure)) << failure;
        const base_estimate base = find_film_base(frame);
        ASSERT_TRUE(base.found);
        const picture_sides sides = picture_edges(frame, base.density, find_picture(frame, base.density));
        if (sides.confidence < SURE_SIDES) {
            EXPECT_TRUE(c.may_be_unsure);
            continue;
        }
        // The generator turns the strip about the photograph's centre, where the picture's centre lies.
        const double width = frame.pixels.width, height = frame.pixels.height;
        const auto& truth = fixtures::PICTURE_RECTANGLE;
        const turned_rectangle& found = sides.rectangle;
        EXPECT_NEAR(found.angle, c.tilt, 0.1);
        EXPECT_NEAR(found.centre_x, width / 2.0, 1.0);
        EXPECT_NEAR(found.centre_y, height / 2.0, 1.0);
        EXPECT_NEAR(found.width, (truth[2] - truth[0]) * width, 1.0);
        EXPECT_NEAR(found.height, (truth[3] - truth[1]) * height, 1.0);
        // Set upright, its outermost pixels are picture: none as thin as the bare film around it.
        const camera_frame upright = straightened_picture(frame, found, 1.0);
        EXPECT_NEAR(upright.pixels.width, found.width - 2.0, 1.0);
        EXPECT_NEAR(upright.pixels.height, found.height - 2.0, 1.0);
        int outermost = 0, bare = 0;
        for (int y = 0; y < upright.pixels.height; ++y)
            for (int x = 0; x < upright.pixels.width; ++x) {
                if (x > 0 && y > 0 && x + 1 < upright.pixels.width && y + 1 < upright.pixels.height)
                    continue;
                const unsigned short* pixel = upright.pixels.row(y) + 3 * x;
                bool thin = true;
                for (std::size_t channel = 0; channel < 3; ++channel)
                    thin = thin && pixel[channel] > 0.9 * 65535.0 * std::pow(10.0, -base.density[channel]);
                ++outermost;
                bare += thin ? 1 : 0;
            }
        EXPECT_LT(bare, outermost / 50);
        // A region picked a quarter of the picture's width right of its centre, along the
        // turned picture, lies there on the upright one.
        const double turn = found.angle * std::numbers::pi / 180.0;
        const double x = (found.centre_x + std::cos(turn) * found.width / 4.0) / width;
        const double y = (found.centre_y + std::sin(turn) * found.width / 4.0) / height;
        const crop_region picked = on_upright_picture(
            {float(x - 0.005), float(y - 0.005), float(x + 0.005), float(y + 0.005), false}, frame, found, upright);
        EXPECT_NEAR((picked.x0 + picked.x1) / 2.0, 0.75, 0.005);
        EXPECT_NEAR((picked.y0 + picked.y1) / 2.0, 0.5, 0.005);
        if (c.tilt == 0.0) {
            EXPECT_EQ(square_bounds(found, frame.pixels.width, frame.pixels.height),
                      (image_region{int(std::lround(truth[1] * height)), int(std::lround(truth[0] * width)),
                                    int(std::lround(truth[2] * width)), int(std::lround(truth[3] * height))}));
        }
    }

    // Nothing around the picture: the whole frame, not sure of any side.
    fixtures::negative_parameters parameters = testing_support::small_negative();
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, folder / "whole.dng");
    camera_frame frame;
    std::string failure;
    ASSERT_TRUE(decode_frame((folder / "whole.dng").string(), false, frame, failure)) << failure;
    const picture_area area = find_picture(frame, {0.2f, 0.5f, 0.8f});
    EXPECT_FALSE(area.framed);
    EXPECT_EQ(area.bounds, (image_region{0, 0, frame.pixels.width, frame.pixels.height}));
    EXPECT_EQ(picture_edges(frame, {0.2f, 0.5f, 0.8f}, area).confidence, 0.0f);
}

// A picture whose top is as thin as the base nearly all along (a night sky, a few
// lights at its edge, the sky's lower boundary ragged): unsure alone, and placed from
// the bottom by the picture's size when that is known (the roll's).
TEST(PictureEdges, ASideTooThinToSeeIsPlacedByThePicturesKnownSize)
{
    const density_triple base{0.3f, 0.6f, 0.9f};
    const auto value = [&](std::size_t channel, float above) {
        return static_cast<unsigned short>(65535.0f * std::pow(10.0f, -(base[channel] + above)));
    };
    camera_frame frame;
    frame.pixels = internal::image_base<unsigned short>(800, 533);
    const image_region picture{100, 60, 740, 460};
    for (int y = 0; y < frame.pixels.height; ++y)
        for (int x = 0; x < frame.pixels.width; ++x) {
            const bool inside = x >= picture.left && x < picture.right && y >= picture.top && y < picture.bottom;
            const bool light = (x / 8) % 10 == 0;
            const bool sky = y < picture.top + 20 + (x * 37) % 60 && !light;
            for (std::size_t channel = 0; channel < 3; ++channel)
                frame.pixels.row(y)[3 * x + channel] = value(channel, inside && !sky ? 0.6f : 0.0f);
        }
    const picture_area area = find_picture(frame, base);
    ASSERT_TRUE(area.framed);
    EXPECT_LT(picture_edges(frame, base, area).confidence, SURE_SIDES);
    const picture_sides placed = picture_edges(frame, base, area, std::array<double, 2>{680.0, 360.0});
    EXPECT_GE(placed.confidence, SURE_SIDES);
    EXPECT_EQ(placed.steadied, 1);
    EXPECT_EQ(square_bounds(placed.rectangle, 800, 533), picture);
}

}  // namespace
}  // namespace lumaret
