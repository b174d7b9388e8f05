/*
 * Checks that positives and their colour profiles survive being written, by saving small images
 * into a temporary directory and reading them back. Written files are reopened through libtiff, so
 * the writer is not judged by the project's own reader alone; that reader has a test of its own,
 * and the profiles are parsed by Little CMS. The two tag helpers fail the running test when a tag
 * is absent, which makes every tag comparison a check of presence as well. The failure tests
 * compare the exact message and then count what is left in the directory, because a save must
 * either replace the file whole or leave things as they were.
 */
#include "core/conversion/tiff_writer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "core/conversion/icc_profiles.hpp"
#include "core/conversion/tiff_reader.hpp"

#include "tests/support/error_message.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fs = std::filesystem;
using testing_support::error_message;

// Lets a unique_ptr close the file on every way out of a test, a failed ASSERT included. A
// unique_ptr skips its deleter when it holds null, so a failed TIFFOpen closes nothing.
struct tiff_closer {
    void operator()(TIFF* file) const { TIFFClose(file); }
};

// Reads one tag of a fixed size. TIFFGetField takes variadic arguments, so the compiler cannot
// check T: it must be the type libtiff stores for that tag, such as 16 bits for the compression,
// 32 for the width and float for the resolution. An absent tag fails the test and gives zero.
template <typename T>
T tag(TIFF* file, ttag_t number)
{
    T value{};
    EXPECT_EQ(TIFFGetField(file, number, &value), 1) << "tag " << number;
    return value;
}

// The characters belong to the open file, so they are copied into a string that outlives it. An
// absent tag fails the test and gives an empty string.
std::string text_tag(TIFF* file, ttag_t number)
{
    const char* value = nullptr;
    EXPECT_EQ(TIFFGetField(file, number, &value), 1) << "tag " << number;
    return value ? value : "";
}

TEST(TiffWriter, SixteenBitColourWithEveryTag)
{
    const testing_support::temporary_directory folder;
    internal::image_base<unsigned short> image(7, 3);  // rows padded to 64 bytes, 42 used
    // Makes sure the rows do carry padding, since otherwise a writer that ignored the step would
    // pass unnoticed.
    ASSERT_GT(image.step, 7 * 6);
    // Values rise by 37 within a row, to 740 at most, and by 1000 between rows, so all 63 differ
    // and a shifted sample or a swapped row shows.
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 21; ++i)
            image.row(y)[i] = static_cast<unsigned short>(1000 * y + 37 * i);
    const std::string path = (folder / "positive.tiff").string();
    save_tiff(path, image, image_data{.make = "Lumaret", .model = "Test Negative Camera", .capture_time = {}, .description = {}, .icc_profile = {}});

    const std::unique_ptr<TIFF, tiff_closer> file(TIFFOpen(path.c_str(), "r"));
    ASSERT_TRUE(file);
    TIFF* tiff = file.get();
    EXPECT_EQ(tag<std::uint32_t>(tiff, TIFFTAG_SUBFILETYPE), 0u);
    EXPECT_EQ(tag<std::uint32_t>(tiff, TIFFTAG_IMAGEWIDTH), 7u);
    EXPECT_EQ(tag<std::uint32_t>(tiff, TIFFTAG_IMAGELENGTH), 3u);
    EXPECT_EQ(tag<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL), 3);
    EXPECT_EQ(tag<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE), 16);
    // The strip is as tall as the image, which is why one strip is expected further down.
    EXPECT_EQ(tag<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP), 3u);
    EXPECT_EQ(tag<std::uint16_t>(tiff, TIFFTAG_ORIENTATION), ORIENTATION_TOPLEFT);
    EXPECT_EQ(tag<float>(tiff, TIFFTAG_XRESOLUTION), 300.0f);
    EXPECT_EQ(tag<float>(tiff, TIFFTAG_YRESOLUTION), 300.0f);
    EXPECT_EQ(tag<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG), PLANARCONFIG_CONTIG);
    EXPECT_EQ(tag<std::uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
    EXPECT_EQ(tag<std::uint16_t>(tiff, TIFFTAG_COMPRESSION), COMPRESSION_NONE);
    EXPECT_EQ(tag<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_RGB);
    EXPECT_EQ(tag<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT), SAMPLEFORMAT_UINT);
    EXPECT_EQ(text_tag(tiff, TIFFTAG_MAKE), "Lumaret");
    EXPECT_EQ(text_tag(tiff, TIFFTAG_MODEL), "Test Negative Camera");
    EXPECT_EQ(text_tag(tiff, TIFFTAG_SOFTWARE), "lumaret v0.2");
    // No capture time was given, yet the tag must be there. Its value depends on the clock, so the
    // test settles for its form.
    EXPECT_TRUE(std::regex_match(text_tag(tiff, TIFFTAG_DATETIME), std::regex(R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(TIFFNumberOfStrips(tiff), 1u);
    // 7 pixels of 6 bytes in 3 rows, 126 bytes: the padding of the rows in memory must not reach
    // the file.
    EXPECT_EQ(TIFFStripSize(tiff), 7 * 3 * 6);

    std::vector<unsigned short> row(21);
    for (unsigned y = 0; y < 3; ++y) {
        ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y, 0), 1);
        for (int i = 0; i < 21; ++i)
            EXPECT_EQ(row[std::size_t(i)], image.row(int(y))[i]);
    }

    // An independent reader agrees.
    const auto info = testing_support::run_process("/usr/bin/tiffinfo", {path}, {}, folder.path());
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_NE(info.output.find("Image Width: 7 Image Length: 3"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Bits/Sample: 16"), std::string::npos) << info.output;
    // Looks for complaints in the text as well, in case the program reports one and still exits
    // with 0.
    EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;
}

// Compression, the colour profile, the recipe and the camera's time, read back.
TEST(TiffWriter, CompressedFilesWithProfileAndDescription)
{
    const testing_support::temporary_directory folder;
    internal::image_base<unsigned short> image(40, 37);
    for (int y = 0; y < image.height; ++y)
        for (int i = 0; i < 3 * image.width; ++i)
            image.row(y)[i] = static_cast<unsigned short>(1000 + 300 * y + 7 * i);
    // Both rounds use the same path, so the second also replaces an existing file.
    for (const int scheme : {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZW}) {
        const std::string path = (folder / "positive.tiff").string();
        image_data output{.make = "Canon",
                          .model = "EOS 6D",
                          .capture_time = "2024:05:17 14:03:21",
                          .description = "{\"film\":\"Kodak Portra 400\"}",
                          .icc_profile = linear_srgb_profile(),
                          .compression = scheme};
        save_tiff(path, image, output);

        const std::unique_ptr<TIFF, tiff_closer> file(TIFFOpen(path.c_str(), "r"));
        ASSERT_TRUE(file);
        TIFF* tiff = file.get();
        EXPECT_EQ(tag<std::uint16_t>(tiff, TIFFTAG_COMPRESSION), scheme);
        // With this predictor the file stores differences between neighbouring pixels; the
        // scanline reads below get the original values back only if the writer applied it as the
        // tag says.
        EXPECT_EQ(tag<std::uint16_t>(tiff, TIFFTAG_PREDICTOR), PREDICTOR_HORIZONTAL);
        EXPECT_EQ(text_tag(tiff, TIFFTAG_DATETIME), "2024:05:17 14:03:21");
        EXPECT_EQ(text_tag(tiff, TIFFTAG_IMAGEDESCRIPTION), output.description);
        // This tag gives back a length and a pointer. The bytes belong to the open file and may
        // contain zeros, so they are compared by length while it is still open.
        std::uint32_t size = 0;
        void* profile = nullptr;
        ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &profile), 1);
        EXPECT_EQ(std::string(static_cast<const char*>(profile), size), output.icc_profile);
        std::vector<unsigned short> row(3 * 40);
        for (unsigned y = 0; y < 37; ++y) {
            ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y, 0), 1);
            ASSERT_TRUE(std::equal(row.begin(), row.end(), image.row(int(y)))) << scheme << " row " << y;
        }
    }
}

// What the window shows of a written positive at 100 %: every pixel, top row first,
// 16-bit samples scaled to 8 bits, compressed or not; a file that is no TIFF is
// named in the error.
TEST(TiffReader, WrittenPositivesReadBackForTheScreen)
{
    const testing_support::temporary_directory folder;
    internal::image_base<unsigned short> image(5, 4);
    for (int y = 0; y < image.height; ++y)
        for (int i = 0; i < 3 * image.width; ++i)
            image.row(y)[i] = static_cast<unsigned short>(4000 * y + 257 * i + 100);
    // Covers both ways through the reader, plain and compressed, with the same expected pixels.
    for (const int scheme : {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE}) {
        const std::string path = (folder / "positive.tiff").string();
        save_tiff(path, image, image_data{.make = {}, .model = {}, .capture_time = {}, .description = {},
                                          .icc_profile = {}, .compression = scheme});
        const internal::image_base<unsigned char> shown = read_positive_for_display(path);
        ASSERT_EQ(shown.width, 5);
        ASSERT_EQ(shown.height, 4);
        // 65535 / 255 is 257, so dividing by 257 maps 16 bits to 8, and the reader must round. The
        // first sample of row 1 is 4100, or 15.95 steps, and has to give 16 where truncation would
        // give 15.
        for (int y = 0; y < 4; ++y)
            for (int i = 0; i < 15; ++i)
                ASSERT_EQ(shown.row(y)[i], std::lround(image.row(y)[i] / 257.0)) << scheme << " row " << y << " sample " << i;
    }
    const fs::path other = folder / "notes.tiff";
    std::ofstream(other) << "not a picture";
    // error_message returns a fixed text when nothing is thrown; that text lacks the path, so a
    // reader that accepted the file would fail here as well.
    EXPECT_NE(error_message([&] { read_positive_for_display(other.string()); }).find(other.string()),
              std::string::npos);
}

// The profiles as Little CMS reads them back: sRGB primaries, and the curve of each.
TEST(IccProfiles, SrgbAndLinearSrgb)
{
    const struct {
        const std::string& bytes;
        double middle;  // what the red curve makes of 0.5
    } cases[] = {{srgb_profile(), 0.2140}, {linear_srgb_profile(), 0.5}};
    // What cmsReadTag returns belongs to the profile, so the colorant and the curve are used
    // before the profile is closed and are not freed separately.
    for (const auto& item : cases) {
        cmsHPROFILE profile = cmsOpenProfileFromMem(item.bytes.data(), cmsUInt32Number(item.bytes.size()));
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
        const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
        ASSERT_NE(red, nullptr);
        EXPECT_NEAR(red->X, 0.4361, 0.002);  // sRGB red, adapted to the D50 connection space
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigRedTRCTag));
        ASSERT_NE(curve, nullptr);
        // The sRGB curve takes 0.5 to ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.2140, while the
        // linear one leaves it at 0.5.
        EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.5f), item.middle, 0.001);
        // Dated once and for all, so that a conversion repeated later gives the same bytes.
        struct tm created {};
        ASSERT_TRUE(cmsGetHeaderCreationDateTime(profile, &created));
        // tm_year counts from 1900, so 124 stands for 2024.
        EXPECT_EQ(created.tm_year, 124);
        cmsCloseProfile(profile);
    }
}

// A grey profile has a single tone curve under a tag of its own and no colorants, so the colour
// space and that curve are what is checked.
TEST(IccProfiles, GreyWithTheSrgbCurveAndLinear)
{
    const struct {
        const std::string& bytes;
        double middle;
    } cases[] = {{srgb_grey_profile(), 0.2140}, {linear_grey_profile(), 0.5}};
    for (const auto& item : cases) {
        cmsHPROFILE profile = cmsOpenProfileFromMem(item.bytes.data(), cmsUInt32Number(item.bytes.size()));
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(cmsGetColorSpace(profile), cmsSigGrayData);
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag));
        ASSERT_NE(curve, nullptr);
        EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.5f), item.middle, 0.001);
        cmsCloseProfile(profile);
    }
}

// Only the layout is of interest here: the pixel type decides the bits per sample, and the kind of
// image decides between one sample and three.
TEST(TiffWriter, GreyAndEightBit)
{
    const testing_support::temporary_directory folder;
    mono::monochrome_base<unsigned char> grey(5, 4);
    internal::image_base<unsigned char> colour(5, 4);
    save_tiff((folder / "grey.tiff").string(), grey);
    save_tiff((folder / "colour.tiff").string(), colour);

    const std::unique_ptr<TIFF, tiff_closer> grey_file(TIFFOpen((folder / "grey.tiff").c_str(), "r"));
    EXPECT_EQ(tag<std::uint16_t>(grey_file.get(), TIFFTAG_SAMPLESPERPIXEL), 1);
    EXPECT_EQ(tag<std::uint16_t>(grey_file.get(), TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(tag<std::uint16_t>(grey_file.get(), TIFFTAG_BITSPERSAMPLE), 8);
    // The tag must be present though empty, since text_tag also fails when it is missing.
    EXPECT_EQ(text_tag(grey_file.get(), TIFFTAG_MAKE), "");
    const std::unique_ptr<TIFF, tiff_closer> colour_file(TIFFOpen((folder / "colour.tiff").c_str(), "r"));
    EXPECT_EQ(tag<std::uint16_t>(colour_file.get(), TIFFTAG_SAMPLESPERPIXEL), 3);
    EXPECT_EQ(tag<std::uint16_t>(colour_file.get(), TIFFTAG_BITSPERSAMPLE), 8);
}

TEST(TiffWriter, FailuresLeaveNoFile)
{
    const testing_support::temporary_directory folder;
    // 300 x 200 pixels of 6 bytes are 360000 bytes, far over the 50000 allowed below, so the write
    // is bound to fail part-way.
    internal::image_base<unsigned short> image(300, 200);
    const std::string nowhere = (folder / "missing" / "positive.tiff").string();
    EXPECT_EQ(error_message([&] { save_tiff(nowhere, image); }),
              "Unable to create file \"" + nowhere + "\": No such file or directory");

    // A write that fails part-way, with an earlier result of the same name on disk.
    const std::string path = (folder / "positive.tiff").string();
    // Gives the failing save something to destroy: if it wrote straight to this name, the old
    // contents would be gone.
    testing_support::write_file(path, "an earlier result");
    const std::string message = testing_support::with_file_size_limit(
        50000, [&] { return error_message([&] { save_tiff(path, image); }); });
    EXPECT_EQ(message, "Unable to write scan line to file \"" + path + "\": File too large");
    EXPECT_EQ(testing_support::read_file(path), "an earlier result");
    // One entry means that the earlier result is alone and the unfinished output was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1) << "a partial file remains";

    // 252 letters and the five of the extension make 257 bytes, over the limit of 255. The message
    // must give the name asked for, not a temporary one.
    const std::string too_long = (folder / (std::string(252, 'n') + ".tiff")).string();
    EXPECT_EQ(error_message([&] { save_tiff(too_long, image); }),
              "Unable to create file \"" + too_long + "\": File name too long");
}

// The temporary name beside a positive stays within the file system's 255 bytes,
// however long the positive's own name.
TEST(TiffWriter, NamesUpToTheLimitAreWritten)
{
    const testing_support::temporary_directory folder;
    const internal::image_base<unsigned short> image(30, 20);
    for (const std::size_t length : {249u, 255u}) {
        // The extension takes 5 bytes, so the whole name is exactly as long as the loop says: 249
        // or 255.
        const fs::path path = folder / (std::string(length - 5, 'n') + ".tiff");
        // error_message gives this text when the call throws nothing.
        EXPECT_EQ(error_message([&] { save_tiff(path.string(), image); }), "no exception") << length;
        EXPECT_TRUE(fs::is_regular_file(path)) << length;
    }
    // Exactly the two positives, so no temporary file was left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 2);
}

// The form the TIFF standard asks for in its date tag, with colons in the date too. Only the shape
// can be tested, as the value follows the clock.
TEST(TiffWriter, DateTimeForm)
{
    EXPECT_TRUE(std::regex_match(internal::local_date_time(), std::regex(R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d)")));
}

}  // namespace
}  // namespace lumaret
