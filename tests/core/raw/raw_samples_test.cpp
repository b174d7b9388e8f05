// Every shared camera RAW sample, and damaged files made from them, through the
// conversion decode, the calibration decode and the preview.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "core/raw/frame_decoder.hpp"
#include "core/raw/preview.hpp"
#include "core/raw/processor.hpp"
#include "tests/support/error_message.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fs = std::filesystem;
using testing_support::error_message;

// What one file must give in the conversion decode, in load and in the preview. The three are
// judged separately, since a file whose mosaic cannot be read may still hold a usable preview.
struct sample_case {
    std::string file;
    // Conversion decode: the half-size dimensions, or the failure text after the path.
    int half_width, half_height;
    // Empty when the decode must succeed; otherwise the whole expected message, with {} where the
    // path belongs. The half sizes are compared only in the first case.
    std::string conversion_failure;
    std::string load_failure;  // after the path; empty when load succeeds
    // Without a value, preview must return false, and neither the picture nor the region is looked
    // at.
    std::optional<std::pair<int, int>> preview_size;
    crop_region preview_region;
};

// Starts with the quote that closes the path, so it has to follow directly after a text ending in
// \"{}.
const std::string READING = "\" failed with the following error:\n\t";
const std::string IO_ERROR = "reading failed (missing or corrupt file)";
const std::string UNSUPPORTED = "it is no RAW file LibRaw can read: camera RAW files (NEF, CR2, CR3, ARW, RAF, ORF, "
                                "RW2, PEF, DNG and others) are, JPEG and PNG are not (a scanner's TIFF is read when "
                                "named .tif or .tiff); in a folder such files are passed over";

// Sizes and preview shapes as the samples' README lists them.
const sample_case SAMPLES[] = {
    {"canon_eos_d30.crw", 1088, 724, "", "", std::pair{1440, 960}, {}},
    {"canon_powershot_s30.crw", 1044, 775, "", "", std::pair{640, 480}, {}},
    {"kodak_dc50.kdc", 384, 256, "", "", std::pair{96, 64}, {}},
    // A linear DNG (demosaiced, no mosaic): half size is a 2 x 2 mean of its pixels.
    {"canon_eos_6d_lossy.dng", 612, 408, "", "", std::pair{1024, 683}, {}},
    // The 4:3 preview of a 3030 x 2036 picture gets grey bands left and right.
    {"fujifilm_s5pro_stripped.raf", 0, 0, "Unpacking RAW file \"{}" + READING + IO_ERROR,
     "Unpacking RAW file \"{}" + READING + IO_ERROR, std::pair{176, 118}, {8.0f / 176, 0, 168.0f / 176, 1}},
    {"canon_powershot_s40_stripped.crw", 0, 0, "Unpacking RAW file \"{}" + READING + IO_ERROR,
     "Unpacking RAW file \"{}" + READING + IO_ERROR, std::nullopt, {}},
};

// Puts the path in place of the first {} and returns a text without one unchanged. The path is
// only known when the test runs, as the damaged files lie in a temporary folder.
std::string with_path(std::string text, const std::string& path)
{
    if (const auto at = text.find("{}"); at != std::string::npos)
        text.replace(at, 2, path);
    return text;
}

// Runs one file through decode_frame, load and preview and compares each outcome with the sample's
// record. It serves real and damaged files alike, so a refusal is an expected result here and not
// a reason to stop early.
void check_sample(const sample_case& sample, const std::string& path)
{
    SCOPED_TRACE(sample.file);
    camera_frame frame;
    // decode_frame can report a failure by returning false with a text or by throwing. Throwing
    // the text here brings both into one string, where \"no exception\" stands for success.
    const std::string conversion = error_message([&] {
        std::string failure;
        if (!decode_frame(path, false, frame, failure))
            throw std::runtime_error(failure);
    });
    if (sample.conversion_failure.empty()) {
        // A failed ASSERT leaves this function only, so the remaining checks of this sample are
        // skipped while the caller goes on to the next one.
        ASSERT_EQ(conversion, "no exception");
        EXPECT_EQ(frame.pixels.width, sample.half_width);
        EXPECT_EQ(frame.pixels.height, sample.half_height);
        // The clip level differs from camera to camera, so only a plausible range is asked for:
        // above 1000 and at most 65535.
        for (const float level : frame.clip_level)
            EXPECT_TRUE(level > 1000.0f && level <= 65535.0f) << level;
    } else {
        EXPECT_EQ(conversion, with_path(sample.conversion_failure, path));
    }

    internal::image_base<unsigned short> full;
    mono::monochrome_base<unsigned char> grey;
    // The wanted width of 200 is below the half-size width of each sample that load must accept,
    // the smallest being 384, so width is no ground for refusal.
    const std::string loaded = error_message([&] { load(path, 200, full, grey); });
    EXPECT_EQ(loaded, sample.load_failure.empty() ? "no exception" : with_path(sample.load_failure, path));

    thumbnail picture;
    // Starts from a region that no sample expects, so an edge that preview failed to set would
    // show up in the comparison below.
    crop_region region{0.5f, 0.5f, 0.6f, 0.6f, true};
    const bool previewed = preview(path, picture, region);
    EXPECT_EQ(previewed, sample.preview_size.has_value());
    if (sample.preview_size) {
        EXPECT_EQ(picture.width, sample.preview_size->first);
        EXPECT_EQ(picture.height, sample.preview_size->second);
        EXPECT_EQ(picture.colors, 3);
        // Three bytes per pixel without any gap between rows: 96 x 64 pixels take 18432 bytes.
        EXPECT_EQ(picture.data.length, picture.width * picture.height * 3);
        EXPECT_FLOAT_EQ(region.x0, sample.preview_region.x0);
        EXPECT_FLOAT_EQ(region.x1, sample.preview_region.x1);
        EXPECT_EQ(region.y0, sample.preview_region.y0);
        EXPECT_EQ(region.y1, sample.preview_region.y1);
        EXPECT_TRUE(region.excluded) << "the exclusion mark is the caller's";
    }
}

TEST(RawSamples, EveryRealFile)
{
    for (const sample_case& sample : SAMPLES)
        check_sample(sample, (testing_support::RAW_SAMPLES / sample.file).string());
}

TEST(RawSamples, DamagedAndForeignFilesAreRefusedCleanly)
{
    const testing_support::temporary_directory folder;
    const auto bytes_of = [](const fs::path& path) {
        // Binary mode keeps the bytes as they are; the copies made from them must differ from the
        // real file only by the cut.
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string d30 = bytes_of(testing_support::RAW_SAMPLES / "canon_eos_d30.crw");
    // The first half of a real file, so its beginning is genuine and only the rest is gone.
    testing_support::write_file(folder / "half.crw", d30.substr(0, d30.size() / 2));
    testing_support::write_file(folder / "empty.raw", "");
    testing_support::write_file(folder / "notes.txt", "a text file, not a photograph\n");
    // A folder with the name of a RAW file, to show that the extension alone does not get it
    // opened.
    fs::create_directory(folder / "folder.crw");

    // The embedded JPEG of a real file, as a file of its own.
    processor raw;
    ASSERT_EQ(raw.open((testing_support::RAW_SAMPLES / "canon_eos_d30.crw").string()), 0);
    // Only the embedded preview is unpacked here, not the mosaic; its bytes and length are then
    // written out unchanged as a JPEG file.
    ASSERT_EQ(raw.unpack_thumb(), 0);
    testing_support::write_file(folder / "preview.jpg",
                                std::string(raw.imgdata.thumbnail.thumb, raw.imgdata.thumbnail.tlength));

    // The text is the reason expected after the common opening words; an empty one marks the entry
    // that is refused before it is opened.
    const std::pair<const char*, std::string> damaged[] = {
        {"half.crw", UNSUPPORTED}, {"empty.raw", IO_ERROR},   {"notes.txt", IO_ERROR},
        {"folder.crw", ""},        {"preview.jpg", UNSUPPORTED},
    };
    for (const auto& [name, reason] : damaged) {
        const std::string path = (folder / name).string();
        // Only a regular file is opened at all.
        const std::string not_a_file = "Reading RAW file \"{}\" failed: it is not a regular file";
        // The two decodes word a reading error alike except for its end, where load adds a full
        // stop and a line break. For the folder both give the same text. Nothing is decoded, so
        // the sizes are 0 and no preview is expected.
        const sample_case expected{name,
                                   0,
                                   0,
                                   reason.empty() ? not_a_file : "Reading RAW file \"{}" + READING + reason,
                                   reason.empty() ? not_a_file : "Reading RAW file \"{}" + READING + reason + ".\n",
                                   std::nullopt,
                                   {}};
        check_sample(expected, path);
    }
}

}  // namespace
}  // namespace lumaret
