#include "core/raw/preview.hpp"

#include <gtest/gtest.h>

#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fixtures = lumaret::fixtures;

struct preview_case {
    const char* name;
    int sensor_width, sensor_height;
    fixtures::preview_kind kind;
    int preview_width, preview_height;
    bool found;
    int width, height;  // of the resulting thumbnail
    crop_region region;
};

const preview_case CASES[] = {
    {"same shape", 600, 400, fixtures::preview_kind::JPEG, 150, 100, true, 150, 100, {}},
    // 1.5 against 1.333: padded to 4 x trunc(1.5 x 108 / 4) = 160 wide, 8 grey columns each side.
    {"narrower", 600, 400, fixtures::preview_kind::JPEG, 144, 108, true, 160, 106, {8.0f / 160, 0, 152.0f / 160, 1}},
    // 1.5 against 1.52: within the threshold, kept as it is.
    {"nearly the same", 600, 400, fixtures::preview_kind::JPEG, 152, 100, true, 152, 100, {}},
    // 16:9 on 3:2: grey bands above and below, the region spans the full width.
    {"wider", 600, 400, fixtures::preview_kind::JPEG, 160, 90, true, 160, 106, {0, 8.0f / 106, 1, 98.0f / 106}},
    // Bitmap rows are padded to a multiple of 4 pixels with black.
    {"bitmap", 644, 432, fixtures::preview_kind::BITMAP, 161, 108, true, 164, 108, {}},
    {"bitmap multiple of four", 600, 400, fixtures::preview_kind::BITMAP, 96, 64, true, 96, 64, {}},
    // None embedded: the negative rendered from the RAW file at half size.
    {"no preview", 600, 400, fixtures::preview_kind::NONE, 0, 0, true, 300, 200, {}},
};

TEST(Preview, EmbeddedPreviewsOfGeneratedFiles)
{
    const testing_support::temporary_directory folder;
    for (const preview_case& item : CASES) {
        SCOPED_TRACE(item.name);
        fixtures::negative_parameters parameters = testing_support::small_negative();
        parameters.width = item.sensor_width;
        parameters.height = item.sensor_height;
        parameters.preview = item.kind;
        parameters.preview_width = item.preview_width;
        parameters.preview_height = item.preview_height;
        const std::string path = (folder / "negative.dng").string();
        fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, path);

        thumbnail picture;
        crop_region region{0.1f, 0.1f, 0.2f, 0.2f, false};
        ASSERT_EQ(preview(path, picture, region), item.found);
        if (!item.found)
            continue;
        EXPECT_EQ(picture.width, item.width);
        EXPECT_EQ(picture.height, item.height);
        EXPECT_EQ(picture.data.length, item.width * item.height * 3);
        EXPECT_FLOAT_EQ(region.x0, item.region.x0);
        EXPECT_FLOAT_EQ(region.y0, item.region.y0);
        EXPECT_FLOAT_EQ(region.x1, item.region.x1);
        EXPECT_FLOAT_EQ(region.y1, item.region.y1);
    }
}

TEST(Preview, BandsAreMidGreyAndPaddingBlack)
{
    const testing_support::temporary_directory folder;
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.width = 644;
    parameters.height = 432;
    parameters.preview = fixtures::preview_kind::BITMAP;
    parameters.preview_width = 161;
    parameters.preview_height = 108;
    fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "bitmap.dng");
    thumbnail picture;
    crop_region region;
    ASSERT_TRUE(preview((folder / "bitmap.dng").string(), picture, region));
    for (int x = 161; x < 164; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(picture.data[(50 * 164 + x) * 3 + c], 0);

    parameters.preview = fixtures::preview_kind::JPEG;
    parameters.width = 600;
    parameters.height = 400;
    parameters.preview_width = 160;
    parameters.preview_height = 90;
    fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "wide.dng");
    ASSERT_TRUE(preview((folder / "wide.dng").string(), picture, region));
    for (const int row : {0, 7, 98, 105})
        for (const int x : {0, 80, 159})
            EXPECT_EQ(picture.data[(row * 160 + x) * 3 + 1], 127) << row << "," << x;
}

TEST(Thumbnail, TextForm)
{
    thumbnail picture;
    EXPECT_EQ(fmt::format("{}", picture), "(index: -1; width: 0; height: 0; colors: 0)");
}

// Without an embedded preview the negative is rendered from the RAW file: the bare
// film comes out white, the picture darker, so that the film base can be measured
// and neutrals picked on it.
TEST(Preview, AFileWithoutOneShowsItsNegativeRenderedFromTheRawFile)
{
    const testing_support::temporary_directory folder;
    fixtures::negative_parameters parameters = testing_support::scanned_frame();
    parameters.preview = fixtures::preview_kind::NONE;
    const std::string path = (folder / "scanner.dng").string();
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, path);
    thumbnail picture;
    crop_region region;
    ASSERT_TRUE(preview(path, picture, region));
    const auto at = [&](float x, float y) {
        const unsigned char* pixel = picture.data.data + 3 * (std::size_t(y * float(picture.height)) *
                                                                  std::size_t(picture.width) +
                                                              std::size_t(x * float(picture.width)));
        return std::array<int, 3>{pixel[0], pixel[1], pixel[2]};
    };
    // The rebate above the picture, and the picture's middle.
    for (const int channel : at(0.5f, 0.1f))
        EXPECT_GT(channel, 235);
    const std::array<int, 3> middle = at(0.5f, 0.5f);
    EXPECT_LT(middle[0] + middle[1] + middle[2], 3 * 235);

    testing_support::write_file(folder / "notes.dng", "no RAW file");
    EXPECT_FALSE(preview((folder / "notes.dng").string(), picture, region));
}

}  // namespace
}  // namespace lumaret
