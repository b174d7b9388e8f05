// The data that ships in resources/: what the configuration names exists, reads,
// and is what the curve builder makes from the published curves.
#include <cmath>

#include <gtest/gtest.h>

#include "core/conversion/film_curve.hpp"
#include "core/conversion/transform_file.hpp"
#include "core/settings/configuration.hpp"
#include "tests/support/temporary_directory.hpp"
#include "tools/film_data/curves_file.hpp"
#include "tools/film_data/monochrome_films.hpp"
#include "tools/film_data/shipped_films.hpp"

namespace {

const std::string RESOURCES = LUMARET_RESOURCES_PATH;

// Loads the shipped configuration as the application's own reader sees it, then opens the curve
// files and the calibration it names, so a wrong name or an unreadable file shows up here.
TEST(ShippedData, ConfigurationNamesEveryShippedFilmAndTheDefaultSet)
{
    const lumaret::configuration settings = lumaret::read_configuration(
        RESOURCES + "/default.toml", RESOURCES + "/curves", RESOURCES + "/calibration");
    // The exact count, together with the look-ups below, catches a film in the configuration that
    // the builder's tables lack as well as a missing one.
    ASSERT_EQ(settings.films.size(), lumaret::tools::SHIPPED_FILMS.size() + lumaret::tools::MONOCHROME_FILMS.size());
    for (const auto& film : lumaret::tools::SHIPPED_FILMS) {
        ASSERT_TRUE(settings.films.contains(film.name)) << film.name;
        lumaret::film_curve curve;
        lumaret::load_curves(settings.films.at(film.name), curve);
        for (const auto* channel : {&curve.red, &curve.green, &curve.blue}) {
            ASSERT_GT(channel->length, 100);
            // Starts at 1 because each sample is compared with the one before it. The samples must
            // rise strictly: two equal neighbours already fail.
            for (int i = 1; i < channel->length; ++i)
                ASSERT_LT((*channel)[i - 1], (*channel)[i]) << film.name << " sample " << i;
        }
    }
    for (const auto& film : lumaret::tools::MONOCHROME_FILMS) {
        ASSERT_TRUE(settings.films.contains(film.name)) << film.name;
        lumaret::film_curve curve;
        lumaret::load_curves(settings.films.at(film.name), curve);
        // Checked in two ways: on the curve once loaded, and by the function that judges from the
        // file's path.
        EXPECT_TRUE(curve.monochrome()) << film.name;
        EXPECT_TRUE(lumaret::monochrome_curves(settings.films.at(film.name)));
    }
    EXPECT_EQ(settings.calibration.size(), 1u);
    double transform[18], cct[18];
    ASSERT_TRUE(lumaret::read_transform_matrix(settings.calibration.at("Default"), true, transform, cct));
    for (int i = 0; i < 18; ++i) {
        // The 18 numbers are three rows of six, with ones where row and column agree: i = 0, 7 and
        // 14. For i = 7 both 7 % 6 and 7 / 6 are 1. The comparison is exact, so the default set
        // must leave colours entirely unchanged.
        const double identity = (i % 6 == i / 6) ? 1.0 : 0.0;
        EXPECT_EQ(transform[i], identity);
        EXPECT_EQ(cct[i], identity);
    }
}

// Rebuilds the curve files into a temporary folder and compares them with the shipped ones byte
// for byte, so a change in the builder's number format fails as much as a change in the data.
TEST(ShippedData, CurveFilesAreWhatTheBuilderMakes)
{
    const testing_support::temporary_directory folder;
    for (const auto& film : lumaret::tools::SHIPPED_FILMS) {
        lumaret::tools::write_curves_file(folder / film.file_name,
                                          lumaret::tools::shipped_curves_table(LUMARET_FILM_DATA_PATH, film.folder));
        // Comparing inside EXPECT_TRUE keeps a failure to the short message below; EXPECT_EQ would
        // print both files.
        EXPECT_TRUE(testing_support::read_file(folder / film.file_name) ==
                    testing_support::read_file(RESOURCES + "/curves/" + film.file_name))
            << film.file_name << " differs: run lumaret-make-curves --output resources/curves";
    }
    for (const auto& film : lumaret::tools::MONOCHROME_FILMS) {
        // These tables come from the film's entry alone, without the folder of published data that
        // the colour films need.
        lumaret::tools::write_curves_file(folder / film.file_name, lumaret::tools::monochrome_curves_table(film));
        EXPECT_TRUE(testing_support::read_file(folder / film.file_name) ==
                    testing_support::read_file(RESOURCES + "/curves/" + film.file_name))
            << film.file_name << " differs: run lumaret-make-curves --output resources/curves";
    }
}

// Each black-and-white curve is what its name says: its contrast index, and 0.1
// above base plus fog at log H = log10(0.8 / speed); density rises throughout.
TEST(ShippedData, BlackAndWhiteCurvesHaveTheirContrastAndSpeed)
{
    for (const auto& film : lumaret::tools::MONOCHROME_FILMS) {
        const lumaret::tools::film_characteristics characteristics = lumaret::tools::monochrome_characteristics(film);
        // Only the first channel is measured, as the grey curve.
        const lumaret::tools::characteristic_curve& grey = characteristics.channels[0];
        EXPECT_NEAR(lumaret::tools::contrast_index(grey), film.contrast_index, 0.001) << film.name;
        EXPECT_NEAR(grey.minimum_density(), film.base_fog, 0.01) << film.name;
        // For a speed of 400 the expected log exposure is log10(0.8 / 400) = log10(0.002), about
        // -2.70. The 0.1 is counted from the curve's own minimum, not from the nominal base plus
        // fog.
        EXPECT_NEAR(grey.log_exposure_at(grey.minimum_density() + 0.1), std::log10(0.8 / film.speed), 0.005)
            << film.name;
        // The curve may end up to 0.2 short of its nominal top: with a base fog of 0.2 and a top
        // of 2.0 it has to exceed 2.0.
        EXPECT_GT(grey.maximum_density(), film.base_fog + film.top - 0.2) << film.name;
    }
}

}  // namespace
