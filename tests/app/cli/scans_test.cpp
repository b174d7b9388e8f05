// Scans from film scanners in a folder run: converted like RAW files, the positives
// of earlier runs passed over and counted, and nothing already in the folder touched.
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/app/cli/cli_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
using testing_support::CONFIGURATION;
using testing_support::FILM;
using testing_support::read_file;
using Cli = testing_support::cli_fixture;

TEST_F(Cli, ConvertsScansBesideThemAndPassesOverPositives)
{
    fixtures::negative_parameters parameters = testing_support::scanned_frame();
    parameters.width = 600;
    parameters.height = 400;
    const fs::path roll = folder / "roll";
    fs::create_directories(roll);
    parameters.scan = fixtures::scan_encoding::LINEAR_16;
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, roll / "scan1.tiff");
    parameters.scan = fixtures::scan_encoding::GAMMA_16_ICC;
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, roll / "scan2.tif");
    parameters.scan.reset();
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, roll / "frame3.dng");
    const std::string scan1 = read_file(roll / "scan1.tiff");

    // Converted into the folder itself: the .tiff scan's positive takes another name.
    const auto first = cli({"convert", "--config", CONFIGURATION, "--film", FILM, roll.string()});
    EXPECT_EQ(first.exit_code, 0) << first.output;
    EXPECT_NE(first.output.find("analysing the roll: 3 frames"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("converted 3, skipped 0, failed 0"), std::string::npos) << first.output;
    EXPECT_TRUE(read_file(roll / "scan1.tiff") == scan1);
    for (const char* positive : {"scan1.positive.tiff", "scan2.tiff", "frame3.tiff"})
        EXPECT_TRUE(fs::exists(roll / positive)) << positive;

    // Again, with a positive of another roll among the frames: the positives are passed
    // over, that one named as a positive, and the scans converted again.
    fs::copy_file(roll / "frame3.tiff", roll / "elsewhere.tiff");
    const auto again = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "-o", roll.string(), roll.string()});
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_NE(again.output.find("converted 3, skipped 5, failed 0"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("skipped: \"" + (roll / "elsewhere.tiff").string() + "\" (a positive Lumaret wrote)"),
              std::string::npos)
        << again.output;
    EXPECT_TRUE(read_file(roll / "scan1.tiff") == scan1);

    // Named, a positive is refused as one.
    const auto named = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--base", "0.2,0.4,0.7", "-o",
                            (folder / "out.tiff").string(), (roll / "elsewhere.tiff").string()});
    EXPECT_EQ(named.exit_code, 1);
    EXPECT_NE(named.output.find("is a positive Lumaret wrote, not a negative"), std::string::npos) << named.output;
}

// The film base measured on a clear frame is read as the scans are told to be read:
// a linear scan taken as gamma 2.2 shows 2.2 times the RAW file's densities.
TEST_F(Cli, MeasuresTheFilmBaseOnAScanAsItsEncodingIsGiven)
{
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.width = 400;
    parameters.height = 300;
    fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "clear.dng");
    parameters.scan = fixtures::scan_encoding::LINEAR_16;
    fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "clear.tif");
    std::map<std::string, std::array<double, 3>> measured;
    for (const char* clear : {"clear.dng", "clear.tif"}) {
        const std::string file = (folder / clear).string();
        const auto result = cli({"convert", "--config", CONFIGURATION, "--film", FILM, "--input-encoding", "gamma2.2",
                                 "--base-from", file + ":0.25,0.25,0.75,0.75", "-o", (folder / "out.tiff").string(),
                                 (folder / "clear.dng").string()});
        ASSERT_EQ(result.exit_code, 0) << result.output;
        const std::string said = "film base measured on \"" + file + "\": ";
        const std::size_t at = result.output.find(said);
        ASSERT_NE(at, std::string::npos) << result.output;
        std::array<double, 3>& density = measured[clear];
        ASSERT_EQ(std::sscanf(result.output.c_str() + at + said.size(), "%lf %lf %lf", &density[0], &density[1],
                              &density[2]),
                  3)
            << result.output;
    }
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(measured["clear.tif"][c], 2.2 * measured["clear.dng"][c], 0.01) << c;
}

// A clear frame and a target scanned the same way calibrate as their RAW files do.
TEST_F(Cli, CalibratesFromScansAsFromRawFiles)
{
    std::map<std::string, nlohmann::json> fitted;
    for (const bool scanned : {false, true}) {
        fixtures::negative_parameters parameters = testing_support::small_negative();
        if (scanned)
            parameters.scan = fixtures::scan_encoding::LINEAR_16;
        const std::string kind = scanned ? "tif" : "dng";
        const fs::path clear = folder / ("clear." + kind), target = folder / ("target." + kind);
        fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, clear);
        const fixtures::negative_facts facts = fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters,
                                                                       target);
        fixtures::write_reference_densities(folder / "reference.txt", facts.reference);
        const auto result = cli({"calibrate", "--config", CONFIGURATION, "--film", FILM, "--film-base", clear.string(),
                                  "--target", target.string(), "--reference", (folder / "reference.txt").string(),
                                  "--json"});
        ASSERT_EQ(result.exit_code, 0) << result.output;
        fitted[kind] = nlohmann::json::parse(result.output);
    }
    EXPECT_EQ(fitted["tif"]["film_base"], fitted["dng"]["film_base"]);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(fitted["tif"]["transform_linear"][i].get<double>(),
                    fitted["dng"]["transform_linear"][i].get<double>(), 0.002)
            << i;
}

}  // namespace
