// The real application in a real window, driven through its screens with the mouse
// and the keyboard as a person would drive it. Screenshots of every screen go to the
// build folder; the slowest frame during a full-size conversion is reported.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/calibration/calibration_set.hpp"
#include "core/conversion/transform_file.hpp"
#include "core/film_base/region_density.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"
#include "tests/support/window_driver.hpp"
#include "tools/film_data/monochrome_films.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
using testing_support::read_file;
using testing_support::window_driver;
using testing_support::window_map;

const fs::path DATA = STARTUP_DATA_PATH;
const fs::path SCREENSHOTS = SCREENSHOTS_PATH;
constexpr int TITLE_BAR = 30;  // openbox's, at most

struct tiff_size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t compression = 0;
};

tiff_size size_of(const fs::path& file)
{
    tiff_size size;
    if (TIFF* tiff = TIFFOpen(file.c_str(), "r")) {
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &size.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &size.height);
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &size.compression);
        TIFFClose(tiff);
    }
    return size;
}

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class Screens : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(DATA);
        fs::copy(LUMARET_RESOURCES_PATH, DATA, fs::copy_options::recursive);
        fs::create_directories(SCREENSHOTS);
    }

    fixtures::negative_facts negative(const fs::path& file, fixtures::scene_kind scene, int width = 1600,
                                      int height = 1066,
                                      fixtures::preview_kind preview = fixtures::preview_kind::JPEG) const
    {
        fixtures::negative_parameters parameters = scene == fixtures::scene_kind::PICTURE
                                                       ? testing_support::scanned_frame()
                                                       : testing_support::small_negative();
        parameters.width = width;
        parameters.height = height;
        parameters.preview = preview;
        fs::create_directories(file.parent_path());
        return fixtures::make_negative(scene, parameters, file);
    }

    // Starts the application maximised on a screen of `width` x `height` plus the window
    // manager's title bar; with a single calibration set, closes the warning of an
    // uncalibrated system.
    window_driver* open(bool calibrated, int width = 1920, int height = 1080)
    {
        window = std::make_unique<window_driver>(STARTUP_PROBE, home.path(), width, height + TITLE_BAR);
        if (!calibrated) {
            window->screenshot(SCREENSHOTS / ("uncalibrated-warning-" + std::to_string(width) + "x" +
                                              std::to_string(height) + ".png"));
            window->click("Close");
        }
        EXPECT_TRUE(window->wait_until([](const window_map& map) { return map.items.count("Close") == 0; }));
        return window.get();
    }

    // What the window showed and logged when a test failed.
    void TearDown() override
    {
        if (!HasFailure() || !window)
            return;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        try {
            window->screenshot(SCREENSHOTS / ("failure-" + name + ".png"));
        } catch (const std::exception& error) {
            std::printf("no screenshot of the failure: %s\n", error.what());  // the window may be gone
        }
        std::printf("log of the failed run:\n%s\n", window->log().c_str());
    }

    static void choose(window_driver& window, const std::string& combo, const std::string& entry)
    {
        window.click(combo);
        window.click(entry);
    }

    testing_support::temporary_directory home;
    std::unique_ptr<window_driver> window;
};

TEST_F(Screens, ConvertsOneNegativeRepeatsWithAnotherGammaAndRecoversFromAnUnreadableCalibration)
{
    // A full-size (24 MP) negative, and a calibration set whose file is not one.
    const fs::path input = home / "roll" / "frame01.dng";
    const fixtures::negative_facts facts = negative(input, fixtures::scene_kind::PICTURE, 6000, 4000);
    testing_support::write_file(DATA / "calibration" / "Broken.calibration", "not a transform\n");
    {
        std::string configuration = read_file(DATA / "default.toml");
        configuration.replace(configuration.find("[calibration]\n"), 14,
                              "[calibration]\nBroken = \"Broken.calibration\"\n");
        testing_support::write_file(DATA / "default.toml", configuration);
    }
    // The output folder comes from the folder dialog: a stand-in for zenity answers.
    const fs::path folder = home / "positives";
    fs::create_directories(folder);
    fs::create_directories(home / "bin");
    testing_support::write_file(home / "bin" / "zenity",
                                "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > \"" +
                                    (home / "dialog-arguments").string() + "\"\nprintf '%s/\\n' \"" +
                                    folder.string() + "\"\n");
    fs::permissions(home / "bin" / "zenity", fs::perms::owner_all);
    // A single file's output is the chosen folder and the input's name.
    const fs::path output = folder / "frame01.tiff";

    open(true);
    window->type_into("##input", input.string());
    choose(*window, "film_stock", "film:Kodak Portra 400");
    window->click("Select##output");
    choose(*window, "calibration_set", "calibration:Default");
    EXPECT_EQ(read_file(home / "dialog-arguments"),
              "--file-selection\n--directory\n--title=Select output folder\n--filename=" + home.path().string() +
                  "/\n");
    EXPECT_TRUE(window->wait_for_value("film_stock", "Kodak Portra 400")) << window->value("film_stock");
    // Values outside a parameter's range snap to its bound as they are typed; the
    // density window is the density model's, and only then can be typed into.
    choose(*window, "color_model", "color model:Density");
    window->type_into("limit_dmax", "7");
    window->type_into("offset_dmin", "-1");
    EXPECT_TRUE(window->wait_for_value("limit_dmax", "4.82")) << window->value("limit_dmax");
    EXPECT_TRUE(window->wait_for_value("offset_dmin", "-0.20")) << window->value("offset_dmin");
    window->type_into("offset_dmin", "0");
    choose(*window, "color_model", "color model:Scene");
    window->screenshot(SCREENSHOTS / "main-screen-1920x1080.png");
    // The other screens at this size, before anything runs.
    window->click("New Calibration");
    window->wait_for("calibration name");
    window->screenshot(SCREENSHOTS / "calibration-empty-1920x1080.png");
    window->click("Cancel##calibration");
    window->click("Preview & Crop");
    window->wait_for("crop image");
    window->screenshot(SCREENSHOTS / "crop-screen-1920x1080.png");
    window->click("Cancel");

    // The slowest frame of the last second then covers only the conversion: first the
    // hold-up of the screenshot leaves that second.
    window->wait_until([](const window_map& map) { return map.slowest_frame_ms < 100.0; });
    window->click("Process");
    double slowest = 0.0;
    ASSERT_TRUE(window->wait_until([&](const window_map& map) {
        slowest = std::max(slowest, map.slowest_frame_ms);
        return map.items.count("Repeat") > 0;
    }));
    std::ofstream(SCREENSHOTS / "slowest-frame.txt") << "slowest frame during a 24 MP conversion: " << slowest
                                                      << " ms\n";
    std::printf("slowest frame during a 24 MP conversion: %.1f ms\n", slowest);
    ASSERT_TRUE(fs::exists(output));
    // The picture alone (Auto is on from the start): 0.86 of the 3000 pixels, less the margins.
    EXPECT_NEAR(double(size_of(output).width), 0.86 * 3000 - 12.0, 2.0);
    // The film base was found on the frame (Auto is on from the start) and is shown.
    EXPECT_TRUE(window->wait_for_value("film base note", "found on \"" + input.string() + "\""))
        << window->value("film base note");
    const std::string found = window->value("film base");
    for (std::size_t channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(std::stod(found.substr(6 * channel, 5)),
                    -std::log10(facts.decoded_base_value[channel] / 65535.0), 0.01)
            << found;
    window->screenshot(SCREENSHOTS / "converted-1920x1080.png");
    const std::string first = read_file(output);

    // Repeat: a changed option shows at once in the live preview, without Process and
    // without decoding again; held, "Before" shows the positive as written. Process
    // then decodes again: only the preview's reduced copy is kept between runs.
    window->click("Repeat");
    ASSERT_TRUE(window->wait_for_value("positive shown", "Live preview")) << window->value("positive shown");
    const std::size_t renders = count_of(window->log(), "Live preview of");
    window->wait_until([](const window_map& map) { return map.slowest_frame_ms < 100.0; });
    window->type_into("gamma_factor", "1.5");
    // Rendered with the options as they now stand: the typed gamma included.
    double slowest_preview = 0.0;
    ASSERT_TRUE(window->wait_until([&](const window_map& map) {
        slowest_preview = std::max(slowest_preview, map.slowest_frame_ms);
        return map.values.count("live preview") && map.values.at("live preview") == "up to date" &&
               count_of(window->log(), "Live preview of") > renders;
    })) << window->value("live preview");
    std::ofstream(SCREENSHOTS / "slowest-frame.txt", std::ios::app)
        << "slowest frame while typing and a live preview renders: " << slowest_preview << " ms\n";
    window->screenshot(SCREENSHOTS / "live-preview-1920x1080.png");
    window->hold("Before (hold)");
    EXPECT_TRUE(window->wait_for_value("positive shown", "Before: as last written")) << window->value("positive shown");
    window->screenshot(SCREENSHOTS / "live-preview-before-1920x1080.png");
    window->release();
    EXPECT_TRUE(window->wait_for_value("positive shown", "Live preview"));
    EXPECT_EQ(count_of(window->log(), "Decoding \"" + input.string() + "\""), 1u);
    window->click("Process");
    ASSERT_TRUE(window->wait_until([](const window_map& map) { return map.items.count("Repeat") > 0; }));
    window->settle();
    EXPECT_NE(read_file(output), first);
    const std::string log = window->log();
    EXPECT_EQ(count_of(log, "Decoding \"" + input.string() + "\""), 2u) << log;
    // The folder without the helper's trailing "/" and newline.
    EXPECT_EQ(count_of(log, "Select Output - select_folder results: \"" + folder.string() + "\""), 1u);

    window->click("Start New Conversion");
    choose(*window, "calibration_set", "calibration:Broken");
    window->click("Process");
    window->wait_for("Close");
    window->screenshot(SCREENSHOTS / "critical-error.png");
    window->click("Close");
    EXPECT_TRUE(window->wait_until([](const window_map& map) { return map.items.count("Close") == 0; }));
    window->wait_for("Process");
    choose(*window, "calibration_set", "calibration:Default");
    fs::remove(output);
    window->click("Process");
    ASSERT_TRUE(window->wait_until([](const window_map& map) { return map.items.count("Repeat") > 0; }));
    EXPECT_TRUE(fs::exists(output));
    EXPECT_EQ(window->close(), 0);
}

// Automatic crop, on for a new session: the crop screen shows where the picture of a
// strip laid turned in its holder lies, its outline can be moved by hand, and the
// positive is the picture within it alone, set upright.
TEST_F(Screens, CropsATurnedFrameToItsPictureSetUpright)
{
    const fs::path input = home / "roll" / "turned.dng";
    fixtures::negative_parameters parameters = testing_support::scanned_frame();
    parameters.strip_tilt = -4.0;
    fs::create_directories(input.parent_path());
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, input);
    const fs::path output = home / "positives";
    fs::create_directories(output);

    open(false, 1400, 800);
    window->type_into("##input", input.string());
    choose(*window, "film_stock", "film:Kodak Portra 400");
    window->type_into("##output", output.string());
    window->click("Preview & Crop");
    const auto image = window->wait_for("crop image");
    const auto found_picture = [&](const std::string& start) {
        return window->wait_until([&](const window_map& map) {
            return map.values.count("found picture") && map.values.at("found picture").starts_with(start);
        });
    };
    // Auto is on from the start.
    ASSERT_TRUE(found_picture("Picture found, turned -4.")) << window->value("found picture");
    // Away from the tick box, whose tip would cover the picture.
    window->click_at(image.x0 / 4.0f, image.y0 + 20.0f);
    window->settle();
    window->screenshot(SCREENSHOTS / "crop-auto-1400x800.png");
    // The picture is what lies denser than the film base: a base typed by hand has it
    // looked for again, here one far too dense in red, and so does one measured on the
    // bare film left of the picture.
    window->click("Measure Film Base");
    window->type_into("red_base", "4");
    window->click("Done##film base");
    EXPECT_TRUE(found_picture("Picture not found surely")) << window->value("found picture");
    window->click("Measure Film Base");
    const float width = image.x1 - image.x0, height = image.y1 - image.y0;
    window->drag(image.x0 + 0.01f * width, image.y0 + 0.3f * height, image.x0 + 0.04f * width,
                 image.y0 + 0.7f * height);
    ASSERT_TRUE(window->wait_for_value("film base status", "Measured"));
    window->click("Done##film base");
    ASSERT_TRUE(found_picture("Picture found, turned -4.")) << window->value("found picture");
    // Its right side dragged in by a tenth of the frame's width, along the turned picture.
    const auto right = window->wait_for("picture right");
    const float x = (right.x0 + right.x1) / 2.0f, y = (right.y0 + right.y1) / 2.0f;
    window->drag(x, y, x - 0.1f * (image.x1 - image.x0), y);
    ASSERT_TRUE(found_picture("Picture outlined by hand, turned -4.")) << window->value("found picture");
    EXPECT_TRUE(window->shows("Reset Outline"));
    // Its round handle, dragged right, turns it the other way; its size stays.
    const auto turn = window->wait_for("picture turn");
    const float turn_x = (turn.x0 + turn.x1) / 2.0f, turn_y = (turn.y0 + turn.y1) / 2.0f;
    window->drag(turn_x, turn_y, turn_x + 0.05f * (image.x1 - image.x0), turn_y);
    ASSERT_TRUE(found_picture("Picture outlined by hand, turned +")) << window->value("found picture");
    window->click("Done");
    window->click("Process");
    ASSERT_TRUE(window->wait_until([](const window_map& map) { return map.items.count("Repeat") > 0; }));
    // The picture spans 0.86 by 0.66 of the 800 x 533 frame, less the 80 pixels (cos 4
    // degrees of them) the side moved; the margin takes 1.6 pixels off each side.
    const tiff_size written = size_of(output / "turned.tiff");
    EXPECT_NEAR(double(written.width), 0.86 * 800 - 80 * std::cos(4.0 * std::numbers::pi / 180.0) - 3.2, 3.0);
    EXPECT_NEAR(double(written.height), 0.66 * 533 - 3.2, 2.0);
    EXPECT_EQ(window->close(), 0);
}

// A black-and-white negative from a film scanner: neutral balance and colour
// correction stand aside, and the positive is written in one grey channel.
TEST_F(Screens, ConvertsAScannedBlackAndWhiteNegativeToGrey)
{
    const fs::path input = home / "roll" / "scan.tif";
    fixtures::negative_parameters parameters = testing_support::scanned_frame();
    parameters.monochrome = lumaret::tools::MONOCHROME_FILMS[3];
    parameters.grain = 0.02;
    parameters.noise = 1.0;
    parameters.scan = fixtures::scan_encoding::LINEAR_16;
    fs::create_directories(input.parent_path());
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, input);
    const fs::path output = home / "positives";
    fs::create_directories(output);

    open(false, 1400, 800);
    window->type_into("##input", input.string());
    choose(*window, "film_stock", std::string("film:") + parameters.monochrome->name);
    window->type_into("##output", output.string());
    EXPECT_TRUE(window->wait_for_value("Auto Neutral", "off"));
    window->click("Process");
    ASSERT_TRUE(window->wait_until([](const window_map& map) { return map.items.count("Repeat") > 0; }));
    TIFF* file = TIFFOpen((output / "scan.tiff").c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::uint16_t channels = 0;
    TIFFGetField(file, TIFFTAG_SAMPLESPERPIXEL, &channels);
    TIFFClose(file);
    EXPECT_EQ(channels, 1);
    // The negative, rendered from the scan, beside the positive.
    window->wait_for("negative");
    window->click_at(5.0f, 5.0f);  // away from the buttons, whose tips would cover the pictures
    window->settle();
    window->screenshot(SCREENSHOTS / "black-and-white-1400x800.png");
    EXPECT_EQ(window->close(), 0);
}

TEST_F(Screens, ConvertsADirectoryWithOneImageExcludedOneCroppedAndTheFilmBaseMeasured)
{
    const fs::path roll = home / "roll";
    for (const char* name : {"frame01.dng", "frame02.dng"})
        negative(roll / name, fixtures::scene_kind::PICTURE);
    // As a converter writes it, without a preview: the negative is rendered from the
    // RAW file, and the film base is measured on it like on the others.
    negative(roll / "frame03.dng", fixtures::scene_kind::PICTURE, 1600, 1066, fixtures::preview_kind::NONE);
    testing_support::write_file(roll / "notes.txt", "exposures of the roll");
    const fs::path output = home / "positives";
    fs::create_directories(output);

    open(false, 1400, 800);
    window->click("Process all files in a directory");
    window->type_into("##input", roll.string());
    choose(*window, "film_stock", "film:Kodak Portra 400");
    window->type_into("##output", output.string());
    // The roll is turned a quarter clockwise: previews, regions and positives follow.
    choose(*window, "rotate", "rotate:90");
    choose(*window, "compression", "compression:Deflate");
    window->screenshot(SCREENSHOTS / "main-screen-1400x800.png");

    window->click("Preview & Crop");
    ASSERT_TRUE(window->wait_until([](const window_map& map) {
        return map.values.count("crop title") && map.values.at("crop title") == "Preview and Crop:  image 1 of 3";
    }));
    const auto image = window->wait_for("crop image");
    const float width = image.x1 - image.x0;
    const float height = image.y1 - image.y0;
    // Drawn from the bottom-right corner to the top-left one.
    window->drag(image.x0 + 0.8f * width, image.y0 + 0.9f * height, image.x0 + 0.2f * width, image.y0 + 0.1f * height);
    window->screenshot(SCREENSHOTS / "crop-screen-1400x800.png");
    // The frame as a positive, rendered from its RAW file, to crop on.
    window->click("Show Positive");
    EXPECT_TRUE(window->wait_for_value("crop shows", "positive")) << window->log();
    window->screenshot(SCREENSHOTS / "crop-positive-1400x800.png");
    window->click("Show Positive");
    EXPECT_TRUE(window->wait_for_value("crop shows", "negative"));
    EXPECT_FALSE(window->shows("< Previous"));
    const auto showing = [&](const std::string& title) {
        return window->wait_until([&](const window_map& map) {
            return map.values.count("crop title") && map.values.at("crop title") == title;
        });
    };
    window->click("Next >");
    ASSERT_TRUE(showing("Preview and Crop:  image 2 of 3"));
    window->click("Exclude From Conversion");
    window->click("Next >");
    ASSERT_TRUE(showing("Preview and Crop:  image 3 of 3"));
    EXPECT_FALSE(window->shows("Next >"));

    // A typed density beyond the densest a 16-bit sample can mean snaps back to it.
    window->click("Measure Film Base");
    window->type_into("red_base", "5");
    ASSERT_TRUE(window->wait_until([](const window_map& map) {
        return map.values.count("film base") && map.values.at("film base").substr(0, 6) == "4.816 ";
    })) << window->value("film base");
    const std::string unmeasured = window->value("film base");
    // Over the gap to the next frame, below the picture as the preview is turned a
    // quarter clockwise: measured on the RAW file, as the command line measures it.
    window->drag(image.x0 + 0.3f * width, image.y0 + 0.935f * height, image.x0 + 0.7f * width,
                 image.y0 + 0.975f * height);
    ASSERT_TRUE(window->wait_until([&](const window_map& map) {
        return map.values.count("film base") && map.values.at("film base") != unmeasured &&
               map.values.count("film base status") && map.values.at("film base status") == "Measured";
    }));
    window->screenshot(SCREENSHOTS / "film-base-1400x800.png");
    std::smatch measured;
    const std::string log = window->wait_for_log("Film base measured over");
    ASSERT_TRUE(std::regex_search(log, measured,
                                  std::regex(R"re(Film base measured over \(x0: ([-\d.e]+); y0: ([-\d.e]+); x1: )re"
                                             R"re(([-\d.e]+); y1: ([-\d.e]+); excluded: false\) of "([^"]+)")re")))
        << log;
    const lumaret::crop_region region{std::stof(measured[1]), std::stof(measured[2]), std::stof(measured[3]),
                                      std::stof(measured[4]), false};
    const lumaret::density_triple expected =
        lumaret::measure_region_density(measured[5], region, 90, false).density;
    const std::string shown = window->value("film base");
    for (std::size_t channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(std::stod(shown.substr(6 * channel, 5)), expected[channel], 0.002) << shown;
    window->click("Done##film base");

    // A neutral region of this frame balances the whole roll, here in the scene model.
    window->click("Pick Neutral");
    EXPECT_TRUE(window->wait_for_value("neutral regions", "Neutral regions: 0")) << window->value("neutral regions");
    window->drag(image.x0 + 0.36f * width, image.y0 + 0.88f * height, image.x0 + 0.46f * width,
                 image.y0 + 0.97f * height);
    ASSERT_TRUE(window->wait_until([](const window_map& map) {
        return map.values.count("neutral regions") && map.values.at("neutral regions") == "Neutral regions: 1";
    }));
    window->screenshot(SCREENSHOTS / "pick-neutral-1400x800.png");
    window->click("Done##neutral");
    window->click("Done");
    choose(*window, "color_model", "color model:Scene");
    EXPECT_TRUE(window->wait_for_value("neutral regions", "Neutral regions picked: 1"))
        << window->value("neutral regions");

    window->click("Process");
    ASSERT_TRUE(window->wait_until([](const window_map& map) { return map.items.count("Repeat") > 0; }));
    // What the run wrote and passed over, by name.
    EXPECT_TRUE(window->wait_for_value("summary", "wrote 2 positives to \"" + output.string() +
                                                      "\", skipped 1 (notes.txt)"))
        << window->value("summary");
    EXPECT_TRUE(window->wait_for_value("progress text", "frame 3 of 3: frame03.dng  (100 %)"))
        << window->value("progress text");
    EXPECT_TRUE(window->shows("Open Output Folder"));
    window->screenshot(SCREENSHOTS / "directory-converted-1400x800.png");
    EXPECT_TRUE(fs::exists(output / "frame01.tiff"));
    EXPECT_FALSE(fs::exists(output / "frame02.tiff"));
    EXPECT_TRUE(fs::exists(output / "frame03.tiff"));
    // The crop drawn on the first frame wins; the third is its picture alone (Auto is
    // on from the start), 0.66 by 0.86 of the turned 533 x 800 frame, less the margins.
    const tiff_size drawn = size_of(output / "frame01.tiff");
    const tiff_size picture = size_of(output / "frame03.tiff");
    EXPECT_NEAR(double(picture.width), 0.66 * 533 - 3.2, 2.0);
    EXPECT_NEAR(double(picture.height), 0.86 * 800 - 3.2, 2.0);
    EXPECT_EQ(picture.compression, COMPRESSION_ADOBE_DEFLATE);
    EXPECT_NEAR(double(drawn.width) / 533, 0.6, 0.02);
    EXPECT_NEAR(double(drawn.height) / 800, 0.8, 0.02);
    EXPECT_NE(window->log().find("Film base measured over"), std::string::npos);
    EXPECT_NE(window->log().find("Neutral region picked on"), std::string::npos);
    // Each frame's own gains and exposure, not only the last frame's.
    const std::string choices = window->value("frame choices");
    EXPECT_NE(choices.find("frame01.dng: neutral balance gains red"), std::string::npos) << choices;
    EXPECT_NE(choices.find("| frame03.dng: neutral balance gains red"), std::string::npos) << choices;
    EXPECT_EQ(count_of(choices, " EV"), 2u) << choices;

    // A positive clicked shows large, then at 100 %, and Esc returns to the roll.
    window->click("output 2");
    ASSERT_TRUE(window->wait_for_value("large view", "fit")) << window->value("large view");
    window->click("large picture");
    // At 100 % the positive is read back from its file, pixel for pixel.
    ASSERT_TRUE(window->wait_for_value("large view", "100 %, as written")) << window->value("large view");
    window->screenshot(SCREENSHOTS / "large-view-1400x800.png");
    window->press_key("Escape");
    EXPECT_TRUE(window->wait_until([](const window_map& map) { return map.values.count("large view") == 0; }));
    EXPECT_EQ(window->close(), 0);
}

// A folder is solved as one roll: the window shows each frame's part, names the frame
// of another light, and takes the user's word for a frame at the next run.
TEST_F(Screens, ShowsTheRollsSolutionAndTakesTheUsersWordForAFrame)
{
    const fs::path roll = home / "roll";
    fs::create_directories(roll);
    const std::pair<const char*, std::array<double, 3>> frames[] = {
        {"a.dng", {1.0, 1.0, 1.0}}, {"b.dng", {1.0, 1.0, 1.0}}, {"c.dng", {1.6, 1.0, 0.45}}};
    for (const auto& [name, light] : frames) {
        fixtures::negative_parameters parameters = testing_support::scanned_frame();
        parameters.colours = name == std::string("b.dng") ? lumaret::tools::target_colours::high_key
                                                          : lumaret::tools::target_colours::grey_rich;
        parameters.scene_light = light;
        fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, roll / name);
    }
    const fs::path output = home / "positives";
    fs::create_directories(output);

    open(false, 1400, 800);
    window->click("Process all files in a directory");
    window->type_into("##input", roll.string());
    choose(*window, "film_stock", "film:Kodak Portra 400");
    window->type_into("##output", output.string());
    choose(*window, "color_model", "color model:Scene");
    window->click("Process");
    ASSERT_TRUE(window->wait_until([](const window_map& map) { return map.items.count("Repeat") > 0; }));
    window->click("Roll");
    ASSERT_TRUE(window->wait_until([](const window_map& map) {
        return map.values.count("roll frames") && map.values.at("roll frames").find("c.dng") != std::string::npos;
    })) << window->log();
    const std::string shown = window->value("roll frames");
    EXPECT_NE(shown.find("c.dng +0.00 flagged own neutral"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("a.dng +0.00 flagged"), std::string::npos) << shown;
    EXPECT_NE(window->value("roll").find("neutral of the roll: gains red"), std::string::npos) << window->value("roll");
    window->screenshot(SCREENSHOTS / "roll-1400x800.png");
    window->click("Close##roll");

    // Frame a a quarter stop brighter, b left out, c with the roll's neutral.
    window->click("Repeat");
    window->click("Roll");
    window->click("own exposure a.dng");
    window->type_into("exposure offset a.dng", "0.25");
    window->click("left out b.dng");
    window->click("own neutral c.dng");
    window->click("Close##roll");
    window->click("Process");
    ASSERT_TRUE(window->wait_until([](const window_map& map) { return map.items.count("Repeat") > 0; }));
    ASSERT_TRUE(window->wait_for_value("summary", "wrote 3 positives to \"" + output.string() + "\""))
        << window->value("summary");
    const std::string solution = read_file(output / "roll.roll.json");
    EXPECT_EQ(count_of(solution, "\"file\""), 2u) << solution;  // b left out of the analysis
    EXPECT_NE(solution.find("\"exposure_offset\": 0.25"), std::string::npos) << solution;
    EXPECT_EQ(solution.find("\"converted_with_own_neutral\": true"), std::string::npos) << solution;

    // Frame c locked: it keeps the roll's neutral of this run as its own, whatever the next decides.
    window->click("Repeat");
    window->click("Roll");
    window->click("locked c.dng");
    window->click("Close##roll");
    window->click("Process");
    ASSERT_TRUE(window->wait_until([](const window_map& map) { return map.items.count("Repeat") > 0; }));
    const std::string locked = read_file(output / "roll.roll.json");
    EXPECT_EQ(count_of(locked, "\"converted_with_own_neutral\": true"), 1u) << locked;
    EXPECT_EQ(window->close(), 0);
}

TEST_F(Screens, CalibratesFromTheScreenRecoversFromAFailedSaveAndSelectsTheNewSet)
{
    const fs::path roll = home / "calibration";
    negative(roll / "clear.dng", fixtures::scene_kind::CLEAR_FRAME);
    const fixtures::negative_facts target = negative(roll / "target.dng", fixtures::scene_kind::COLOR_TARGET);
    fixtures::write_reference_densities(roll / "target.csv", target.reference);
    // A file where the user's calibration folder would go makes the first save fail.
    const fs::path user_sets = home / ".local" / "share" / "lumaret" / "calibration";
    fs::create_directories(user_sets.parent_path());
    testing_support::write_file(user_sets, "in the way");

    open(false, 1400, 800);
    window->click("New Calibration");
    window->type_into("calibration name", "Blocked Rig");
    window->type_into("##film base file", (roll / "clear.dng").string());
    window->wait_for("film base thumbnail");
    window->type_into("##calibration target", (roll / "target.dng").string());
    window->type_into("##calibration target reference", (roll / "target.csv").string());
    choose(*window, "film_stock", "film:Kodak Portra 400");
    window->wait_for("calibration target thumbnail", std::chrono::seconds(480));
    window->wait_for("Color Difference");
    window->settle(10);  // the tables' columns fit their contents over a few frames
    window->screenshot(SCREENSHOTS / "calibration-1400x800.png");

    window->click("Save and Continue##calibration");
    if (!window->wait_until([](const window_map& map) { return map.items.count("Close") > 0; }, std::chrono::seconds(10)))
        FAIL() << window->log();
    window->screenshot(SCREENSHOTS / "failed-save.png");
    window->click("Close");
    EXPECT_TRUE(window->shows("Save and Continue##calibration"));
    fs::remove(user_sets);
    window->type_into("calibration name", "Test Rig 1");
    window->click("Save and Continue##calibration");
    ASSERT_TRUE(window->wait_until([](const window_map& map) {
        return map.values.count("calibration_set") && map.values.at("calibration_set") == "Test Rig 1";
    }));
    // A calibrated set renders greys grey: no automatic neutral unless asked for.
    EXPECT_TRUE(window->wait_for_value("Auto Neutral", "off"));
    // Saved in the user's own configuration and folder; the shipped data stays as shipped.
    EXPECT_EQ(read_file(home / ".config" / "lumaret" / "lumaret.toml"),
              "[calibration]\n\"Test Rig 1\" = \"Test-Rig-1.calibration\"\n");
    EXPECT_TRUE(fs::is_regular_file(user_sets / "Test-Rig-1.calibration"));
    EXPECT_EQ(read_file(DATA / "default.toml"), read_file(fs::path(LUMARET_RESOURCES_PATH) / "default.toml"));
    EXPECT_EQ(window->close(), 0);
}

// A chart photographed on the film, calibrated against the built-in ColorChecker's
// published colours: the fit's summary shown, the set saved as a chart calibration.
TEST_F(Screens, CalibratesFromABuiltInChartsColours)
{
    const fs::path roll = home / "chart roll";
    negative(roll / "clear.dng", fixtures::scene_kind::CLEAR_FRAME);
    negative(roll / "chart.dng", fixtures::scene_kind::COLOR_TARGET);

    open(false);
    window->click("New Calibration");
    window->type_into("calibration name", "Chart Rig");
    window->type_into("##film base file", (roll / "clear.dng").string());
    window->wait_for("film base thumbnail");
    window->type_into("##calibration target", (roll / "chart.dng").string());
    choose(*window, "reference kind", "reference:ColorChecker Classic 24, after Nov. 2014 (built in)");
    EXPECT_FALSE(window->shows("##calibration target reference"));
    choose(*window, "film_stock", "film:Kodak Portra 400");
    ASSERT_TRUE(window->wait_until([](const window_map& map) { return map.values.count("fit summary") > 0; },
                                   std::chrono::seconds(480)))
        << window->log();
    EXPECT_EQ(window->value("fit summary").rfind("Kept: 3 x ", 0), 0u) << window->value("fit summary");
    window->wait_for("Color Difference");
    window->settle(10);  // the tables' columns fit their contents over a few frames
    window->screenshot(SCREENSHOTS / "calibration-chart-1920x1080.png");

    window->click("Save and Continue##calibration");
    ASSERT_TRUE(window->wait_until([](const window_map& map) {
        return map.values.count("calibration_set") && map.values.at("calibration_set") == "Chart Rig";
    }));
    EXPECT_EQ(lumaret::kind_of_set((home / ".local" / "share" / "lumaret" / "calibration" / "Chart-Rig.calibration").string()),
              lumaret::calibration_kind::chart_colours);
    EXPECT_EQ(window->close(), 0);
}

// A laptop's 1280 x 720: the window, its title bar included, lies on the screen, and
// every screen's essential controls lie inside the window.
TEST_F(Screens, EveryScreenFitsASmallLaptopScreen)
{
    const fs::path roll = home / "roll";
    negative(roll / "frame01.dng", fixtures::scene_kind::PICTURE);
    window = std::make_unique<window_driver>(STARTUP_PROBE, home.path(), 1280, 720);
    window->screenshot(SCREENSHOTS / "uncalibrated-warning-1280x720.png");
    window->click("Close");
    // The size limits follow the window manager's frame once it is known.
    EXPECT_TRUE(window->wait_until([&](const window_map&) {
        const std::array<int, 4> area = window->screen_area();
        return area[1] > 0 && area[2] <= 1280 && area[3] <= 720;
    })) << window->screen_area()[1] << " " << window->screen_area()[3];
    float width = 0.0f, height = 0.0f;
    std::istringstream(window->value("window size")) >> width >> height;
    EXPECT_LE(height, 720.0f);
    const auto inside = [&](const std::string& item) {
        const testing_support::item_rectangle rectangle = window->wait_for(item);
        return rectangle.x0 >= 0.0f && rectangle.y0 >= 0.0f && rectangle.x1 <= width && rectangle.y1 <= height;
    };
    window->type_into("##input", (roll / "frame01.dng").string());
    choose(*window, "film_stock", "film:Kodak Portra 400");
    // The command line's check: the positive would replace the negative.
    window->type_into("##output", (roll / "frame01.dng").string());
    EXPECT_TRUE(window->wait_until([](const window_map& map) {
        return map.values.count("output problem") &&
               map.values.at("output problem").find("would be written over the input") != std::string::npos;
    }));
    window->type_into("##output", (home / "frame01.tiff").string());
    // No dialog helper is installed here: Select says which to install and that a path can be typed.
    window->click("Select##output");
    ASSERT_TRUE(window->wait_for_value("no file dialog", "shown"));
    window->click("Close##no file dialog");
    for (const char* item : {"Process", "Preview & Crop", "Auto film base", "Auto exposure"})
        EXPECT_TRUE(inside(item)) << item;
    window->screenshot(SCREENSHOTS / "main-screen-1280x720.png");

    window->click("Preview & Crop");
    window->wait_for("crop image");
    for (const char* item : {"Done", "Cancel", "Measure Film Base", "Pick Neutral"})
        EXPECT_TRUE(inside(item)) << item;
    window->screenshot(SCREENSHOTS / "crop-screen-1280x720.png");
    window->click("Cancel");

    window->click("New Calibration");
    window->wait_for("calibration name");
    for (const char* item : {"Save and Continue##calibration", "Cancel##calibration"})
        EXPECT_TRUE(inside(item)) << item;
    window->screenshot(SCREENSHOTS / "calibration-1280x720.png");
    window->click("Cancel##calibration");
    EXPECT_EQ(window->close(), 0);
}

// The next start has the choices of the last session, and a warning dismissed for
// good stays away; the shared configuration is not touched.
TEST_F(Screens, RemembersTheLastSessionAndAWarningDismissedForGood)
{
    const fs::path input = home / "roll" / "frame01.dng";
    negative(input, fixtures::scene_kind::PICTURE);
    window = std::make_unique<window_driver>(STARTUP_PROBE, home.path(), 1400, 800 + TITLE_BAR);
    window->click("Do not show this again");
    window->click("Close");
    window->type_into("##input", input.string());
    choose(*window, "film_stock", "film:Kodak Ektar 100");
    choose(*window, "color_model", "color model:Density");
    window->type_into("gamma_factor", "1.3");
    EXPECT_TRUE(window->wait_for_value("gamma_factor", "1.30"));
    EXPECT_EQ(window->close(), 0);
    EXPECT_TRUE(fs::is_regular_file(home / ".local" / "state" / "lumaret" / "session.json"));

    window = std::make_unique<window_driver>(STARTUP_PROBE, home.path(), 1400, 800 + TITLE_BAR);
    EXPECT_TRUE(window->wait_for_value("film_stock", "Kodak Ektar 100")) << window->value("film_stock");
    EXPECT_TRUE(window->wait_for_value("color_model", "Density"));
    EXPECT_TRUE(window->wait_for_value("gamma_factor", "1.30"));
    EXPECT_FALSE(window->shows("Close"));  // the warning dismissed for good
    EXPECT_EQ(read_file(DATA / "default.toml"), read_file(fs::path(LUMARET_RESOURCES_PATH) / "default.toml"));
    EXPECT_EQ(window->close(), 0);
}

}  // namespace
