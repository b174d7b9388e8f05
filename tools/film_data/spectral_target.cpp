#include "tools/film_data/spectral_target.hpp"

#include <stdexcept>

#include "tools/film_data/spectra.hpp"

namespace lumaret::tools {

target_patches colour_target(const std::filesystem::path& film_data, const std::string& stock,
                             const std::string& source, target_colours colours)
{
    const spectral_film film = read_spectral_film(film_data, stock, source);
    const std::vector<spectrum> chart = babelcolor_reflectances(film_data);
    if (chart.size() != 24)
        throw std::runtime_error("the ColorChecker reflectances must have 24 patches");
    target_patches patches;
    for (std::size_t patch = 0; patch < 24; ++patch) {
        // Patch k mixed with one of another row and column: 24 colours none of which
        // is on the chart.
        const spectrum surface = colours == target_colours::chart
                                     ? chart[patch]
                                     : mixture(chart[patch], 0.5, chart[(patch * 7 + 5) % 24], 0.5);
        const triple layers = layer_exposures(film, surface);
        const triple seen = linear_srgb(film, surface);
        for (std::size_t c = 0; c < 3; ++c) {
            patches.exposures[3 * patch + c] = layers[c];
            patches.linear_srgb[3 * patch + c] = seen[c];
        }
    }
    return patches;
}

}  // namespace lumaret::tools
