#include "core/calibration/film_base.hpp"

#include <gtest/gtest.h>

#include "core/calibration/histogram.hpp"
#include "core/calibration/labelling.hpp"
#include "tests/support/error_message.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"
#include "tools/fixtures/dng_writer.hpp"

namespace lumaret {
namespace {

using mono::monochrome_base;

monochrome_base<unsigned char> grey_image(int width, int height, unsigned char level)
{
    monochrome_base<unsigned char> image(width, height);
    for (int y = 0; y < height; ++y)
        std::fill(image.row(y), image.row(y) + width, level);
    return image;
}

TEST(Histogram, MiddleLevelOfTheFullestBinAndTies)
{
    internal::image_base<unsigned short> image(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            unsigned short* pixel = image.row(y) + 3 * x;
            pixel[0] = x < 2 ? 100 : 200;  // two bins of four samples each: the lower wins
            pixel[1] = 3000;
            pixel[2] = static_cast<unsigned short>(65535 - x % 2);
        }
    histogram counts(4, 2, 3);
    EXPECT_EQ(counts.bins(), 21846);
    unsigned short colour[3];
    counts.dominant_color(image.data, image.step, {4, 2}, colour, 3);
    EXPECT_EQ(colour[0], 100);   // bin of 99..101
    EXPECT_EQ(colour[1], 3001);  // 3000 lies in the bin 2999.9..3002.9
    EXPECT_EQ(colour[2], 65534);  // the last bin starts at 65533.0
    EXPECT_EQ(testing_support::error_message([&] { counts.dominant_color(image.data, image.step, {4, 2}, colour, 2); }),
              "Destination array color should contain 3 elements");
}

TEST(Dominant, MostFrequentLevelInARange)
{
    monochrome_base<unsigned char> image = grey_image(10, 10, 100);
    EXPECT_EQ(dominant(image, 15, 255), 100);
    EXPECT_EQ(dominant(image, 101, 255), 255);  // nothing from 101 up
    EXPECT_EQ(dominant(image, 200, 100), 255);  // hi below lo
    for (int x = 0; x < 5; ++x)
        image.row(0)[x] = 40;
    for (int x = 5; x < 10; ++x)
        image.row(1)[x] = 30;
    EXPECT_EQ(dominant(image, 15, 60), 30);  // five each: the lower level wins
}

TEST(Label, UniformImageIsOneRegion)
{
    monochrome_base<unsigned char> image = grey_image(8, 4, 100);
    std::vector<selection> regions;
    EXPECT_EQ(label(image, {0, 0}, {8, 4}, regions), 0);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].x, 0.0f);
    EXPECT_EQ(regions[0].w, 1.0f);
    EXPECT_EQ(regions[0].h, 1.0f);
    EXPECT_EQ(regions[0].count, 1.0f);
}

TEST(Label, EqualRegionsGoToTheOneThatIsCompleteFirst)
{
    // Two 2 x 2 squares; the right one's last pixel comes first in raster order.
    monochrome_base<unsigned char> image = grey_image(10, 6, 0);
    for (const auto& [x, y] : {std::pair{1, 2}, {2, 2}, {1, 3}, {2, 3}, {6, 1}, {7, 1}, {6, 2}, {7, 2}})
        image.row(y)[x] = 1;
    std::vector<selection> regions;
    const int largest = label(image, {0, 0}, {10, 6}, regions);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_FLOAT_EQ(regions[0].count, 52.0f / 60.0f);  // the background comes first
    EXPECT_FLOAT_EQ(regions[std::size_t(largest)].x, 0.6f);
    EXPECT_FLOAT_EQ(regions[std::size_t(largest)].y, 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(regions[std::size_t(largest)].w, 0.2f);
}

TEST(SegmentBase, BandNearTheTopDoesNotWrap)
{
    // Level 252 over most of the image; a 2-level border stays out of the band 247..255.
    monochrome_base<unsigned char> image = grey_image(40, 30, 2);
    for (int y = 5; y < 25; ++y)
        std::fill(image.row(y) + 5, image.row(y) + 35, 252);
    selection region;
    segment_base(image, 15, 5, region);
    EXPECT_FLOAT_EQ(region.x, 5.0f / 40.0f);
    EXPECT_FLOAT_EQ(region.y, 5.0f / 30.0f);
    EXPECT_FLOAT_EQ(region.w, 30.0f / 40.0f);
    EXPECT_FLOAT_EQ(region.h, 20.0f / 30.0f);
}

TEST(MeasureFilmBase, FindsTheClearAreaOfAGeneratedFrame)
{
    const testing_support::temporary_directory folder;
    for (const double noise : {0.0, 1.0}) {
        fixtures::negative_parameters parameters = testing_support::small_negative();
        parameters.noise = noise;
        const fixtures::negative_facts facts =
            fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "clear.dng");
        std::vector<double> film_base;
        selection region;
        internal::image_base<unsigned short> image;
        measure_film_base((folder / "clear.dng").string(), film_base, region, image, patch_detection_parameters{});
        // The holder covers 6% of the frame on every side.
        EXPECT_GE(region.x, 0.059f);
        EXPECT_GE(region.y, 0.059f);
        EXPECT_LE(region.x + region.w, 0.941f);
        EXPECT_LE(region.y + region.h, 0.941f);
        EXPECT_GT(region.w * region.h, 0.5f);
        EXPECT_EQ(image.width, 800);
        ASSERT_EQ(film_base.size(), 3u);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(film_base[c], facts.decoded_base_value[c], 0.01 * facts.decoded_base_value[c])
                << "noise " << noise << " channel " << c;
    }
}

// A frame photographed with the light off decodes to almost nothing: measured as film
// base it would give densities near 4.8 and a set that makes every picture flat.
TEST(MeasureFilmBase, RefusesAFrameTooDarkToBeFilmBase)
{
    const testing_support::temporary_directory folder;
    fixtures::dng_contents dark;
    dark.width = 640;
    dark.height = 400;
    for (int y = 0; y < dark.height; ++y)
        for (int x = 0; x < dark.width; ++x)
            dark.mosaic.push_back(std::uint16_t(4 + (x / 8 + y / 8) % 3));
    const std::string path = (folder / "dark.dng").string();
    fixtures::write_dng(path, dark);
    std::vector<double> film_base;
    selection region;
    const std::string message =
        testing_support::error_message([&] { measure_film_base(path, film_base, region, {}); });
    EXPECT_EQ(message.rfind("The clear frame \"" + path + "\" is too dark to be film base: densities ", 0), 0u)
        << message;
}

// A colour target or a picture given as the clear frame would make a set whose
// positives come out near white or dark: neither is bare film.
TEST(MeasureFilmBase, RefusesAPictureOrATargetAsTheClearFrame)
{
    const testing_support::temporary_directory folder;
    for (const fixtures::scene_kind scene : {fixtures::scene_kind::COLOR_TARGET, fixtures::scene_kind::PICTURE}) {
        // The frame itself, without the rebate's bare film around it that would be measured.
        fixtures::negative_parameters parameters = testing_support::small_negative();
        parameters.noise = 1.0;
        const std::string path = (folder / "not-clear.dng").string();
        fixtures::make_negative(scene, parameters, path);
        std::vector<double> film_base;
        selection region;
        const std::string message =
            testing_support::error_message([&] { measure_film_base(path, film_base, region, {}); });
        EXPECT_EQ(message.rfind("The clear frame \"" + path + "\" is not bare film: ", 0), 0u) << message;
    }
}

}  // namespace
}  // namespace lumaret
