/*
 * Fits a 3 x 3 matrix that takes a stock's layer exposures to the linear sRGB colours of the same
 * surfaces. Measured and mixed reflectances are turned into exposures and Lab targets, and the
 * minimiser varies six numbers through the predict callback. white_keeping builds the matrix both
 * during the fit and for the result, so rows sum to one, up to rounding, wherever the fit stops.
 */
#include "tools/film_data/spectral_default.hpp"

#include <vector>

#include "core/calibration/mean_difference_fit.hpp"
#include "core/image/cie_lab.hpp"
#include "tools/film_data/spectra.hpp"

namespace lumaret::tools {

namespace {

// Rows (a, b, 1 - a - b) from the six free parameters.
std::array<double, 9> white_keeping(const std::vector<double>& free)
{
    // The third coefficient is the remainder, so 1, 0, 0, 1, 0, 0 gives the identity, its last row
    // being 0, 0, 1.
    std::array<double, 9> matrix{};
    for (std::size_t r = 0; r < 3; ++r) {
        matrix[3 * r] = free[2 * r];
        matrix[3 * r + 1] = free[2 * r + 1];
        matrix[3 * r + 2] = 1.0 - free[2 * r] - free[2 * r + 1];
    }
    return matrix;
}

}  // namespace

std::array<double, 9> spectral_default_matrix(const std::filesystem::path& film_data, const std::string& stock,
                                              const std::string& source)
{
    const spectral_film film = read_spectral_film(film_data, stock, source);
    std::vector<spectrum> surfaces = babelcolor_reflectances(film_data);
    // Counted before the second chart is appended, so the pairs below mix the first chart only: 24
    // patches give 24 x 23 / 2 = 276 mixtures.
    const std::size_t chart = surfaces.size();
    for (const spectrum& measured : ohta_reflectances(film_data))
        surfaces.push_back(measured);
    for (std::size_t i = 0; i < chart; ++i)
        for (std::size_t k = i + 1; k < chart; ++k)
            surfaces.push_back(mixture(surfaces[i], 0.5, surfaces[k], 0.5));

    std::vector<triple> exposures;
    mean_difference_problem problem;
    for (const spectrum& surface : surfaces) {
        exposures.push_back(layer_exposures(film, surface));
        problem.target_lab.push_back(lab_from_linear_srgb(linear_srgb(film, surface)));
    }
    // Colours must come out in the order of target_lab. The callback holds references to local
    // data, so the problem must not outlive this function.
    problem.predict = [&](const std::vector<double>& free, std::vector<linear_colour>& colours) {
        const std::array<double, 9> matrix = white_keeping(free);
        colours.resize(exposures.size());
        for (std::size_t j = 0; j < exposures.size(); ++j)
            for (std::size_t r = 0; r < 3; ++r)
                colours[j][r] = matrix[3 * r] * exposures[j][0] + matrix[3 * r + 1] * exposures[j][1] +
                                matrix[3 * r + 2] * exposures[j][2];
    };
    std::vector<double> free{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};  // the identity
    minimise_mean_difference(problem, free, 6, 20);
    return white_keeping(free);
}

}  // namespace lumaret::tools
