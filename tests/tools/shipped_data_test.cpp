// The data that ships in resources/: what the configuration names exists, reads,
// and is what the curve builder makes from the published curves.
#include <gtest/gtest.h>

#include "core/conversion/film_curve.hpp"
#include "core/conversion/transform_file.hpp"
#include "core/settings/configuration.hpp"
#include "tests/support/temporary_directory.hpp"
#include "tools/film_data/curves_file.hpp"
#include "tools/film_data/shipped_films.hpp"

namespace {

const std::string RESOURCES = LUMARET_RESOURCES_PATH;

TEST(ShippedData, ConfigurationNamesEveryShippedFilmAndTheDefaultSet)
{
    const lumaret::configuration settings = lumaret::read_configuration(
        RESOURCES + "/default.toml", RESOURCES + "/curves", RESOURCES + "/calibration");
    ASSERT_EQ(settings.films.size(), lumaret::tools::SHIPPED_FILMS.size());
    for (const auto& film : lumaret::tools::SHIPPED_FILMS) {
        ASSERT_TRUE(settings.films.contains(film.name)) << film.name;
        lumaret::film_curve curve;
        lumaret::load_curves(settings.films.at(film.name), curve);
        for (const auto* channel : {&curve.red, &curve.green, &curve.blue}) {
            ASSERT_GT(channel->length, 100);
            for (int i = 1; i < channel->length; ++i)
                ASSERT_LT((*channel)[i - 1], (*channel)[i]) << film.name << " sample " << i;
        }
    }
    EXPECT_EQ(settings.calibration.size(), 1u);
    double transform[18], cct[18];
    ASSERT_TRUE(lumaret::read_transform_matrix(settings.calibration.at("Default"), true, transform, cct));
    for (int i = 0; i < 18; ++i) {
        const double identity = (i % 6 == i / 6) ? 1.0 : 0.0;
        EXPECT_EQ(transform[i], identity);
        EXPECT_EQ(cct[i], identity);
    }
}

TEST(ShippedData, CurveFilesAreWhatTheBuilderMakes)
{
    const testing_support::temporary_directory folder;
    for (const auto& film : lumaret::tools::SHIPPED_FILMS) {
        lumaret::tools::write_curves_file(folder / film.file_name,
                                          lumaret::tools::shipped_curves_table(LUMARET_FILM_DATA_PATH, film.folder));
        EXPECT_TRUE(testing_support::read_file(folder / film.file_name) ==
                    testing_support::read_file(RESOURCES + "/curves/" + film.file_name))
            << film.file_name << " differs: run lumaret-make-curves --output resources/curves";
    }
}

}  // namespace
