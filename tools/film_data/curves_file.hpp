#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/film_data/characteristic_curves.hpp"

namespace lumaret::tools {

enum class exposure_unit {
    LOG10,            // log10 of exposure in lux-seconds, the data sheets' own axis
    RELATIVE_LINEAR,  // exposure relative to the speed point of the green layer
};

// A curves file's contents: the base densities and, per channel, the exposure at
// density i x increment.
struct curves_table {
    std::array<float, 3> base{};
    float increment = 0.005f;
    std::array<std::vector<float>, 3> exposures;
    std::vector<float> spectral_default;  // 9 values, or none
    bool monochrome = false;              // the red base and curve alone: one grey layer
};

// Inverts the characteristic curves up to `top_density`. Below D-min + 0.03 the
// curves are too flat to invert: exposure continues the line through D-min + 0.03
// and D-min + 0.13. Above the last published point it continues the last 0.1 of density.
curves_table invert_curves(const film_characteristics& film, exposure_unit unit, float increment = 0.005f,
                           double top_density = 5.0);

// A shipped stock's table: its curves in log10 exposure and its spectral default.
curves_table shipped_curves_table(const std::filesystem::path& film_data, const std::string& stock);

// Writes the table in the curves file format ("LMCV", version 2, colour or monochrome).
void write_curves_file(const std::filesystem::path& path, const curves_table& table);

}  // namespace lumaret::tools
