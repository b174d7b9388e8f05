/*
 * Pins down how a pixel region is resolved against an image of 3000 x 2000, which error is
 * reported first when several apply, and how a relative crop region is written as text.
 */
#include "core/image/region.hpp"

#include <gtest/gtest.h>

#include "tests/support/error_message.hpp"

namespace lumaret {
namespace {

TEST(Region, UpdateResolvesFarEdges)
{
    // A far edge of zero or less counts back from the image's far edge: 0 becomes 3000 and -10
    // becomes 2990 in width.
    const std::pair<image_region, image_region> cases[] = {
        {{0, 0, 0, 0}, {0, 0, 3000, 2000}},
        {{10, 10, -10, -10}, {10, 10, 2990, 1990}},
        {{5, 6, 3000, 2000}, {5, 6, 3000, 2000}},
    };
    for (auto [region, expected] : cases) {
        internal::update(region, 3000, 2000);
        EXPECT_EQ(region, expected);
    }
}

TEST(Region, UpdateChecksInOrder)
{
    // The fields run top, left, right, bottom. Far edges are resolved before they are compared: in
    // the third case bottom 0 becomes 2000, which top 2000 does not stay below.
    const std::pair<image_region, std::string> cases[] = {
        {{-1, -1, 0, 0}, "region top coordinate cannot be negative"},
        {{0, -1, 0, 0}, "region left coordinate cannot be negative"},
        {{2000, 0, 0, 0}, "region top coordinate must be smaller than region bottom"},
        {{0, 5, 5, 10}, "region left coordinate must be smaller than region right (left 5, right 5)"},
        {{0, 0, 3001, 2001}, "region bottom coordinate 2001 cannot exceed image height 2000"},
        {{0, 0, 3001, 0}, "region right coordinate cannot exceed image width"},
    };
    for (auto [region, message] : cases)
        EXPECT_EQ(testing_support::error_message([&] { internal::update(region, 3000, 2000); }), message);
}

TEST(Region, CropTextForm)
{
    EXPECT_EQ(fmt::format("{}", crop_region{}), "(x0: 0; y0: 0; x1: 1; y1: 1; excluded: false)");
    EXPECT_EQ(fmt::format("{}", crop_region{0.25f, 0.5f, 0.75f, 1.0f, true}),
              "(x0: 0.25; y0: 0.5; x1: 0.75; y1: 1; excluded: true)");
}

}  // namespace
}  // namespace lumaret
