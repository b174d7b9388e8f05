// Scans from film scanners and flatbeds, and linear DNGs: read as the RAW file of
// the same negative would be decoded, in every layout libtiff writes, and refused with the file's name
// when they are damaged or no scan of film.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include "core/raw/frame_decoder.hpp"
#include "core/raw/scan_reader.hpp"
#include "tests/support/error_message.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;

// How a test TIFF lays out its samples.
struct layout {
    // The defaults describe a 16-bit RGB file with interleaved samples, so a case names just what
    // it changes. Keep bits first: {8} sets it by position, and designated initializers must
    // follow the order of declaration.
    std::uint16_t bits = 16, samples = 3, photometric = PHOTOMETRIC_RGB, planar = PLANARCONFIG_CONTIG;
    std::uint16_t format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
    bool tiled = false;
    int pages = 1;
    // Null leaves the tag out of the file.
    const char* software = nullptr;
    const char* description = nullptr;
};

// Sample s of pixel (x, y): a level 0..1 that differs in every sample.
double level(int x, int y, int s)
{
    // A step in x adds 1/64, in y 3/64 and in s 7/64, so swapped axes or channels change the
    // value. Within 16 x 8 pixels the largest is level(15, 7, 2) = 51/64 for three samples and
    // 58/64 for four, so no stored level reaches 1.
    return (1.0 + x + 3.0 * y + 7.0 * s) / 64.0;
}

// A 16 x 8 TIFF of the levels above, as `spec` lays them out.
void write_tiff(const fs::path& path, const layout& spec)
{
    // TIFF tile sides are multiples of 16: the picture is one tile wide and half a tile high.
    constexpr int WIDTH = 16, HEIGHT = 8;
    TIFF* file = TIFFOpen(path.c_str(), "w");
    // A failed ASSERT returns from this helper alone; the test that called it runs on.
    ASSERT_NE(file, nullptr);
    // TIFFWriteDirectory ends the page and starts an empty one, so the tags are set anew in each
    // pass, before the page's first samples.
    for (int page = 0; page < spec.pages; ++page) {
        TIFFSetField(file, TIFFTAG_IMAGEWIDTH, WIDTH);
        TIFFSetField(file, TIFFTAG_IMAGELENGTH, HEIGHT);
        TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, spec.bits);
        TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
        TIFFSetField(file, TIFFTAG_PHOTOMETRIC, spec.photometric);
        TIFFSetField(file, TIFFTAG_PLANARCONFIG, spec.planar);
        TIFFSetField(file, TIFFTAG_SAMPLEFORMAT, spec.format);
        TIFFSetField(file, TIFFTAG_COMPRESSION, spec.compression);
        // A fourth sample beside RGB has to be declared as an extra one. In a CMYK file the four
        // samples are the inks, so no tag is set there.
        if (spec.samples == 4 && spec.photometric == PHOTOMETRIC_RGB) {
            const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(file, TIFFTAG_EXTRASAMPLES, 1, alpha);
        }
        // A palette file needs three maps of 2^bits entries, 256 for 8 bits. One map of zeros
        // serves for all three, as libtiff copies them.
        if (spec.photometric == PHOTOMETRIC_PALETTE) {
            std::vector<std::uint16_t> map(std::size_t(1) << spec.bits, 0);
            TIFFSetField(file, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
        }
        if (spec.software != nullptr)
            TIFFSetField(file, TIFFTAG_SOFTWARE, spec.software);
        if (spec.description != nullptr)
            TIFFSetField(file, TIFFTAG_IMAGEDESCRIPTION, spec.description);
        const bool separate = spec.planar == PLANARCONFIG_SEPARATE;
        // Separate planes hold one sample per pixel and are written one after another; interleaved
        // samples make a single plane with all of them.
        const int per_pixel = separate ? 1 : spec.samples;
        const int planes = separate ? spec.samples : 1;
        // Packs the rectangle at (x0, y0) as libtiff expects it for one tile or one row. The plane
        // picks the sample only when planes are separate; otherwise s does.
        const auto fill = [&](std::vector<unsigned char>& bytes, int x0, int y0, int width, int height, int plane) {
            // 1-bit samples get a whole byte here, more than the row needs, and match no branch
            // below: their picture stays zero.
            const std::size_t sample_bytes = std::max(1, spec.bits / 8);
            bytes.assign(std::size_t(width) * height * per_pixel * sample_bytes, 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int s = 0; s < per_pixel; ++s) {
                        const double value = level(x0 + x, y0 + y, separate ? plane : s);
                        // Counts samples, not bytes. In a row of 16 RGB pixels, (2, 1) with s = 1
                        // is sample (16 + 2) * 3 + 1 = 55, at byte 110 when samples have 16 bits.
                        const std::size_t at = (std::size_t(y) * width + x) * per_pixel + s;
                        if (spec.format == SAMPLEFORMAT_IEEEFP) {
                            const float sample = float(value);
                            std::memcpy(bytes.data() + 4 * at, &sample, 4);
                        } else if (spec.bits == 16) {
                            // Samples tagged as signed take this branch too; for them just the tag
                            // differs.
                            const std::uint16_t sample = std::uint16_t(std::lround(value * 65535.0));
                            std::memcpy(bytes.data() + 2 * at, &sample, 2);
                        } else if (spec.bits == 8) {
                            bytes[at] = std::uint8_t(std::lround(value * 255.0));
                        }
                    }
        };
        std::vector<unsigned char> bytes;
        if (spec.tiled) {
            TIFFSetField(file, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(file, TIFFTAG_TILELENGTH, 16);
            for (int plane = 0; plane < planes; ++plane) {
                // The tile reaches down to row 15, but the picture ends at row 7. The lower half
                // is padding that a reader has to leave out, or the height would be wrong.
                fill(bytes, 0, 0, 16, 16, plane);
                ASSERT_GE(TIFFWriteTile(file, bytes.data(), 0, 0, 0, std::uint16_t(plane)), 0);
            }
        } else {
            // Eight rows in strips of three give 3, 3 and 2, so the last strip is a short one.
            TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, 3);
            for (int plane = 0; plane < planes; ++plane)
                for (int y = 0; y < HEIGHT; ++y) {
                    fill(bytes, 0, y, WIDTH, 1, plane);
                    // Rows go out from top to bottom within each plane, the order in which libtiff
                    // can fill strips.
                    ASSERT_GE(TIFFWriteScanline(file, bytes.data(), std::uint32_t(y), std::uint16_t(plane)), 0);
                }
        }
        TIFFWriteDirectory(file);
    }
    TIFFClose(file);
}

TEST(ScanReader, ReadsScansAsTheRawFileOfTheSameNegative)
{
    const testing_support::temporary_directory folder;
    fixtures::negative_parameters parameters = testing_support::scanned_frame();
    // Both sides are even, so that halving leaves no odd column or row over.
    parameters.width = 320;
    parameters.height = 214;
    parameters.noise = 1.0;
    parameters.preview = fixtures::preview_kind::NONE;
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, folder / "frame.dng");
    camera_frame raw;
    std::string failure;
    // The second argument asks for full size: false here gives the halved frame that the scans are
    // held against, true further down gives all the pixels.
    ASSERT_TRUE(decode_frame((folder / "frame.dng").string(), false, raw, failure)) << failure;

    const struct {
        fixtures::scan_encoding encoding;
        double tolerance;  // relative, of each half-size sample: what the encoding's steps leave
    } cases[] = {{fixtures::scan_encoding::LINEAR_16, 0.0005},
                 {fixtures::scan_encoding::GAMMA_16_ICC, 0.002},
                 {fixtures::scan_encoding::SRGB_8, 0.03},
                 {fixtures::scan_encoding::LINEAR_DNG, 0.002}};
    for (const auto& item : cases) {
        // Just the encoding changes from the parameters of the reference frame, so a difference in
        // the samples comes from the encoding or its decoding.
        parameters.scan = item.encoding;
        // A linear DNG, with no mosaic, is LibRaw's to read, halved like a scan.
        const bool dng = item.encoding == fixtures::scan_encoding::LINEAR_DNG;
        // The three TIFF encodings overwrite one another under the same name; each is read before
        // the next is written.
        const fs::path scan = folder / (dng ? "linear.dng" : "frame.tif");
        fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, scan);
        // A DNG is built on TIFF as well, so is_scan has to tell the two apart for decode_frame to
        // pick the right reader.
        ASSERT_EQ(is_scan(scan.string()), !dng);
        camera_frame read;
        ASSERT_TRUE(decode_frame(scan.string(), false, read, failure)) << failure;
        // Equal sizes are asserted first because the loops below index both frames by the size of
        // the first.
        ASSERT_EQ(read.pixels.width, raw.pixels.width);
        ASSERT_EQ(read.pixels.height, raw.pixels.height);
        EXPECT_EQ(read.model, dng ? "Test Negative Camera" : "Test Film Scanner");
        double worst = 0.0;
        for (int y = 0; y < raw.pixels.height; ++y)
            for (int i = 0; i < 3 * raw.pixels.width; ++i) {
                const double expected = raw.pixels.row(y)[i];
                // At 2000 of 65535 the sRGB code is about 49 of 255, and half a code step there is
                // about 2 % of the light, inside the 3 % allowed. Darker samples would have larger
                // relative steps.
                if (expected > 2000.0)  // where 8 bits still tell one level from the next
                    worst = std::max(worst, std::fabs(read.pixels.row(y)[i] - expected) / expected);
            }
        EXPECT_LT(worst, item.tolerance) << int(item.encoding);

        camera_frame full;
        ASSERT_TRUE(decode_frame(scan.string(), true, full, failure));
        EXPECT_EQ(full.pixels.width, 320);
        EXPECT_EQ(full.pixels.height, 214);
    }
    // The mosaic file that gave the reference is no scan either.
    EXPECT_FALSE(is_scan((folder / "frame.dng").string()));
}

TEST(ScanReader, ReadsEveryLayoutOfRgbAndGrey)
{
    const testing_support::temporary_directory folder;
    // Half a step of 8 bits is 0.5 / 255, about 0.002. Half a step of 16 bits is under 0.00001, so
    // 1e-4 leaves room for arithmetic but not for a wrong sample.
    const struct {
        const char* name;
        layout spec;
        double tolerance;  // of a level 0..1
    } cases[] = {
        {"8-bit", {8}, 0.5 / 255.0},
        {"16-bit planes", {.planar = PLANARCONFIG_SEPARATE}, 1e-4},
        {"16-bit tiles, deflate", {.compression = COMPRESSION_ADOBE_DEFLATE, .tiled = true}, 1e-4},
        {"16-bit planes in tiles, LZW", {.planar = PLANARCONFIG_SEPARATE, .compression = COMPRESSION_LZW, .tiled = true}, 1e-4},
        {"16-bit with alpha", {.samples = 4}, 1e-4},
        {"16-bit grey", {.samples = 1, .photometric = PHOTOMETRIC_MINISBLACK}, 1e-4},
        {"32-bit floating point", {.bits = 32, .format = SAMPLEFORMAT_IEEEFP}, 1e-4},
    };
    for (const auto& item : cases) {
        const fs::path path = folder / "layout.tif";
        write_tiff(path, item.spec);
        camera_frame frame;
        // Asking for linear keeps the levels as written. With the automatic encoding the 8-bit
        // case would be decoded as sRGB and miss them.
        read_scan(path.string(), true, input_encoding::linear, frame);
        ASSERT_EQ(frame.pixels.width, 16) << item.name;
        ASSERT_EQ(frame.pixels.height, 8) << item.name;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(frame.pixels.row(y)[3 * x + c] / 65535.0, level(x, y, item.spec.samples == 1 ? 0 : c),
                                item.tolerance)
                        << item.name << " at " << x << ", " << y << ", channel " << c;
    }
    // Half size: the mean of each 2 x 2 block.
    write_tiff(folder / "half.tif", {});
    camera_frame half;
    read_scan((folder / "half.tif").string(), false, input_encoding::linear, half);
    ASSERT_EQ(half.pixels.width, 8);
    // Pixel 2 of row 1 covers x 4..5 and y 2..3. As the level is linear in x and y, two opposite
    // corners have the mean of all four: (18 + 22) / 2 / 64 = 0.3125.
    EXPECT_NEAR(half.pixels.row(1)[3 * 2 + 1] / 65535.0, (level(4, 2, 1) + level(5, 3, 1)) / 2.0, 1e-4);
    // The encoding asked for is undone: 8-bit samples as sRGB by default.
    write_tiff(folder / "srgb.tif", {8});
    camera_frame srgb;
    read_scan((folder / "srgb.tif").string(), true, input_encoding::automatic, srgb);
    // The level 7/64 is stored as 28 of 255, so the expected light is worked out from the rounded
    // code, not from the level. It comes to about 0.0116; index 9 is the first channel of pixel 3.
    const double encoded = std::lround(level(3, 1, 0) * 255.0) / 255.0;
    EXPECT_NEAR(srgb.pixels.row(1)[9] / 65535.0, std::pow((encoded + 0.055) / 1.055, 2.4), 1e-4);
}

TEST(ScanReader, RefusesWhatIsDamagedOrNoScanOfFilmAndNamesTheFile)
{
    const testing_support::temporary_directory folder;
    const fs::path good = folder / "good.tif";
    write_tiff(good, {});
    // The bytes of a good file, from which the cut ones are made as prefixes.
    const std::string bytes = testing_support::read_file(good);
    const auto written = [&](const char* name, const std::string& contents) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before its path is returned.
        std::ofstream(folder / name, std::ios::binary) << contents;
        return folder / name;
    };
    // 100000 x 100000 16-bit RGB, uncompressed, of which one row was written.
    {
        // The declared picture would take 60 GB, while the file holds a row of 600,000 bytes. The
        // reader has to refuse it by its declared size.
        const fs::path path = folder / "huge.tif";
        TIFF* file = TIFFOpen(path.c_str(), "w");
        TIFFSetField(file, TIFFTAG_IMAGEWIDTH, 100000);
        TIFFSetField(file, TIFFTAG_IMAGELENGTH, 100000);
        TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(file, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, 1);
        std::vector<std::uint16_t> row(300000, 0);
        TIFFWriteScanline(file, row.data(), 0, 0);
        // Closing also writes the directory, which has not been written explicitly here.
        TIFFClose(file);
    }
    const auto made = [&](const char* name, const layout& spec) {
        write_tiff(folder / name, spec);
        return folder / name;
    };
    // The files are made while this table is initialised, so each needs a name of its own: they
    // all exist before the first is read.
    const struct {
        fs::path file;
        // Automatic but for the floating-point file, which is refused because sRGB is asked for;
        // the layout test reads the same kind as linear.
        input_encoding encoding;
        std::string says;
    } cases[] = {
        {written("cut.tif", bytes.substr(0, bytes.size() / 2)), input_encoding::automatic, "damaged or cut short"},
        {written("header.tif", bytes.substr(0, 12)), input_encoding::automatic, "damaged or cut short"},
        {folder / "huge.tif", input_encoding::automatic, "declares 100000 x 100000 pixels"},
        {made("bilevel.tif", {.bits = 1, .samples = 1, .photometric = PHOTOMETRIC_MINISBLACK}), input_encoding::automatic,
         "1-bit samples"},
        {made("palette.tif", {.bits = 8, .samples = 1, .photometric = PHOTOMETRIC_PALETTE}), input_encoding::automatic,
         "palette image"},
        {made("cmyk.tif", {.samples = 4, .photometric = PHOTOMETRIC_SEPARATED}), input_encoding::automatic,
         "CMYK samples"},
        {made("float.tif", {.bits = 32, .format = SAMPLEFORMAT_IEEEFP}), input_encoding::srgb,
         "linear light only"},
        {made("signed.tif", {.format = SAMPLEFORMAT_INT}), input_encoding::automatic, "16-bit signed integer samples"},
    };
    for (const auto& item : cases) {
        camera_frame frame;
        const std::string message =
            testing_support::error_message([&] { read_scan(item.file.string(), false, item.encoding, frame); });
        // The path is looked for with its quotes, the reason as a fragment, so the rest of the
        // wording may change.
        EXPECT_NE(message.find(fmt::format("\"{}\"", item.file.string())), std::string::npos) << message;
        EXPECT_NE(message.find(item.says), std::string::npos) << message;
    }
}

TEST(ScanReader, TheFirstOfSeveralPagesAndNoPositiveLumaretWrote)
{
    const testing_support::temporary_directory folder;
    write_tiff(folder / "pages.tif", {.pages = 3});
    camera_frame frame;
    std::string failure;
    ASSERT_TRUE(decode_frame((folder / "pages.tif").string(), false, frame, failure));
    // Further pages are no failure: decoding succeeds and the note tells the user what was left
    // out.
    EXPECT_EQ(frame.note, fmt::format("\"{}\" holds 3 images: the first is converted", (folder / "pages.tif").string()));

    // The file carries both marks, the software tag and a JSON description naming the program.
    write_tiff(folder / "positive.tiff", {.software = "lumaret v0.2", .description = R"({"program":"lumaret v0.2"})"});
    // Both start as false, so a true below was set by the call. A positive counts as not raw as
    // well, and a caller has to look at both flags to tell it from other files.
    bool not_raw = false, positive = false;
    EXPECT_FALSE(decode_frame((folder / "positive.tiff").string(), decode_options{}, frame, failure, &not_raw, &positive));
    EXPECT_TRUE(positive);
    EXPECT_TRUE(not_raw);
    EXPECT_EQ(failure,
              fmt::format("\"{}\" is a positive Lumaret wrote, not a negative", (folder / "positive.tiff").string()));
}

}  // namespace
}  // namespace lumaret
