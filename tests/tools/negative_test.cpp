// The generated negatives are what the other tests stand on: check that real readers
// see them as a camera's RAW files and that the scene lies as asked.
#include "tools/fixtures/negative.hpp"

#include <memory>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/raw/frame_decoder.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret::fixtures {
namespace {

camera_frame decode(const std::string& path)
{
    camera_frame frame;
    std::string failure;
    EXPECT_TRUE(decode_frame(path, false, frame, failure)) << failure;
    return frame;
}

// The decoded value of a channel at a point given in fractions of the frame.
unsigned short value_at(const camera_frame& frame, double u, double v, int channel)
{
    return frame.pixels.row(int(v * frame.pixels.height))[3 * int(u * frame.pixels.width) + channel];
}

TEST(GeneratedNegative, RawIdentifySeesABayerCamera)
{
    const testing_support::temporary_directory folder;
    make_negative(scene_kind::PICTURE, testing_support::small_negative(), folder / "picture.dng");
    const auto identified = testing_support::run_process("/usr/bin/raw-identify", {"-v", "picture.dng"},
                                                         {{"PATH", "/usr/bin"}}, folder.path());
    ASSERT_EQ(identified.exit_code, 0) << identified.output;
    for (const char* line : {"Camera: Lumaret Test Negative Camera", "Image size:  1600 x 1066", "Raw colors: 3",
                             "Filter pattern: RGGBRGGBRGGBRGGB", "Thumb size:   400 x 266", "DNG Version: 1.4.0.0"})
        EXPECT_NE(identified.output.find(line), std::string::npos) << line << "\n" << identified.output;
}

TEST(GeneratedNegative, OrientationsShowTheSameTarget)
{
    const testing_support::temporary_directory folder;
    negative_parameters parameters = testing_support::small_negative();
    make_negative(scene_kind::COLOR_TARGET, parameters, folder / "upright.dng");
    const camera_frame upright = decode((folder / "upright.dng").string());
    const int width = upright.pixels.width;
    const int height = upright.pixels.height;

    const std::pair<target_orientation, const char*> orientations[] = {
        {target_orientation::FLIPPED_VERTICALLY, "flipped"},
        {target_orientation::MIRRORED, "mirrored"},
        {target_orientation::ROTATED_180, "rotated"}};
    for (const auto& [orientation, name] : orientations) {
        parameters.orientation = orientation;
        make_negative(scene_kind::COLOR_TARGET, parameters, folder / (std::string(name) + ".dng"));
        const camera_frame turned = decode((folder / (std::string(name) + ".dng")).string());
        const bool flip_rows = orientation != target_orientation::MIRRORED;
        const bool flip_columns = orientation != target_orientation::FLIPPED_VERTICALLY;
        for (const auto& [x, y] : {std::pair{100, 100}, {400, 266}, {700, 480}, {250, 60}}) {
            const int source_x = flip_columns ? width - 1 - x : x;
            const int source_y = flip_rows ? height - 1 - y : y;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(turned.pixels.row(y)[3 * x + c], upright.pixels.row(source_y)[3 * source_x + c])
                    << name << " at " << x << "," << y;
        }
    }
}

// What a scan shows around a frame, exposed so that the camera's white balance would
// take the base past white: bare film, light through the holes and past the edge,
// the dark holder, edge print denser than the base.
TEST(GeneratedNegative, SurroundOfAScannedFrame)
{
    const testing_support::temporary_directory folder;
    negative_parameters parameters = testing_support::small_negative();
    parameters.surround = true;
    parameters.base_level = 0.4;
    parameters.vignetting = 0.0;
    const negative_facts facts = make_negative(scene_kind::PICTURE, parameters, folder / "scan.dng");
    EXPECT_GT(facts.decoded_base_value[0] / parameters.as_shot_neutral[0] * 0.7 / 0.4, 65535.0);
    const camera_frame scan = decode((folder / "scan.dng").string());
    for (int c = 0; c < 3; ++c) {
        const double base = facts.decoded_base_value[std::size_t(c)];
        EXPECT_NEAR(value_at(scan, 0.5, 0.15, c), base, 0.01 * base) << "rebate";
        EXPECT_NEAR(value_at(scan, 0.045, 0.5, c), base, 0.01 * base) << "gap between frames";
        EXPECT_GT(value_at(scan, 0.03, 0.1, c), 1.5 * base) << "sprocket hole";
        EXPECT_GT(value_at(scan, 0.5, 0.04, c), 1.5 * base) << "light leak";
        EXPECT_LT(value_at(scan, 0.5, 0.02, c), 0.01 * base) << "holder";
    }
    // Edge print: some characters along the lower rebate are exposed film.
    int inked = 0;
    for (double u = 0.1; u < 0.9; u += 0.002)
        inked += value_at(scan, u, 0.85, 1) < 0.5 * facts.decoded_base_value[1];
    EXPECT_GT(inked, 20);
}

TEST(GeneratedNegative, ReferenceDensitiesReadLikeADensitometer)
{
    const testing_support::temporary_directory folder;
    const negative_facts facts =
        make_negative(scene_kind::COLOR_TARGET, testing_support::small_negative(), folder / "target.dng");
    ASSERT_EQ(facts.reference.size(), 75u);
    write_reference_densities(folder / "target.txt", facts.reference);

    std::istringstream lines(testing_support::read_file(folder / "target.txt"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows.back(), fmt::format("{:.4f} {:.4f} {:.4f}", facts.base_density[0], facts.base_density[1],
                                       facts.base_density[2]));
    // The white patch (19) is the densest of the neutral row, the black one (24) the thinnest.
    EXPECT_GT(facts.reference[3 * 18 + 1], facts.reference[3 * 23 + 1] + 0.5);
    EXPECT_GT(facts.reference[3 * 23 + 1], facts.base_density[1]);
}

}  // namespace
}  // namespace lumaret::fixtures
