#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace lumaret::tools {

// The 3 x 3 (row-major) that takes a stock's linear layer exposures to linear sRGB
// with the least mean dE*ab over real surfaces (the ColorChecker measured by
// BabelColor and by Ohta, and every even mixture of two BabelColor patches) under the
// light the stock is balanced for, each row summing to 1 so that white stays white.
std::array<double, 9> spectral_default_matrix(const std::filesystem::path& film_data, const std::string& stock,
                                              const std::string& source);

}  // namespace lumaret::tools
