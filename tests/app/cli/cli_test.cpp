// The headless converter as scripts use it: the real program, real files.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <tiffio.h>

#include "tests/app/cli/cli_fixture.hpp"
#include "tests/support/negatives.hpp"
#include "tools/fixtures/dng_writer.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temporary_directory.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
using testing_support::CONFIGURATION;
using testing_support::FILM;
using testing_support::read_file;
using Cli = testing_support::cli_fixture;

// Width first, then height. A file that cannot be opened gives 0 x 0, so a missing positive shows
// up as a failed size comparison.
std::pair<std::uint32_t, std::uint32_t> tiff_size(const fs::path& path)
{
    TIFF* file = TIFFOpen(path.c_str(), "r");
    if (file == nullptr)
        return {0, 0};
    std::uint32_t width = 0, height = 0;
    TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(file);
    return {width, height};
}

// The same negative is converted twice, first to a path given with -o and cropped, then with
// neither, which has to put the whole frame next to the input under the extension .tiff.
TEST_F(Cli, ConvertsOneFileToTheNamedOutput)
{
    const fs::path input = negative("roll/frame1.dng");
    const auto result = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--crop", "0,0,0.5,1", "-o",
                             (folder / "out.tiff").string(), input.string()});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("converted 1, skipped 0, failed 0"), std::string::npos) << result.output;
    // The 600 x 400 mosaic becomes a positive of half that size each way, 300 x 200. The crop
    // keeps 0 to 0.5 of the width, 150 pixels, and the full height.
    EXPECT_EQ(tiff_size(folder / "out.tiff"), std::make_pair(150u, 200u));

    // Without -o the positive lands beside the negative.
    ASSERT_EQ(cli({"convert", "--config", CONFIGURATION, "--film", FILM, input.string()}).exit_code, 0);
    EXPECT_EQ(tiff_size(folder / "roll" / "frame1.tiff"), std::make_pair(300u, 200u));
}

// A folder with three negatives, a text file and a subfolder is converted with one job and with
// two. Both runs must count 3 converted and 2 skipped, skipping is no error, and the positives
// must agree byte for byte apart from their time of writing.
TEST_F(Cli, DirectoriesSkipWhatIsNotRawAndParallelRunsGiveTheSameBytes)
{
    negative("roll/a.dng");
    negative("roll/b.dng");
    negative("roll/c.dng", fixtures::scene_kind::COLOR_TARGET);
    testing_support::write_file(folder / "roll" / "notes.txt", "exposure notes");
    fs::create_directory(folder / "roll" / "sub");
    for (const char* jobs : {"1", "2"}) {
        // Made beforehand, because with several inputs -o has to name an existing directory; the
        // usage test below has the refusal.
        fs::create_directory(folder / (std::string("out") + jobs));
        const auto result = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "-j", jobs, "-o",
                                 (folder / (std::string("out") + jobs)).string(), (folder / "roll").string()});
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_NE(result.output.find("converted 3, skipped 2, failed 0"), std::string::npos) << result.output;
    }
    // Only the time of writing may differ.
    const std::regex date_time(R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d)");
    for (const char* name : {"a.tiff", "b.tiff", "c.tiff"}) {
        const std::string one = std::regex_replace(read_file(folder / "out1" / name), date_time, "");
        const std::string two = std::regex_replace(read_file(folder / "out2" / name), date_time, "");
        // 300 x 200 pixels of three 16-bit samples are 360000 bytes. The bound keeps two empty or
        // missing files from passing as equal.
        EXPECT_GT(one.size(), 300u * 200u * 6u);
        // Compared as a truth value, so that a mismatch prints the file's name and not two whole
        // images.
        EXPECT_TRUE(one == two) << name;
    }
}

// One good file, one that is no RAW file and one that does not exist go into a single run. The
// good one must still be converted, both others must be named, and the exit code is 1 although
// part of the work succeeded.
TEST_F(Cli, FailuresNameTheFileAndSetTheExitCode)
{
    const fs::path good = negative("good.dng");
    testing_support::write_file(folder / "bad.dng", "not a raw file");
    const auto result = cli({"convert", "--config", CONFIGURATION, "--film", FILM, good.string(),
                             (folder / "bad.dng").string(), (folder / "missing.dng").string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("Reading RAW file \"" + (folder / "bad.dng").string() + "\" failed"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find((folder / "missing.dng").string()), std::string::npos);
    EXPECT_NE(result.output.find("converted 1, skipped 0, failed 2"), std::string::npos) << result.output;
}

// Wrong command lines must end with exit code 2 and a message that says what was expected, and
// must leave the files in the folder as they were. The last part covers requests that are well
// formed but cannot be met by the image, which end with 1.
TEST_F(Cli, UsageErrors)
{
    const fs::path input = negative("frame.dng");
    // This is the name the positive of frame.dng would get by default. A case that went on to
    // convert would overwrite the copy, and the comparison after the loop would show it.
    fs::copy_file(input, folder / "frame.tiff");
    const std::string raw_bytes = read_file(input);
    // Each case pairs a command line with a part of the message it must produce. Among the numbers
    // are nan, inf and 1e400, which a range check written as two comparisons, or a plain text
    // conversion, could let through. Where the same input is given twice, the complaint is about
    // the output: two positives for one path, or a -o that is no directory.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"convert", "--config", CONFIGURATION, input.string()}, "--film is required"},
        {{"convert", "--config", CONFIGURATION, "--film", "Kodak Portra 1600", input.string()},
         "unknown film \"Kodak Portra 1600\"; the films are \"Black and white, contrasty development, CI 0.75\", "},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--calibration", "Studio", input.string()},
         "unknown calibration set \"Studio\"; the sets are \"Default\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--crop", "0.5,0,0.4,1", input.string()},
         "--crop needs 0 <= X0 < X1 <= 1"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--base", "0.1,0.2", input.string()},
         "--base expects 3 comma-separated numbers"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--crop-margin", "0.01", input.string()},
         "--crop-margin needs --crop auto"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--crop", "auto", "--crop-margin", "0.2",
          input.string()},
         "--crop-margin expects a number from 0 to 0.05, not \"0.2\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "-j", "0", input.string()},
         "-j expects a whole number"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "-o", (folder / "nowhere").string(),
          input.string(), input.string()},
         "-o must be an existing directory"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, input.string(), input.string()},
         "would both be written to"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "-o", input.string(), input.string()},
         "the positive of \"" + input.string() + "\" would be written over the input \"" + input.string() + "\""},
        {{"convert", "--film", FILM, "--frobnicate", input.string()}, "unknown option --frobnicate"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--roll", "sometimes", input.string()},
         "--roll expects auto or none, not \"sometimes\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--roll", "none", "--roll-from", input.string(),
          input.string()},
         "--roll none and --roll-from cannot be used together"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--gamma", "nan", input.string()},
         "--gamma expects a number from 0.5 to 2, not \"nan\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--dmin", "nan", input.string()},
         "--dmin expects a number from -0.2 to 0.5, not \"nan\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--dmax", "9", input.string()},
         "--dmax expects a number from 1 to 4.81648, not \"9\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--saturation", "1e400", input.string()},
         "--saturation expects a number from 0 to 2, not \"1e400\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--base", "inf,0.1,0.1", input.string()},
         "--base expects 3 comma-separated numbers from 0 to 4.81648, not \"inf,0.1,0.1\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--base", "-1,0.1,1e30", input.string()},
         "--base expects 3 comma-separated numbers from 0 to 4.81648"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "-o", "", input.string()},
         "-o needs a path, not an empty text"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, std::string(5000, 'a')},
         "INPUT: the path is 5000 characters long"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--gamma"}, "--gamma"},
        {{"calibrate", "--config", CONFIGURATION, "--film", FILM, "--film-base", "a", "--target", "b",
          "--reference", "c", "--replace"},
         "--replace goes with --save"},
        {{"calibrate", "--config", CONFIGURATION, "--film", FILM, "--film-base", "a", "--target", "b"},
         "give the target's reference: --reference (densities) or --chart-reference (colours)"},
        {{"calibrate", "--config", CONFIGURATION, "--film", FILM, "--film-base", "a", "--target", "b",
          "--reference", "c", "--chart-reference", "colorchecker"},
         "give the target's reference: --reference (densities) or --chart-reference (colours)"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--color-model", "film", input.string()},
         "--color-model expects density or scene, not \"film\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--exposure", "9", input.string()},
         "--exposure expects a number from -8 to 8, not \"9\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--neutral", "0.5,0.5,0.4,0.6", input.string()},
         "--neutral needs 0 <= X0 < X1 <= 1"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--neutral-from", input.string(), input.string()},
         "--neutral-from expects FILE:X0,Y0,X1,Y1"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--rotate", "45", input.string()},
         "--rotate expects 0, 90, 180, 270 or camera, not \"45\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--compression", "zip", input.string()},
         "--compression expects none, deflate or lzw, not \"zip\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--demosaic", "vng", input.string()},
         "--demosaic expects directional or ahd, not \"vng\""},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--color-model", "density", "--linear",
          input.string()},
         "linear output (--linear) needs the scene colour model (--color-model scene)"},
        {{"transmogrify"}, "unknown command transmogrify"},
    };
    // Messages are looked for as substrings, so a case may give just the start of a long one, such
    // as the list of films.
    for (const auto& [arguments, message] : cases) {
        const auto result = cli(arguments);
        EXPECT_EQ(result.exit_code, 2) << message;
        EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
    }
    // None of the refused commands may have touched the input, including the one that named it as
    // its own output.
    EXPECT_EQ(read_file(input), raw_bytes);
    EXPECT_EQ(read_file(folder / "frame.tiff"), raw_bytes);

    // After "--" a name that starts with a dash is an input.
    fs::copy_file(input, folder / "-frame.dng");
    // The name is relative and resolves because the fixture runs the program with the test's
    // folder as its working directory.
    const auto dashed = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--", "-frame.dng"});
    EXPECT_EQ(dashed.exit_code, 0) << dashed.output;
    EXPECT_TRUE(fs::exists(folder / "-frame.tiff"));

    // A region of no whole pixel is refused, never widened to the whole frame.
    const auto sliver = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--crop", "0,0,1,0.0005",
                             input.string()});
    // 0.0005 of 200 rows is a tenth of a row. The numbers themselves are in range and in order, so
    // this is no usage error: it depends on the size of the image, and the code is 1, not 2.
    EXPECT_EQ(sliver.exit_code, 1);
    EXPECT_NE(sliver.output.find("The region 0,0,1,0.0005 covers no whole pixel of the 300 x 200 image"),
              std::string::npos)
        << sliver.output;
    // The region for measuring the film base follows the same rule as the crop.
    const auto base_sliver = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--base-from",
                                  input.string() + ":0,0,1e-9,1e-9", input.string()});
    EXPECT_EQ(base_sliver.exit_code, 1);
    EXPECT_NE(base_sliver.output.find("covers no whole pixel"), std::string::npos) << base_sliver.output;
}

// A symbolic link given as output must be followed, with the positive landing in its target, while
// a device and a FIFO must be refused before anything is written to them.
TEST_F(Cli, OutputsThatAreNotRegularFilesAreRefusedAndLinksAreWrittenThrough)
{
    const fs::path input = negative("frame.dng");
    fs::create_directory(folder / "kept");
    // The target is relative to the link's own folder and does not exist yet, so the program has
    // to create the file at the far end of a dangling link.
    fs::create_symlink(fs::path("kept") / "positive.tiff", folder / "link.tiff");
    const auto linked = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "-o",
                             (folder / "link.tiff").string(), input.string()});
    EXPECT_EQ(linked.exit_code, 0) << linked.output;
    // Had the positive been renamed onto the link, the link would be gone and the kept folder
    // empty.
    EXPECT_TRUE(fs::is_symlink(folder / "link.tiff"));
    EXPECT_EQ(tiff_size(folder / "kept" / "positive.tiff"), std::make_pair(300u, 200u));

    // Nobody reads from this FIFO. A program that opened it for writing in the usual way would
    // wait for a reader, and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo((folder / "fifo.tiff").c_str(), 0600), 0);
    for (const fs::path& output : {fs::path("/dev/null"), folder / "fifo.tiff"}) {
        const auto refused = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "-o", output.string(),
                                  input.string()});
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_NE(refused.output.find(fmt::format("\"{}\" exists and is not a regular file", output.string())),
                  std::string::npos)
            << refused.output;
    }
    // Both must still be what they were; a file renamed over them would have changed their type.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(folder / "fifo.tiff"));
}

// The film base is measured in the middle of a frame of bare film, and the printed densities are
// compared with the value the generator put there.
TEST_F(Cli, MeasuresTheFilmBaseOnAClearFrame)
{
    fixtures::negative_parameters parameters = testing_support::small_negative();
    // Without the fall-off towards the corners the base has one value over the frame, so the
    // region chosen does not affect the result.
    parameters.vignetting = 0.0;
    const fixtures::negative_facts facts =
        fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "clear.dng");
    const fs::path input = negative("frame.dng");
    const auto result = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--base-from",
                             (folder / "clear.dng").string() + ":0.3,0.3,0.7,0.7", input.string()});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    std::smatch match;
    // Picks the three numbers that close a line after a colon, the base density in red, green and
    // blue.
    ASSERT_TRUE(std::regex_search(result.output, match, std::regex(R"(: ([\d.]+) ([\d.]+) ([\d.]+)\n)")))
        << result.output;
    // A density is the negative decimal logarithm of the share of full scale: a tenth of 65535
    // would be 1.0, a hundredth 2.0. The match counts from 1 because entry 0 is the whole text
    // found.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(std::stod(match[c + 1]), -std::log10(facts.decoded_base_value[c] / 65535.0), 0.002);
}

// The mean colour of a TIFF's pixels around a point given in fractions.
std::array<double, 3> tiff_colour_around(const fs::path& path, double u, double v)
{
    TIFF* file = TIFFOpen(path.c_str(), "r");
    std::uint32_t width = 0, height = 0;
    TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file, TIFFTAG_IMAGELENGTH, &height);
    // Expects three 16-bit samples to a pixel; a grey positive does not fit this function.
    std::vector<std::uint16_t> row(3 * width);
    std::array<double, 3> sum{};
    const int cx = int(u * width), cy = int(v * height);
    // Averages 7 x 7 pixels, hence the division by 49. The point must lie at least 3 pixels inside
    // the image on each side, since the rows and columns are not clamped.
    for (int y = cy - 3; y <= cy + 3; ++y) {
        TIFFReadScanline(file, row.data(), std::uint32_t(y));
        for (int x = cx - 3; x <= cx + 3; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                sum[c] += row[3 * std::size_t(x) + c] / 49.0;
    }
    TIFFClose(file);
    return sum;
}

// With no base given, each file finds its own, a roll takes one for all its frames,
// and what was found, where, is printed; a frame without bare film is told apart.
TEST_F(Cli, FindsTheFilmBaseOnTheFramesThemselves)
{
    // Takes a frame with its surround of bare film first, then one without, which is tried alone
    // and again within a roll.
    fixtures::negative_parameters parameters = testing_support::scanned_frame();
    parameters.width = 600;
    parameters.height = 400;
    const fixtures::negative_facts facts = fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters,
                                                                   folder / "frame.dng");
    const auto single = cli({"convert", "--config", CONFIGURATION, "--film", FILM, (folder / "frame.dng").string()});
    ASSERT_EQ(single.exit_code, 0) << single.output;
    std::smatch match;
    // Group 1 is the file, groups 2 to 5 are the left, top, right and bottom of the region, and
    // groups 6 to 8 the densities. The checks below index the match by these numbers.
    const std::regex found(R"re(film base found on "([^"]+)" at ([\d.]+),([\d.]+),([\d.]+),([\d.]+): ([\d.]+) ([\d.]+) ([\d.]+))re");
    ASSERT_TRUE(std::regex_search(single.output, match, found)) << single.output;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(std::stod(match[6 + c]), -std::log10(facts.decoded_base_value[std::size_t(c)] / 65535.0), 0.01);
    EXPECT_GT(std::stod(match[4]) - std::stod(match[2]), 0.5);  // the rebate runs along the frame
    EXPECT_EQ(cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--base", "auto", "-o",
                   (folder / "auto.tiff").string(), (folder / "frame.dng").string()})
                  .exit_code,
              0);
    // Asking for auto must do what leaving --base out does. The lengths are compared and not the
    // bytes, since the time of writing stored in the two files may differ.
    EXPECT_EQ(read_file(folder / "auto.tiff").size(), read_file(folder / "frame.tiff").size());

    // A frame cropped inside its picture shows no bare film: alone it fails and says why.
    const fs::path inside = folder / "roll" / "inside.dng";
    fs::create_directories(inside.parent_path());
    // Leaves out the surround, and with it the bare film that the search relies on.
    parameters.surround = false;
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, inside);
    const auto alone = cli({"convert", "--config", CONFIGURATION, "--film", FILM, inside.string()});
    EXPECT_EQ(alone.exit_code, 1);
    EXPECT_NE(alone.output.find("\"" + inside.string() + "\": no film base found: the frame shows no bare film"),
              std::string::npos)
        << alone.output;

    // In a roll it takes the roll's, found on the other frames.
    fs::copy_file(folder / "frame.dng", folder / "roll" / "a.dng");
    // Both copies show bare film, so the median reported below is taken over 2 frames, although
    // the folder holds 3.
    fs::copy_file(folder / "frame.dng", folder / "roll" / "b.dng");
    const auto roll = cli({"convert", "--config", CONFIGURATION, "--film", FILM, (folder / "roll").string()});
    EXPECT_EQ(roll.exit_code, 0) << roll.output;
    // The output must say which base the roll took, from how many frames, and which frame had to
    // borrow it. The last check makes sure that this frame is converted and not counted as failed.
    EXPECT_NE(roll.output.find("film base of the roll: "), std::string::npos) << roll.output;
    EXPECT_NE(roll.output.find(", the median of 2 frames"), std::string::npos) << roll.output;
    EXPECT_NE(roll.output.find("no film base on \"" + inside.string() + "\"; the roll's is used"), std::string::npos);
    EXPECT_NE(roll.output.find("converted 3, skipped 0, failed 0"), std::string::npos);
}

// --crop auto: each frame converted within its picture, found inside the rebate,
// the holes and the holder; a frame without a border around its picture whole.
TEST_F(Cli, CropsEachFrameToItsPictureOnRequest)
{
    // Four frames share one set of parameters, changed between the calls: a straight one, a tilted
    // one, one with a smaller picture and one without a border. Changes that must not carry over
    // to the next frame are set back first.
    fixtures::negative_parameters parameters = testing_support::scanned_frame();
    parameters.width = 600;
    parameters.height = 400;
    const fs::path roll = folder / "roll";
    fs::create_directories(roll);
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, roll / "framed.dng");
    parameters.strip_tilt = 6.0;
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, roll / "turned.dng");
    parameters.strip_tilt = 0.0;
    // Not the roll's size: a side found wrong would look like this.
    parameters.picture = {0.12, 0.2, 0.88, 0.8};
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, roll / "smaller.dng");
    // Back to the usual picture, so that the missing surround is what sets this last frame apart.
    parameters.picture = fixtures::PICTURE_RECTANGLE;
    parameters.surround = false;
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, roll / "whole.dng");
    const auto result = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--crop", "auto", roll.string()});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    // The picture spans 0.07 to 0.93 of the 300 x 200 frame across and 0.17 to 0.83
    // down, turned or not; the margin takes 0.6 pixels off each side.
    for (const char* name : {"framed.tiff", "turned.tiff"}) {
        const auto [width, height] = tiff_size(roll / name);
        // 0.86 * 300 - 1.2 is 256.8 pixels across and, below, 0.66 * 200 - 1.2 is 130.8 down. The
        // 2 pixels of tolerance leave room for where the edges are found and for rounding to whole
        // pixels.
        EXPECT_NEAR(double(width), 0.86 * 300 - 1.2, 2.0) << name;
        EXPECT_NEAR(double(height), 0.66 * 200 - 1.2, 2.0) << name;
    }
    // Two different reasons lead to the full 300 x 200: this frame shows no border at all, and the
    // next has a picture that does not match the roll's, so its edges are not trusted.
    EXPECT_EQ(tiff_size(roll / "whole.tiff"), std::make_pair(300u, 200u));
    EXPECT_EQ(tiff_size(roll / "smaller.tiff"), std::make_pair(300u, 200u));
    EXPECT_NE(result.output.find("picture of the roll: 86.0 % x 66.0 % of the frame"), std::string::npos)
        << result.output;
    // The sizes follow from the fractions set above: 0.76 * 300 = 228 and 0.6 * 200 = 120 for this
    // frame, against 0.86 * 300 = 258 and 0.66 * 200 = 132 for the roll.
    EXPECT_NE(result.output.find("\"" + (roll / "smaller.dng").string() +
                                 "\": its picture (228 x 120 pixels) is not the size of the roll's (258 x 132)"),
              std::string::npos)
        << result.output;
    const std::string straightened =
        "\"" + (roll / "turned.dng").string() + "\": cropped to its picture, straightened by ";
    // The angle stands right behind this text, so the position found also tells where to read the
    // number. The assertion comes first because substr with npos would be out of range.
    const std::size_t said = result.output.find(straightened);
    ASSERT_NE(said, std::string::npos) << result.output;
    // The strip was tilted by 6 degrees, so the correction is the same angle with the opposite
    // sign.
    EXPECT_NEAR(std::stod(result.output.substr(said + straightened.size())), -6.0, 0.1);
    EXPECT_NE(result.output.find("\"" + (roll / "framed.dng").string() + "\": cropped to its picture, 0.07"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("\"" + (roll / "whole.dng").string() +
                                 "\": no border around its picture was seen; converted uncropped"),
              std::string::npos)
        << result.output;
}

// A folder is one roll: solved once, its solution written beside the positives and
// recorded in each; converting again from the solution, or with another number of
// jobs, gives the same positives, and a frame of another light is named.
TEST_F(Cli, ARollIsSolvedOnceAndConvertsTheSameAgainFromItsSolution)
{
    // Each frame with the light on its scene in red, green and blue. Two share a neutral light;
    // the third is far redder and has less than half the blue, so the roll's neutral cannot suit
    // it.
    const std::pair<const char*, std::array<double, 3>> frames[] = {
        {"a.dng", {1.0, 1.0, 1.0}}, {"b.dng", {1.0, 1.0, 1.0}}, {"c.dng", {1.6, 1.0, 0.45}}};
    // a.dng and c.dng have the same kind of colours, so what sets c.dng apart from a.dng is its
    // light; b.dng differs in colours and must still count as a frame of the roll.
    lumaret::tools::target_colours colours[] = {lumaret::tools::target_colours::grey_rich,
                                                lumaret::tools::target_colours::high_key,
                                                lumaret::tools::target_colours::grey_rich};
    fs::create_directories(folder / "Roll 7");
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        fixtures::negative_parameters parameters = testing_support::scanned_frame();
        parameters.width = 600;
        parameters.height = 400;
        parameters.colours = colours[i];
        parameters.scene_light = frames[i].second;
        fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, folder / "Roll 7" / frames[i].first);
    }
    // Converts the whole folder into a new folder of the given name. The extra options come before
    // the input, and the output folder has to be new, or the runs compared below could mix their
    // files.
    const auto convert = [&](const std::string& output, std::vector<std::string> extra) {
        fs::create_directory(folder / output);
        std::vector<std::string> arguments{"convert", "--config", CONFIGURATION, "--film", FILM, "--color-model",
                                           "scene", "-o", (folder / output).string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back((folder / "Roll 7").string());
        return cli(arguments);
    };
    const auto solved = convert("solved", {"-j", "2"});
    ASSERT_EQ(solved.exit_code, 0) << solved.output;
    // The solution takes its name from the folder of the roll, the blank included.
    const fs::path solution = folder / "solved" / "Roll 7.roll.json";
    const std::string said_lines[] = {"analysing the roll: 3 frames", "film base of the roll: ",
                                      "neutral of the roll: gains red ", "print exposure of the roll: ",
                                      "\"c.dng\": its own neutral (red ", "Converted with its own neutral",
                                      "roll solution written to \"" + solution.string() + "\"",
                                      "converted 3, skipped 0, failed 0"};
    for (const std::string& said : said_lines)
        EXPECT_NE(solved.output.find(said), std::string::npos) << said << "\n" << solved.output;
    // The frames in the common light must not be given a neutral of their own.
    EXPECT_EQ(solved.output.find("\"a.dng\": its own neutral"), std::string::npos) << solved.output;
    const nlohmann::json written = nlohmann::json::parse(read_file(solution));
    EXPECT_EQ(written["roll"], "Roll 7");
    EXPECT_EQ(written["frames"].size(), 3u);
    // The frames are listed in the order of their names, so index 2 is c.dng, the one in the
    // different light.
    EXPECT_EQ(written["frames"][2]["flagged"], true);
    // The recipe is plain text inside the TIFF, so it can be searched for in the raw bytes without
    // a TIFF reader.
    const std::string recipe = read_file(folder / "solved" / "a.tiff");
    EXPECT_NE(recipe.find(R"("roll":{"name":"Roll 7","neutral":"roll","exposure_offset":)"), std::string::npos);
    EXPECT_NE(read_file(folder / "solved" / "c.tiff").find(R"("neutral":"automatic")"), std::string::npos);

    // Reads the stored solution back instead of solving again, and with another number of jobs, so
    // that neither may change a positive.
    const auto again = convert("again", {"-j", "1", "--roll-from", solution.string()});
    ASSERT_EQ(again.exit_code, 0) << again.output;
    EXPECT_NE(again.output.find("roll solution of \"Roll 7\" read from"), std::string::npos) << again.output;
    const auto one_job = convert("one job", {"-j", "1"});
    ASSERT_EQ(one_job.exit_code, 0) << one_job.output;
    const std::regex date_time(R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d)");
    // With the time of writing taken out, the bytes of each positive must agree across three runs:
    // solved with two jobs, converted from the stored solution, and solved anew with one job.
    for (const char* name : {"a.tiff", "b.tiff", "c.tiff"}) {
        const std::string first = std::regex_replace(read_file(folder / "solved" / name), date_time, "");
        EXPECT_TRUE(first == std::regex_replace(read_file(folder / "again" / name), date_time, "")) << name;
        EXPECT_TRUE(first == std::regex_replace(read_file(folder / "one job" / name), date_time, "")) << name;
    }
    // Compared without taking anything out: the solution must not depend on the number of jobs,
    // nor hold anything that changes from run to run.
    EXPECT_EQ(read_file(folder / "one job" / "Roll 7.roll.json"), read_file(solution));

    // Frame by frame as before: no solution, nothing of a roll in the positives.
    const auto alone = convert("alone", {"--roll", "none"});
    ASSERT_EQ(alone.exit_code, 0) << alone.output;
    EXPECT_FALSE(fs::exists(folder / "alone" / "Roll 7.roll.json"));
    EXPECT_EQ(read_file(folder / "alone" / "a.tiff").find(R"("roll":)"), std::string::npos);

    // A damaged solution is named and nothing is converted.
    testing_support::write_file(folder / "damaged.json", "{\"roll\": \"Roll 7\"}");
    // The file is valid JSON and has the right roll name, but lacks the rest of a solution.
    // Parsing alone would therefore accept it.
    const auto damaged = convert("damaged", {"--roll-from", (folder / "damaged.json").string()});
    EXPECT_EQ(damaged.exit_code, 1);
    EXPECT_NE(damaged.output.find("the roll solution \"" + (folder / "damaged.json").string() + "\" cannot be used"),
              std::string::npos)
        << damaged.output;
    // The refusal has to come before the first positive is written.
    EXPECT_TRUE(fs::is_empty(folder / "damaged"));
}

// Densities above the base are ratios: the scanning exposure and the camera's channel
// multipliers cancel. Scanned a stop brighter, past white had the camera balanced
// it, the negative gives the same positive.
TEST_F(Cli, AStopMoreScanningExposureGivesTheSamePositive)
{
    fixtures::negative_parameters parameters = testing_support::scanned_frame();
    parameters.noise = 1.0;
    std::vector<fs::path> positives;
    // From 0.45 to 0.9 the level of the film base doubles, which is one stop.
    for (const double level : {0.45, 0.9}) {
        parameters.base_level = level;
        const fs::path input = folder / fmt::format("scan-{}.dng", level);
        fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, input);
        positives.push_back(folder / fmt::format("scan-{}.tiff", level));
        const auto result = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--color-model", "scene",
                                 "--crop", "0.1,0.2,0.9,0.8", "-o", positives.back().string(), input.string()});
        ASSERT_EQ(result.exit_code, 0) << result.output;
        // The brighter scan must still lie below the clipping warning, or the comparison would be
        // between a whole negative and a clipped one.
        EXPECT_EQ(result.output.find("clip level"), std::string::npos) << result.output;
    }
    // The points are fractions of the cropped positive, about 240 x 120 pixels. Even the lowest,
    // at 0.95, has its centre on row 114 and reads rows 111 to 117, inside the image.
    for (const auto& [u, v] : {std::pair{0.3, 0.5}, {0.75, 0.25}, {0.7, 0.6}, {0.5, 0.95}}) {
        const std::array<double, 3> dim = tiff_colour_around(positives[0], u, v);
        const std::array<double, 3> bright = tiff_colour_around(positives[1], u, v);
        // A channel may differ by one per cent of full scale, about 655 steps of 65535.
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(bright[c], dim[c], 0.01 * 65535.0) << u << "," << v << " channel " << c;
    }
}

// Where the film base itself reaches the sensor's clip level, the colours cannot be right: say so.
TEST_F(Cli, AClippedFilmBaseIsNamedWithItsChannel)
{
    fixtures::negative_parameters parameters = testing_support::scanned_frame();
    // Above the levels 0.45 and 0.9 of the test before, which must stay free of this warning.
    parameters.base_level = 1.2;
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, folder / "bright.dng");
    fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "clear.dng");
    const std::string warning = "reaches the sensor's clip level in red: scan with less exposure";
    const auto automatic = cli({"convert", "--config", CONFIGURATION, "--film", FILM, (folder / "bright.dng").string()});
    // The message names the file the base was taken from: the frame itself when the base is found
    // automatically, and the clear frame below, when --base-from supplies it.
    EXPECT_NE(automatic.output.find("the film base of \"" + (folder / "bright.dng").string() + "\" " + warning),
              std::string::npos)
        << automatic.output;
    // No region follows the file name, unlike in the test that measures a clear frame, so this
    // covers the short form as well.
    const auto measured = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--base-from",
                               (folder / "clear.dng").string(), (folder / "bright.dng").string()});
    EXPECT_NE(measured.output.find("the film base of \"" + (folder / "clear.dng").string() + "\" " + warning),
              std::string::npos)
        << measured.output;
    // A second message, about the frame being converted: its own samples are clipped too,
    // whichever file the base came from.
    EXPECT_NE(measured.output.find("% of the samples of \"" + (folder / "bright.dng").string() +
                                   "\" reach the sensor's clip level in red"),
              std::string::npos)
        << measured.output;
}

// The neutral is measured once, on a grey patch of the target, and applied to both files of the
// run. The film base comes from a clear frame and the exposure is fixed at 0, so neither is
// estimated from the pictures.
TEST_F(Cli, BalancesOnANeutralRegionOfAnotherFrame)
{
    const fs::path clear = negative("clear.dng", fixtures::scene_kind::CLEAR_FRAME);
    const fs::path target = negative("target.dng", fixtures::scene_kind::COLOR_TARGET);
    const fs::path picture = negative("picture.dng");
    // The target's middle grey (neutral 5) is the neutral; the picture is converted with it too.
    const auto result = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--color-model", "scene",
                             "--exposure", "0", "--base-from", clear.string(), "--neutral-from",
                             target.string() + ":0.55,0.765,0.59,0.805", target.string(), picture.string()});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("neutral measured on \"" + target.string() + "\""), std::string::npos)
        << result.output;
    // The picture has no neutral region of its own, so a line with its gains shows that those
    // measured on the target reached it.
    EXPECT_NE(result.output.find(picture.string() + ": neutral balance gains red"), std::string::npos);
    // Read inside the measured region: on the 300 x 200 positive it spans columns 165 to 177 and
    // rows 153 to 161, and the 7 x 7 pixels around column 170, row 157 stay within it.
    const std::array<double, 3> grey = tiff_colour_around(folder / "target.tiff", 0.5688, 0.785);
    // Red and blue are compared with green as ratios, since how light the patch comes out does not
    // matter here.
    EXPECT_NEAR(grey[0] / grey[1], 1.0, 0.01) << grey[0] << " " << grey[1] << " " << grey[2];
    EXPECT_NEAR(grey[2] / grey[1], 1.0, 0.01);
}

// What other programs read from a positive: its profile, how it was made, the camera.
TEST_F(Cli, PositivesCarryTheirProfileRecipeAndCamera)
{
    const fs::path input = negative("frame.dng");
    const std::vector<std::string> common = {"convert", "--config", CONFIGURATION, "--film", FILM,
                                             "--crop", "0,0,0.5,1", input.string()};
    // Adds the options and the output path to the shared arguments, in front of the input, which
    // has to stay last, and returns the path of the positive.
    const auto written = [&](const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> arguments = common;
        options.insert(options.end(), {"-o", (folder / name).string()});
        arguments.insert(arguments.end() - 1, options.begin(), options.end());
        const auto result = cli(arguments);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        return folder / name;
    };
    const fs::path plain = written("plain.tiff", {});
    // Turns, mirrors, compresses and changes the encoding in one run; the checks of this file
    // further down look for each of these in its tags or its recipe.
    const fs::path turned = written("turned.tiff", {"--rotate", "90", "--mirror", "--compression", "deflate",
                                                    "--color-model", "scene", "--linear", "--exposure", "0.5"});
    const fs::path full = written("full.tiff", {"--full-size", "--compression", "lzw"});
    const fs::path full_ahd = written("full-ahd.tiff", {"--full-size", "--demosaic", "ahd"});
    EXPECT_EQ(tiff_size(plain), std::make_pair(150u, 200u));
    // The crop is the left half of the frame as shown, 200 x 300 when turned.
    EXPECT_EQ(tiff_size(turned), std::make_pair(100u, 300u));
    // At full size the mosaic gives 600 x 400, so the left half is 300 x 400, twice the default
    // each way. Both demosaicing methods must keep that size.
    EXPECT_EQ(tiff_size(full), std::make_pair(300u, 400u));
    EXPECT_EQ(tiff_size(full_ahd), std::make_pair(300u, 400u));

    const auto info = [&](const fs::path& file) {
        return testing_support::run_process("/usr/bin/tiffinfo", {file.string()}, {}, folder.path()).output;
    };
    const std::string plain_info = info(plain);
    EXPECT_NE(plain_info.find("ICC Profile: <present>"), std::string::npos) << plain_info;
    EXPECT_NE(plain_info.find("Make: Lumaret"), std::string::npos);
    EXPECT_NE(plain_info.find("Compression Scheme: None"), std::string::npos);
    std::smatch description;
    // A dot does not match a line break, so the capture ends with the line; the recipe must be
    // printed on a single one to be parsed below.
    ASSERT_TRUE(std::regex_search(plain_info, description, std::regex("ImageDescription: (.*)\n")));
    const nlohmann::json recipe = nlohmann::json::parse(description[1].str());
    EXPECT_EQ(recipe["source"], "frame.dng");
    EXPECT_EQ(recipe["film"], FILM);
    EXPECT_EQ(recipe["calibration"], "Default");
    // No colour model was asked for in this run, so this one comes from the configuration.
    EXPECT_EQ(recipe["color_model"], "scene");
    EXPECT_EQ(recipe["crop"], nlohmann::json({0.0, 0.0, 0.5, 1.0}));
    EXPECT_EQ(recipe["encoding"], "sRGB");

    // How full size was demosaiced, by default and when asked for.
    EXPECT_NE(info(full).find(R"("full_size":true,"demosaic":"directional")"), std::string::npos) << info(full);
    EXPECT_NE(info(full_ahd).find(R"("demosaic":"ahd")"), std::string::npos);
    // At the default half size the recipe must not mention a demosaicing method.
    EXPECT_EQ(plain_info.find("demosaic"), std::string::npos);

    const std::string turned_info = info(turned);
    EXPECT_NE(turned_info.find("Compression Scheme: AdobeDeflate"), std::string::npos) << turned_info;
    EXPECT_NE(turned_info.find("Predictor: horizontal differencing"), std::string::npos);
    EXPECT_NE(turned_info.find(R"("orientation":{"rotate":90,"mirror":true})"), std::string::npos);
    // The search spans two neighbouring entries, so their order in the recipe and the spelling
    // without blanks are part of what is checked.
    EXPECT_NE(turned_info.find(R"("exposure":{"ev":0.5,"automatic":false},"encoding":"linear sRGB")"),
              std::string::npos);
    EXPECT_NE(info(full).find("Compression Scheme: LZW"), std::string::npos);

    // ImageMagick reads the profiles by their names.
    const auto identify = [&](const fs::path& file) {
        return testing_support::run_process("/usr/bin/identify", {"-verbose", file.string()}, {}, folder.path())
            .output;
    };
    // The description inside the profile is what other programs show, and it has to differ between
    // the encoded and the linear positive.
    EXPECT_NE(identify(plain).find("icc:description: sRGB built-in"), std::string::npos) << identify(plain);
    EXPECT_NE(identify(turned).find("icc:description: Linear sRGB"), std::string::npos);
}

// Checks the commands that convert nothing: the list of films and calibration sets, the version
// and the help of two commands.
TEST_F(Cli, ListsFilmsAndSetsAndKnowsItsVersion)
{
    const auto listed = cli({"list", "--config", CONFIGURATION});
    EXPECT_EQ(listed.exit_code, 0);
    // The line breaks on both sides make this a whole line, so a longer film name that contains
    // this one would not do.
    EXPECT_NE(listed.output.find("\n  Fujifilm C200\n"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("Calibration sets:\n  Default\n"), std::string::npos) << listed.output;
    // The whole output is compared, so this text has to change together with the program's
    // version.
    EXPECT_EQ(cli({"--version"}).output, "lumaret-cli 0.2\n");
    for (const char* command : {"convert", "list"})
        EXPECT_EQ(cli({command, "--help"}).exit_code, 0);
}

// Follows a calibration set through its life: fitted and printed as JSON, saved, listed, protected
// against overwriting, replaced, used in conversions, cut down to an older form and refused where
// that lacks data. The steps build on each other, as the later ones use the set saved by the
// earlier ones.
TEST_F(Cli, CalibratesAndStoresASet)
{
    // A data folder of our own, so that the stored set does not land in the shipped data.
    fs::copy(LUMARET_RESOURCES_PATH, folder / "data", fs::copy_options::recursive);
    const std::string configuration = (folder / "data" / "default.toml").string();
    fixtures::negative_parameters parameters = testing_support::small_negative();
    // The target lies mirrored on the film. The command is not told so and has to report it, in
    // the JSON as well as in the text.
    parameters.orientation = fixtures::target_orientation::MIRRORED;
    fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "clear.dng");
    const fixtures::negative_facts facts =
        fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, folder / "target.dng");
    // The reference handed to the command holds the densities the generator used, so the fit has a
    // known truth to meet.
    fixtures::write_reference_densities(folder / "target.txt", facts.reference);
    const std::vector<std::string> inputs = {"calibrate", "--config", configuration, "--film-base",
                                             (folder / "clear.dng").string(), "--target",
                                             (folder / "target.dng").string(), "--reference",
                                             (folder / "target.txt").string(), "--film", FILM};

    std::vector<std::string> as_json = inputs;
    as_json.push_back("--json");
    const auto json = cli(as_json);
    ASSERT_EQ(json.exit_code, 0) << json.output;
    // Parsing the whole output fails if a progress line or a warning is mixed into it, so with
    // --json the command must print the document alone.
    const nlohmann::json document = nlohmann::json::parse(json.output);
    EXPECT_EQ(document["film_base"].size(), 3u);
    EXPECT_EQ(document["rows"], 4);
    EXPECT_EQ(document["columns"], 6);
    EXPECT_EQ(document["orientation"], "MIRRORED");
    EXPECT_EQ(document["rms"].size(), 3u);
    for (const char* statistic : {"min", "max", "mean", "std"})
        EXPECT_TRUE(document["delta_e"][statistic].is_number()) << statistic;
    for (const char* statistic : {"min", "max", "mean", "std"})
        EXPECT_TRUE(document["delta_e_scene"][statistic].is_number()) << statistic;
    // Pairs the name of each set of coefficients in the document with the count it must have.
    for (const auto& [key, size] : {std::pair{"transform_linear", 9u}, {"transform_polynomial", 18u},
                                    {"cct_linear", 9u}, {"cct_polynomial", 18u}, {"scene_linear", 9u},
                                    {"scene_polynomial", 18u}})
        EXPECT_EQ(document[key].size(), size) << key;

    std::vector<std::string> saving = inputs;
    saving.insert(saving.end(), {"--save", "Studio Scan"});
    const auto saved = cli(saving);
    ASSERT_EQ(saved.exit_code, 0) << saved.output;
    EXPECT_NE(saved.output.find("Colour target: 4 rows x 6 columns, MIRRORED"), std::string::npos);
    EXPECT_TRUE(std::regex_search(saved.output, std::regex("density model +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+\n")))
        << saved.output;
    EXPECT_TRUE(std::regex_search(saved.output, std::regex("scene model +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+\n")));
    // The file name differs from the name of the set: the blank becomes a dash. The older form
    // below is written to that file.
    EXPECT_NE(saved.output.find("Saved calibration set \"Studio Scan\" as \"Studio-Scan.calibration\""),
              std::string::npos)
        << saved.output;
    EXPECT_NE(cli({"list", "--config", configuration}).output.find("  Studio Scan\n"), std::string::npos);
    // The very same command again: the name is taken now, and the refusal counts as a usage error,
    // exit code 2.
    const auto kept = cli(saving);
    EXPECT_EQ(kept.exit_code, 2);
    EXPECT_NE(kept.output.find("a calibration set \"Studio Scan\" exists already; give --replace to replace it"),
              std::string::npos)
        << kept.output;
    saving.push_back("--replace");
    EXPECT_EQ(cli(saving).exit_code, 0);

    // A name that once went into the configuration unquoted and made it unreadable.
    const std::string quoted_name = "Bob's \"Ωμέγα\"\tback\\slash";
    std::vector<std::string> awkward = inputs;
    awkward.insert(awkward.end(), {"--save", quoted_name});
    ASSERT_EQ(cli(awkward).exit_code, 0);
    const auto listed = cli({"list", "--config", configuration});
    EXPECT_EQ(listed.exit_code, 0) << listed.output;
    // The name must come back exactly as given, so the escaping on writing and the reading have to
    // undo each other.
    EXPECT_NE(listed.output.find("  " + quoted_name + "\n"), std::string::npos) << listed.output;
    EXPECT_EQ(cli({"convert", "--config", configuration, "--film", FILM, "--calibration", "Studio Scan",
                   (folder / "target.dng").string()})
                  .exit_code,
              0);
    const auto scene = cli({"convert", "--config", configuration, "--film", FILM, "--calibration", "Studio Scan",
                            "--color-model", "scene", "--neutral", "auto", (folder / "target.dng").string()});
    EXPECT_EQ(scene.exit_code, 0) << scene.output;
    // Asked for, the frame's own estimate is used, and how sure it is said; through the
    // calibrated set's matrix its greys are already grey.
    std::smatch gains;
    // Group 1 is the red gain and group 2 the blue one; green is fixed at 1. The confidence and
    // the sign of the exposure are required by the pattern but not compared with a value.
    ASSERT_TRUE(std::regex_search(scene.output, gains,
                                  std::regex("neutral balance gains red ([0-9.]+), green 1, blue ([0-9.]+) "
                                             "\\(automatic, confidence [0-9.]+\\); exposure [-+][0-9.]+ EV")))
        << scene.output;
    // Gains near 1 mean that the set already turns the target's greys into grey, leaving the
    // neutral balance next to nothing to do.
    EXPECT_NEAR(std::stod(gains[1]), 1.0, 0.03);
    EXPECT_NEAR(std::stod(gains[2]), 1.0, 0.03);

    // A set saved before the scene model converts in the density model only.
    const fs::path set = folder / "data" / "calibration" / "Studio-Scan.calibration";
    // Builds the older form from the present file: a new 8-byte header, then 432 bytes taken from
    // offset 12, 440 in all. The explicit length 8 is needed because the header contains zero
    // bytes, at the first of which the text would otherwise end.
    testing_support::write_file(set, std::string("LMTX\x02\0\0\0", 8) + read_file(set).substr(12, 432));
    const std::vector<std::string> old_conversion = {"convert", "--config", configuration, "--film", FILM,
                                                     "--calibration", "Studio Scan", "--color-model", "density",
                                                     (folder / "target.dng").string()};
    EXPECT_EQ(cli(old_conversion).exit_code, 0);
    std::vector<std::string> old_scene = old_conversion;
    // The last three arguments are --color-model, density and the input. Erasing from the third
    // last up to, but not including, the last removes the option with its value and keeps the
    // input.
    old_scene.erase(old_scene.end() - 3, old_scene.end() - 1);  // the configuration's model: scene
    const auto refused_scene = cli(old_scene);
    // The older set lacks what the scene model needs, so the conversion must stop with advice and
    // not fall back silently to something else.
    EXPECT_EQ(refused_scene.exit_code, 1);
    EXPECT_NE(refused_scene.output.find("The calibration set \"Studio Scan\" was saved before the scene colour "
                                        "model and holds no colour correction for it: calibrate it again, or "
                                        "convert with the density model"),
              std::string::npos)
        << refused_scene.output;

    // A heading without a line of numbers: the file can be read but has nothing to fit to.
    testing_support::write_file(folder / "target.txt", "red,green,blue\n");
    const auto refused = cli(inputs);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.output.find("Reference file \"" + (folder / "target.txt").string() + "\": it holds no numbers"),
              std::string::npos)
        << refused.output;
}

// A chart photographed on the film, with its maker's published colours: the fit's
// figures side by side, the set saved, and conversions with it no longer uncalibrated.
TEST_F(Cli, CalibratesFromAChartsPublishedColours)
{
    // Works on a copy of the data folder, as saving a set changes the configuration and adds a
    // file beside it.
    fs::copy(LUMARET_RESOURCES_PATH, folder / "data", fs::copy_options::recursive);
    const std::string configuration = (folder / "data" / "default.toml").string();
    negative("clear.dng", fixtures::scene_kind::CLEAR_FRAME);
    negative("chart.dng", fixtures::scene_kind::COLOR_TARGET);
    const std::vector<std::string> inputs = {"calibrate", "--config", configuration, "--film-base",
                                             (folder / "clear.dng").string(), "--target",
                                             (folder / "chart.dng").string(), "--chart-reference", "colorchecker",
                                             "--film", FILM};
    std::vector<std::string> as_json = inputs;
    as_json.push_back("--json");
    const auto json = cli(as_json);
    ASSERT_EQ(json.exit_code, 0) << json.output;
    const nlohmann::json document = nlohmann::json::parse(json.output);
    EXPECT_EQ(document["reference"], "chart");
    EXPECT_EQ(document["candidates"].size(), 15u);
    // The first mean is taken over the patches the fit was made from, the second over patches left
    // out of it in turn. A fit does better on what it has seen, so the first must not exceed the
    // second.
    const double in_sample = document["delta_e_scene"]["mean"], left_out =
                                                                     document["delta_e_scene_cross_validated"]["mean"];
    EXPECT_LE(in_sample, left_out);
    EXPECT_LT(left_out, 8.0);  // the generator's surfaces are not the published chart's
    EXPECT_TRUE(document["exposure_ev"].is_number());

    std::vector<std::string> saving = inputs;
    saving.insert(saving.end(), {"--save", "Chart Rig"});
    const auto saved = cli(saving);
    ASSERT_EQ(saved.exit_code, 0) << saved.output;
    // Looks for just the start of the line, which leaves open which of the fits with 3 rows was
    // chosen.
    EXPECT_NE(saved.output.find("Kept: 3 x "), std::string::npos) << saved.output;
    EXPECT_TRUE(std::regex_search(saved.output,
                                  std::regex("scene model, cross-validated +[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9.]+\n")))
        << saved.output;
    EXPECT_NE(saved.output.find("Saved calibration set \"Chart Rig\""), std::string::npos);

    const auto converted = cli({"convert", "--config", configuration, "--film", FILM, "--calibration", "Chart Rig",
                                (folder / "chart.dng").string()});
    EXPECT_EQ(converted.exit_code, 0) << converted.output;
    // The word must be absent with the saved set, while the next run, with the untouched default
    // set, must still print it. Together they show that the message follows the set in use.
    EXPECT_EQ(converted.output.find("uncalibrated"), std::string::npos) << converted.output;
    // The positive goes to another folder, so it does not collide with the chart.tiff that the
    // previous run put beside the negative.
    const auto uncalibrated = cli({"convert", "--config", configuration, "--film", FILM, "-o",
                                   (folder / "data").string(), (folder / "chart.dng").string()});
    EXPECT_NE(uncalibrated.output.find("colour correction: the spectral default of Kodak Portra 400 (the calibration "
                                       "set \"Default\" is uncalibrated)"),
              std::string::npos)
        << uncalibrated.output;

    // A negative handed over in place of a chart's reference: the name is neither that of a
    // built-in chart nor of a readable table, and the message has to name the file.
    const auto missing = cli({"calibrate", "--config", configuration, "--film-base", (folder / "clear.dng").string(),
                              "--target", (folder / "chart.dng").string(), "--chart-reference",
                              (folder / "clear.dng").string(), "--film", FILM});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.output.find("Chart reference file \"" + (folder / "clear.dng").string() + "\""),
              std::string::npos)
        << missing.output;
}

// Killed at any moment, a save leaves a configuration that lists the sets it had
// before or the new one, never a broken one.
TEST_F(Cli, KilledCalibrationSavesLeaveAReadableConfiguration)
{
    // Each round starts a save, kills it after a random delay and then lists the sets. The
    // configuration is carried from round to round, so damage from any one of them would show in
    // the next listing.
    fs::copy(LUMARET_RESOURCES_PATH, folder / "data", fs::copy_options::recursive);
    const std::string configuration = (folder / "data" / "default.toml").string();
    const fixtures::negative_parameters parameters = testing_support::small_negative();
    fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "clear.dng");
    const fixtures::negative_facts facts =
        fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, folder / "target.dng");
    fixtures::write_reference_densities(folder / "target.txt", facts.reference);

    // The first save is left to finish and is timed. It provides the set that must survive the
    // rounds below, and its duration is the range the moments of the kills are drawn from.
    const auto started = std::chrono::steady_clock::now();
    const auto whole = cli({"calibrate", "--config", configuration, "--film-base", (folder / "clear.dng").string(),
                            "--target", (folder / "target.dng").string(), "--reference",
                            (folder / "target.txt").string(), "--film", FILM, "--save", "Set 0"});
    ASSERT_EQ(whole.exit_code, 0) << whole.output;
    const auto run_time = std::chrono::steady_clock::now() - started;

    // A fixed seed, so that the random numbers do not change from one run of the test to the next.
    std::mt19937 random(7);
    // In microseconds from 0 to the duration of a whole run, so that a kill may fall in any phase:
    // reading the images, fitting, or writing the set and the configuration.
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(run_time).count());
    for (int attempt = 1; attempt <= 24; ++attempt) {
        // A new name each time, since a save under a name already stored would be refused without
        // writing anything.
        const std::string name = "Set " + std::to_string(attempt);
        testing_support::running_process running = testing_support::start_process(
            LUMARET_CLI,
            {"calibrate", "--config", configuration, "--film-base", (folder / "clear.dng").string(), "--target",
             (folder / "target.dng").string(), "--reference", (folder / "target.txt").string(), "--film", FILM,
             "--save", name},
            {{"HOME", folder.path().string()}}, folder.path());
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(running.pid, SIGKILL);
        // Waits for the killed process to end, so that nothing of it still runs while the
        // configuration is read.
        testing_support::wait_for(running);

        const auto listed = cli({"list", "--config", configuration});
        ASSERT_EQ(listed.exit_code, 0) << "after killing the save of " << name << ":\n" << listed.output;
        // Set 0 must be there after each kill. Whether the set being saved made it into the list
        // is left open, as both outcomes are right.
        EXPECT_NE(listed.output.find("  Set 0\n"), std::string::npos) << listed.output;
    }
}

// A roll as it may come off a damaged card, with things lying in the folder that are
// no files at all: nothing hangs, every file not converted is named, and a damaged
// RAW file is a failure, never a skipped file.
TEST_F(Cli, DamagedAndSpecialFilesAreNamedAndNeverWaitedOn)
{
    // Builds a folder with one good negative and several kinds of trouble, converts it in one run,
    // and checks the count and the message for each. A second part passes a FIFO to the other
    // options that read files.
    const fs::path roll = folder / "roll";
    negative("roll/good.dng");
    negative("whole.dng");
    const std::string whole = read_file(folder / "whole.dng");
    // Keeps the first half of the bytes: the start of the file is in order, but image data is
    // missing.
    testing_support::write_file(roll / "truncated.dng", whole.substr(0, whole.size() / 2));
    std::string damaged = read_file(testing_support::RAW_SAMPLES / "canon_eos_d30.crw");
    std::mt19937 random(3);
    // Bytes of the image data, which lies between the header and the directory at the end.
    std::uniform_int_distribution<std::size_t> position(damaged.size() / 8, damaged.size() / 2);
    // The exclusive or with 0xff inverts the eight bits of a byte, so a hit does change it. A
    // position drawn twice gets its old value back, so up to 300 bytes end up changed.
    for (int flipped = 0; flipped < 300; ++flipped)
        damaged[position(random)] ^= char(0xff);
    testing_support::write_file(roll / "damaged.crw", damaged);
    // A well-formed DNG whose samples are all zero: reading it raises no error, so it has to be
    // recognised by its content.
    fixtures::dng_contents blank;
    blank.width = 200;
    blank.height = 100;
    blank.mosaic.assign(200 * 100, 0);
    fixtures::write_dng(roll / "blank.dng", blank);
    testing_support::write_file(roll / "notes.txt", "exposure notes");
    // This FIFO lies in the folder without a RAW file's extension and must be skipped. The one
    // below ends in .dng and is named on the command line, so it must count as a failure.
    ASSERT_EQ(::mkfifo((roll / "fifo").c_str(), 0600), 0);
    fs::create_symlink("loop", roll / "loop");  // a link to itself
    ASSERT_EQ(::mkfifo((folder / "pipe.dng").c_str(), 0600), 0);

    // Counted out: good.dng is converted; notes.txt and fifo are skipped; loop, truncated.dng,
    // damaged.crw, blank.dng and pipe.dng fail. That gives the 1, 2 and 5 expected below.
    const auto result = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "-o", folder.path().string(),
                             roll.string(), (folder / "pipe.dng").string()});
    EXPECT_EQ(result.exit_code, 1);
    for (const std::string& line :
         {std::string("converted 1, skipped 2, failed 5\n"), "skipped: \"" + (roll / "notes.txt").string(),
          "failed: \"" + (roll / "loop").string(),
          "\"" + (roll / "loop").string() + "\": Too many levels of symbolic links",
          "skipped: \"" + (roll / "fifo").string(), "failed: \"" + (roll / "truncated.dng").string(),
          "failed: \"" + (folder / "pipe.dng").string(), "RAW file \"" + (roll / "damaged.crw").string() + "\" is damaged",
          "RAW file \"" + (roll / "blank.dng").string() + "\" decodes to a blank image",
          "\"" + (folder / "pipe.dng").string() + "\" failed: it is not a regular file"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    // A frame that fails must not leave a positive behind that could be mistaken for a good one.
    EXPECT_FALSE(fs::exists(folder / "damaged.tiff"));
    EXPECT_FALSE(fs::exists(folder / "blank.tiff"));

    // Every file a command reads, given as a FIFO.
    const std::string pipe = (folder / "pipe.dng").string();
    const std::string good = (roll / "good.dng").string();
    // Arguments, exit code and message. A configuration that cannot be read ends with 2, like a
    // usage error, and an image that cannot be read with 1. As nothing writes to the pipe, a
    // command that opened it and waited would hang here.
    const std::tuple<std::vector<std::string>, int, std::string> readers[] = {
        {{"list", "--config", pipe}, 2, "Configuration file \"" + pipe + "\" is not a regular file"},
        {{"calibrate", "--config", CONFIGURATION, "--film-base", pipe, "--target", good, "--reference", good,
          "--film", FILM},
         1,
         "\"" + pipe + "\" failed: it is not a regular file"},
        {{"convert", "--config", CONFIGURATION, "--film", FILM, "--base-from", pipe, good},
         1,
         "\"" + pipe + "\" failed: it is not a regular file"},
    };
    for (const auto& [arguments, exit_code, message] : readers) {
        const auto refused = cli(arguments);
        EXPECT_EQ(refused.exit_code, exit_code) << message;
        EXPECT_NE(refused.output.find(message), std::string::npos) << refused.output;
    }
}

}  // namespace
