// Black-and-white negatives through the headless converter: a grey positive by
// default, three equal channels when asked, the grey read from the channel chosen.
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiffio.h>

#include "tests/app/cli/cli_fixture.hpp"
#include "tools/film_data/monochrome_films.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
using testing_support::CONFIGURATION;
using Cli = testing_support::cli_fixture;

// Its name serves both as the value of --film and as the text looked for in the film list.
const lumaret::tools::monochrome_film& BLACK_AND_WHITE = lumaret::tools::MONOCHROME_FILMS[1];

// What a test needs from a written TIFF. A file that cannot be opened leaves it at its defaults,
// with 0 channels and no patches, so the checks on those fail instead of the reading.
struct written_positive {
    std::uint16_t channels = 0, photometric = 0;
    std::vector<std::vector<double>> patches;  // each patch's mean per channel
    nlohmann::json recipe;
};

// Reads the whole image as interleaved 16-bit samples and averages the area of each patch, whose
// corners the generator gives as fractions of the frame. They are scaled by the positive's own
// size, so an uncropped positive fits whatever its resolution.
written_positive read_positive(const fs::path& path, const fixtures::negative_facts& facts)
{
    written_positive result;
    TIFF* file = TIFFOpen(path.c_str(), "r");
    if (file == nullptr)
        return result;
    std::uint32_t width = 0, height = 0;
    TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(file, TIFFTAG_SAMPLESPERPIXEL, &result.channels);
    TIFFGetField(file, TIFFTAG_PHOTOMETRIC, &result.photometric);
    char* description = nullptr;
    // The text belongs to the open TIFF, so it is parsed before TIFFClose.
    if (TIFFGetField(file, TIFFTAG_IMAGEDESCRIPTION, &description))
        result.recipe = nlohmann::json::parse(description);
    std::vector<std::vector<unsigned short>> rows(height, std::vector<unsigned short>(width * result.channels));
    for (std::uint32_t y = 0; y < height; ++y)
        TIFFReadScanline(file, rows[y].data(), y);
    TIFFClose(file);
    for (const auto& centre : facts.patch_centres) {
        std::vector<double> sums(result.channels, 0.0);
        int count = 0;
        // The rows are counted in the outer loop, so count ends as the height of the area. From
        // 0.25 to 0.5 both ways on a 300 x 200 image these are 50 rows of 75 columns, and each sum
        // is divided by 3750 below.
        for (auto y = std::uint32_t(centre[1] * height); y < std::uint32_t(centre[3] * height); ++y, ++count)
            for (auto x = std::uint32_t(centre[0] * width); x < std::uint32_t(centre[2] * width); ++x)
                for (std::uint16_t c = 0; c < result.channels; ++c)
                    sums[c] += rows[y][x * result.channels + c];
        for (double& sum : sums)
            sum /= count * double(std::uint32_t(centre[2] * width) - std::uint32_t(centre[0] * width));
        result.patches.push_back(sums);
    }
    return result;
}

// One negative is converted three ways: with the defaults, with --rgb, and with the red channel in
// linear light. The three positives are then compared patch by patch.
TEST_F(Cli, ConvertsABlackAndWhiteNegativeToAGreyPositive)
{
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.width = 600;
    parameters.height = 400;
    parameters.monochrome = BLACK_AND_WHITE;
    parameters.grain = 0.02;
    const fs::path negative = folder / "bw.dng";
    const fixtures::negative_facts facts = fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters,
                                                                   negative);
    const auto convert = [&](const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> arguments{"convert", "--config", CONFIGURATION, "--film", BLACK_AND_WHITE.name, "-o",
                                           (folder / name).string(), negative.string()};
        // Options go in before the last argument, so the input file stays at the end.
        arguments.insert(arguments.end() - 1, options.begin(), options.end());
        const auto result = cli(arguments);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        // Asked of each of the three runs, the one that passes --neutral included.
        EXPECT_NE(result.output.find("no neutral balance: a black-and-white film"), std::string::npos)
            << result.output;
        return read_positive(folder / name, facts);
    };
    const written_positive grey = convert("grey.tiff", {});
    const written_positive rgb = convert("rgb.tiff", {"--rgb"});
    // A region picked as neutral has nothing to balance either.
    const written_positive red =
        convert("red.tiff", {"--grey-channel", "red", "--linear", "--neutral", "0.4,0.4,0.6,0.6"});

    EXPECT_EQ(grey.channels, 1);
    EXPECT_EQ(grey.photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(grey.recipe["encoding"], "grey, sRGB tone curve");
    EXPECT_EQ(grey.recipe["grey_channel"], "luminance");
    EXPECT_EQ(red.recipe["grey_channel"], "red");
    EXPECT_EQ(red.recipe["encoding"], "linear grey");
    // Fatal, because the loop below indexes the second and third channel of each patch.
    ASSERT_EQ(rgb.channels, 3);
    ASSERT_EQ(grey.patches.size(), 24u);
    for (std::size_t k = 0; k < grey.patches.size(); ++k) {
        // As RGB the same grey, in three equal channels.
        EXPECT_NEAR(rgb.patches[k][0], grey.patches[k][0], 1.0) << "patch " << k;
        // Exact equality holds for the means because equal samples give equal sums; the comparison
        // with the separate grey file above allows one 16-bit step.
        EXPECT_EQ(rgb.patches[k][0], rgb.patches[k][1]);
        EXPECT_EQ(rgb.patches[k][2], rgb.patches[k][1]);
    }
    // The chart's neutral row, white to black, comes out in that order whichever
    // channel the grey is read from.
    for (std::size_t k = 19; k < 24; ++k) {
        // With the tone curve each step must drop by more than 1000 of 65535. The red positive is
        // linear, where the dark steps lie much closer together, so there the order alone is asked
        // for.
        EXPECT_LT(grey.patches[k][0], grey.patches[k - 1][0] - 1000.0) << "patch " << k;
        EXPECT_LT(red.patches[k][0], red.patches[k - 1][0]) << "patch " << k;
    }

    const std::string profile = testing_support::run_process("/usr/bin/identify",
                                                             {"-verbose", (folder / "grey.tiff").string()}, {},
                                                             folder.path())
                                    .output;
    EXPECT_NE(profile.find("icc:description: Grey, sRGB tone curve, D65"), std::string::npos) << profile;

    const auto listed = cli({"list", "--config", CONFIGURATION});
    // The line break right after the suffix, and below right after the name of the colour film,
    // shows that the marker appears for the one and not for the other.
    EXPECT_NE(listed.output.find(std::string("  ") + BLACK_AND_WHITE.name + "  (black and white)\n"), std::string::npos)
        << listed.output;
    EXPECT_NE(listed.output.find("  Fujifilm C200\n"), std::string::npos);
}

// Chromogenic black-and-white film, converted with a colour stock: the colour
// positive's luminance, in linear light, in one grey channel.
TEST_F(Cli, MakesAColourPositiveGreyForChromogenicFilm)
{
    const fs::path negative = folder / "xp.dng";
    const fixtures::negative_facts facts =
        fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, testing_support::small_negative(), negative);
    const auto convert = [&](const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> arguments{"convert", "--config", CONFIGURATION, "--film", testing_support::FILM,
                                           "--linear", "-o", (folder / name).string(), negative.string()};
        // As in the test above, the input has to remain the last argument.
        arguments.insert(arguments.end() - 1, options.begin(), options.end());
        const auto result = cli(arguments);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        return read_positive(folder / name, facts);
    };
    const written_positive colour = convert("colour.tiff", {});
    const written_positive grey = convert("grey.tiff", {"--grey"});
    // Fatal, since a file that could not be read has no patches and the loop would then check
    // nothing.
    ASSERT_EQ(grey.channels, 1);
    EXPECT_EQ(grey.recipe["grey"], "luminance of the colour positive");
    EXPECT_EQ(grey.recipe["encoding"], "linear grey");
    ASSERT_EQ(colour.patches.size(), grey.patches.size());
    for (std::size_t k = 0; k < colour.patches.size(); ++k) {
        // The weights are those of sRGB luminance and hold for linear values, hence --linear in
        // both runs. A patch of 10000, 20000, 30000 gives 2126 + 14304 + 2166 = 18596, and the
        // grey file may differ from that by 2.
        const double luminance =
            0.2126 * colour.patches[k][0] + 0.7152 * colour.patches[k][1] + 0.0722 * colour.patches[k][2];
        EXPECT_NEAR(grey.patches[k][0], luminance, 2.0) << "patch " << k;
    }
}

}  // namespace
