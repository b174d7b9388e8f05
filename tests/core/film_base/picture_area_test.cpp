// The picture found on a frame as a camera scans it, to the pixel, whatever its
// content meets the rebate with.
#include "core/film_base/picture_area.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "core/film_base/base_search.hpp"
#include "core/raw/frame_decoder.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fixtures = lumaret::fixtures;
using lumaret::tools::target_colours;

TEST(PictureEdges, EachSideWithinAPixelWhateverThePictureShowsAtItsEdge)
{
    const testing_support::temporary_directory folder;
    const std::pair<fixtures::scene_kind, target_colours> cases[] = {
        {fixtures::scene_kind::PICTURE, target_colours::chart},
        {fixtures::scene_kind::COLOR_TARGET, target_colours::high_key},  // a dense edge
        {fixtures::scene_kind::COLOR_TARGET, target_colours::low_key},   // a thin edge, near the base
        {fixtures::scene_kind::COLOR_TARGET, target_colours::sunset},
    };
    for (const auto& [scene, colours] : cases) {
        SCOPED_TRACE(fmt::format("scene {}, colours {}", int(scene), int(colours)));
        fixtures::negative_parameters parameters = testing_support::scanned_frame();
        parameters.noise = 1.0;
        parameters.colours = colours;
        const std::filesystem::path file = folder / "frame.dng";
        fixtures::make_negative(scene, parameters, file);
        camera_frame frame;
        std::string failure;
        ASSERT_TRUE(decode_frame(file.string(), false, frame, failure)) << failure;
        const base_estimate base = find_film_base(frame);
        ASSERT_TRUE(base.found);
        const picture_area area = picture_edges(frame, base.density, find_picture(frame, base.density));
        ASSERT_TRUE(area.framed);
        const double width = frame.pixels.width, height = frame.pixels.height;
        const auto& truth = fixtures::PICTURE_RECTANGLE;
        EXPECT_NEAR(area.bounds.left, truth[0] * width, 1.0);
        EXPECT_NEAR(area.bounds.top, truth[1] * height, 1.0);
        EXPECT_NEAR(area.bounds.right, truth[2] * width, 1.0);
        EXPECT_NEAR(area.bounds.bottom, truth[3] * height, 1.0);
    }

    // Nothing around the picture: the whole frame, not framed.
    fixtures::negative_parameters parameters = testing_support::small_negative();
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, folder / "whole.dng");
    camera_frame frame;
    std::string failure;
    ASSERT_TRUE(decode_frame((folder / "whole.dng").string(), false, frame, failure)) << failure;
    const picture_area whole = picture_edges(frame, {0.2f, 0.5f, 0.8f}, find_picture(frame, {0.2f, 0.5f, 0.8f}));
    EXPECT_FALSE(whole.framed);
    EXPECT_EQ(whole.bounds, (image_region{0, 0, frame.pixels.width, frame.pixels.height}));
}

}  // namespace
}  // namespace lumaret
