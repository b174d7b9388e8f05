// The uncalibrated default colour matrix of each shipped stock, computed from its
// spectral sensitivities: white stays white, and real surfaces come out closer to
// their colours, and more saturated, than through the identity.
#include "tools/film_data/spectral_default.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "core/image/cie_lab.hpp"
#include "tools/film_data/shipped_films.hpp"
#include "tools/film_data/spectra.hpp"

namespace {

namespace tools = lumaret::tools;

struct colour_figures {
    double delta_e = 0.0;  // mean dE*ab
    double chroma = 0.0;   // mean C*ab
};

// Ohta's ColorChecker under the stock's light, through `matrix`.
colour_figures chart_through(const tools::spectral_film& film, const std::array<double, 9>& matrix)
{
    const std::vector<tools::spectrum> surfaces = tools::ohta_reflectances(LUMARET_FILM_DATA_PATH);
    colour_figures figures;
    for (const tools::spectrum& surface : surfaces) {
        const tools::triple exposure = tools::layer_exposures(film, surface);
        lumaret::colour_triple rgb{};
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t k = 0; k < 3; ++k)
                rgb[r] += matrix[3 * r + k] * exposure[k];
        const lumaret::colour_triple got = lumaret::lab_from_linear_srgb(rgb);
        const lumaret::colour_triple want = lumaret::lab_from_linear_srgb(tools::linear_srgb(film, surface));
        figures.delta_e += std::hypot(got[0] - want[0], got[1] - want[1], got[2] - want[2]) / double(surfaces.size());
        figures.chroma += std::hypot(got[1], got[2]) / double(surfaces.size());
    }
    return figures;
}

TEST(SpectralDefault, KeepsWhiteAndBringsEveryStockCloserToTheTruth)
{
    const std::array<double, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const auto& stock : tools::SHIPPED_FILMS) {
        const std::array<double, 9> matrix =
            tools::spectral_default_matrix(LUMARET_FILM_DATA_PATH, stock.folder, tools::SHIPPED_SOURCE);
        for (std::size_t r = 0; r < 3; ++r)
            EXPECT_NEAR(matrix[3 * r] + matrix[3 * r + 1] + matrix[3 * r + 2], 1.0, 1e-12) << stock.name;
        const tools::spectral_film film = tools::read_spectral_film(LUMARET_FILM_DATA_PATH, stock.folder, tools::SHIPPED_SOURCE);
        const colour_figures plain = chart_through(film, identity);
        const colour_figures corrected = chart_through(film, matrix);
        EXPECT_LT(corrected.delta_e, 0.8 * plain.delta_e) << stock.name;
        EXPECT_GT(corrected.chroma, plain.chroma) << stock.name;
    }
}

}  // namespace
