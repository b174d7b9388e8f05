/*
 * Checks the path from a RAW file to pixels: opening, unpacking, developing at half size, and the
 * reduced lightness and grey images made from the result. Most tests write a generated negative
 * into a temporary folder, decode it and compare it with values known from its making. The others
 * pin down what is refused: blank frames, calls out of order, too little width and filter layouts
 * other than RGBG. The steps on a processor depend on each other, so the tests keep the order
 * open, unpack, develop, read.
 */
#include "core/raw/processor.hpp"

#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/image/image_operations.hpp"
#include "core/raw/frame_decoder.hpp"
#include "core/raw/raw_errors.hpp"
#include "tests/support/error_message.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

using testing_support::error_message;
namespace fixtures = lumaret::fixtures;

// Opens, unpacks and processes a file as the conversion does.
std::unique_ptr<processor> decode(const std::string& path)
{
    auto raw = std::make_unique<processor>();
    // A failed open is turned into an exception here, so that a test using this helper stops with
    // the reading error instead of going on with an unopened file.
    if (const int code = raw->open(path); code != 0)
        throw std::runtime_error(internal::reading_error(path, code));
    internal::unpack_for_conversion(*raw, path);
    // The clip levels are asked for once the file is unpacked and are handed to the developing
    // step, so these two calls cannot change places.
    internal::develop_for_conversion(*raw, path, raw->clip_levels());
    return raw;
}

TEST(ErrorDescription, KnownAndUnknownCodes)
{
    // rfind with position 0 finds the text only at the very start, so this compares the beginning
    // of a longer message and leaves its end open.
    EXPECT_EQ(error_description.at(-2).rfind("it is no RAW file LibRaw can read: camera RAW files (NEF, CR2,", 0), 0u);
    EXPECT_EQ(error_description.at(-100013), "memory pool overflow");
    // An unknown code throws instead of giving an empty text; the expected words are those of the
    // standard library's own out_of_range exception.
    EXPECT_EQ(error_message([] { (void)error_description.at(-42); }), "map::at");
}

TEST(Processor, GeneratedNegativeDecodesLinearlyAtHalfSizeWithoutWhiteBalance)
{
    const testing_support::temporary_directory folder;
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.vignetting = 0.0;
    // The camera's white balance would take the red of this base 1.8 times past white.
    parameters.base_level = 0.95;
    const fixtures::negative_facts facts =
        fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "clear.dng");

    const auto raw = std::make_unique<processor>();
    ASSERT_EQ(raw->open((folder / "clear.dng").string()), 0);
    internal::unpack_for_conversion(*raw, (folder / "clear.dng").string());
    EXPECT_EQ(raw->clip_levels(), (std::array<float, 3>{65535.0f, 65535.0f, 65535.0f}));
    // Developing is called directly here rather than through the decode helper, so that the clip
    // levels can be checked between unpacking and developing.
    ASSERT_EQ(raw->dcraw_process(), 0);
    EXPECT_EQ(raw->imgdata.sizes.width, 800);
    EXPECT_EQ(raw->imgdata.sizes.height, 533);
    EXPECT_STREQ(raw->imgdata.idata.cdesc, "RGBG");

    raw->apply_gamma_curve();
    // An identity curve means that the decoded values stay linear: each of the 65536 entries maps
    // to itself.
    for (int v = 0; v < 65536; ++v)
        ASSERT_EQ(raw->imgdata.color.curve[v], v);

    // The centre is film base: decoded values are the raw values scaled to 16 bits,
    // every channel alike, nothing else.
    const std::size_t centre = std::size_t(266) * 800 + 400;
    // The tolerance is 0.2 percent of the expected value plus one step, which allows 121 for a
    // value of 60000.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(raw->value(centre, c), facts.decoded_base_value[c], 0.002 * facts.decoded_base_value[c] + 1.0)
            << "channel " << c;
}

// A frame holds an image when a sample lies between black and the clip level: a
// uniform frame of bare film is one; all black or all clipped is none.
// A sensor of odd width and height: at half size the last column and row would hold
// half a 2 x 2 block each (the missing colours black); they are left out.
TEST(Processor, OddSensorSizesAtHalfSizeHoldOnlyWholeBlocks)
{
    const testing_support::temporary_directory folder;
    fixtures::dng_contents flat;
    // 601 x 401 leaves one column and one row over: 300 x 200 whole blocks use 600 x 400 samples.
    flat.width = 601;
    flat.height = 401;
    // Each 2 x 2 block holds the same 4000, 8000, 8000 and 2000, so whole blocks all decode to one
    // colour and a half-filled block at the edge would stand out against the middle pixel.
    for (int y = 0; y < flat.height; ++y)
        for (int x = 0; x < flat.width; ++x)
            flat.mosaic.push_back(std::uint16_t(y % 2 == 0 ? (x % 2 == 0 ? 4000 : 8000) : (x % 2 == 0 ? 8000 : 2000)));
    const std::string path = (folder / "odd.dng").string();
    fixtures::write_dng(path, flat);
    camera_frame frame;
    std::string failure;
    ASSERT_TRUE(decode_frame(path, false, frame, failure)) << failure;
    EXPECT_EQ(frame.pixels.width, 300);
    EXPECT_EQ(frame.pixels.height, 200);
    const unsigned short* middle = frame.pixels.row(100) + 3 * 150;
    for (int y = 0; y < frame.pixels.height; ++y)
        for (int x = 0; x < frame.pixels.width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(frame.pixels.row(y)[3 * x + c], middle[c]) << x << ", " << y << ", channel " << c;
}

TEST(Processor, OnlyFramesWithoutAnyValueBetweenBlackAndClipAreBlank)
{
    const testing_support::temporary_directory folder;
    // 0 and 16383 are the two ends of the range and count as blank; 1 is the smallest value above
    // black and already makes an image.
    for (const auto& [value, blank] : {std::pair{0, true}, {16383, true}, {9000, false}, {1, false}}) {
        fixtures::dng_contents contents;
        contents.width = 64;
        contents.height = 48;
        contents.mosaic.assign(64 * 48, std::uint16_t(value));
        const std::string path = (folder / fmt::format("uniform-{}.dng", value)).string();
        fixtures::write_dng(path, contents);
        camera_frame frame;
        std::string failure;
        const std::string message = error_message([&] { decode_frame(path, false, frame, failure); });
        EXPECT_EQ(message, blank ? "RAW file \"" + path + "\" decodes to a blank image" : "no exception") << value;
        if (!blank) {
            // The raw range up to 16383 is stretched to 65535 in whole numbers, with the fraction
            // cut off: 9000 gives 36001 and 1 gives 4.
            EXPECT_EQ(frame.pixels.row(10)[3 * 10 + 1], value * 65535 / 16383) << value;
        }
    }
}

TEST(Processor, GammaCurveNeedsAProcessedImage)
{
    processor raw;
    ASSERT_EQ(raw.open((testing_support::RAW_SAMPLES / "kodak_dc50.kdc").string()), 0);
    raw.apply_decoding_profile();
    ASSERT_EQ(raw.unpack(), 0);
    // The file is unpacked but not developed, so there is no processed image yet for the curve to
    // apply to.
    EXPECT_EQ(error_message([&] { raw.apply_gamma_curve(); }), "out of order call");
}

TEST(Processor, FullImageAndEveryStepthPixelsLightness)
{
    const testing_support::temporary_directory folder;
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.width = 1602;  // a half-size width of 801 is not a multiple of the step
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, folder / "picture.dng");
    const auto raw = decode((folder / "picture.dng").string());

    internal::image_base<unsigned short> full;
    mono::monochrome_base<float> lightness;
    float minimum = -1, maximum = -1;
    raw->copy_full_and_lightness(4, full, lightness, &minimum, &maximum);

    ASSERT_EQ(full.width, 801);
    ASSERT_EQ(full.height, 533);
    // Sampling starts at pixel 0 and takes every fourth one: columns 0 to 800 make 201, rows 0 to
    // 532 make 134. The size is therefore rounded up, not down.
    EXPECT_EQ(lightness.width, 201);
    EXPECT_EQ(lightness.height, 134);
    const std::size_t width = 801;
    for (const auto& [x, y] : {std::pair{0, 0}, {800, 532}, {123, 45}})
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(full.row(y)[3 * x + c], raw->value(std::size_t(y) * width + std::size_t(x), c));
    // Pixel (800, 532) is the last of the full image and also lies on the grid of step 4, at (200,
    // 133), so it shows that the last column and row are sampled.
    const unsigned short* corner = full.row(532) + 3 * 800;
    EXPECT_EQ(lightness.row(133)[200], lumaret::lightness(corner[0], corner[1], corner[2]));
    // The reported minimum and maximum must be those of the reduced lightness image, not of the
    // full one, so they are searched for again here.
    float lowest = 100, highest = 0;
    for (int y = 0; y < lightness.height; ++y)
        for (int x = 0; x < lightness.width; ++x) {
            lowest = std::min(lowest, lightness.row(y)[x]);
            highest = std::max(highest, lightness.row(y)[x]);
        }
    EXPECT_EQ(minimum, lowest);
    EXPECT_EQ(maximum, highest);
}

TEST(Load, GreyImageIsStretchedAndReduced)
{
    const testing_support::temporary_directory folder;
    fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, testing_support::small_negative(),
                            folder / "target.dng");
    internal::image_base<unsigned short> full;
    mono::monochrome_base<unsigned char> grey;
    // The wanted width of 200 divides the half-size width of 800 into a step of 4; 533 rows at
    // that step are rounded up to 134.
    load((folder / "target.dng").string(), 200, full, grey);
    EXPECT_EQ(full.width, 800);
    EXPECT_EQ(grey.width, 200);  // step 4
    EXPECT_EQ(grey.height, 134);
    unsigned char lowest = 255, highest = 0;
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) {
            lowest = std::min(lowest, grey.row(y)[x]);
            highest = std::max(highest, grey.row(y)[x]);
        }
    // The stretch must use the whole byte range, so the darkest pixel has to reach exactly 0 and
    // the brightest exactly 255.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 255);
}

TEST(Load, TooNarrowForTheWantedGreyWidth)
{
    const testing_support::temporary_directory folder;
    // These are sensor widths, while the message gives the half size: 580 x 400 is reported as
    // (290, 200). At 600 the grey image keeps all 300 half-size columns.
    for (const auto& [sensor_width, accepted] : {std::pair{580, false}, {600, true}}) {
        fixtures::negative_parameters parameters = testing_support::small_negative();
        parameters.width = sensor_width;
        parameters.height = 400;
        const std::string path = (folder / "narrow.dng").string();
        fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, path);
        internal::image_base<unsigned short> full;
        mono::monochrome_base<unsigned char> grey;
        const std::string message = error_message([&] { load(path, 600, full, grey); });
        if (accepted) {
            EXPECT_EQ(message, "no exception");
            EXPECT_EQ(grey.width, 300);
        } else {
            EXPECT_EQ(message,
                      "The resolution of the RAW image is too small (290, 200). Minimum required width is 600");
        }
    }
}

TEST(Load, OnlyRgbgSensorsAreCalibrated)
{
    const testing_support::temporary_directory folder;
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.four_colour_filter = true;
    const std::string path = (folder / "four.dng").string();
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, path);

    internal::image_base<unsigned short> full;
    mono::monochrome_base<unsigned char> grey;
    // The layout is refused by load itself, and the message names the filter colours found in the
    // file.
    EXPECT_EQ(error_message([&] { load(path, 600, full, grey); }),
              "RAW file \"" + path + "\" is in \"GMCY\" format but only \"RGBG\" is supported.\n");

    // The conversion decode does not look at the filter layout; its output check does.
    const auto raw = decode(path);
    EXPECT_EQ(raw->imgdata.sizes.width, 800);
    EXPECT_EQ(error_message([&] { raw->apply_gamma_curve(); }),
              "only 3-channel RGB images are supported. The file contains 4 color channels");
}

}  // namespace
}  // namespace lumaret
