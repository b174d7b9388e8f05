#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace lumaret::tools {

// Spectral data on one wavelength grid: 380 to 730 nm in steps of 5 nm.
inline constexpr int FIRST_WAVELENGTH = 380;
inline constexpr int LAST_WAVELENGTH = 730;
inline constexpr int WAVELENGTH_STEP = 5;
inline constexpr std::size_t SPECTRAL_SAMPLES = (LAST_WAVELENGTH - FIRST_WAVELENGTH) / WAVELENGTH_STEP + 1;

using spectrum = std::array<double, SPECTRAL_SAMPLES>;
using triple = std::array<double, 3>;

// The ColorChecker's 24 patches, chart order: BabelColor's average of 30 charts,
// and Ohta's measurements.
std::vector<spectrum> babelcolor_reflectances(const std::filesystem::path& film_data);
std::vector<spectrum> ohta_reflectances(const std::filesystem::path& film_data);

// What a film and the eye see of light.
struct spectral_film {
    std::array<spectrum, 3> sensitivity;  // red, green, blue layer, linear
    spectrum illuminant;                  // the light the stock is balanced for
    std::array<spectrum, 3> observer;     // CIE 1931 x, y, z
};

// A stock's layer sensitivities (from its log_sensitivity_{r,g,b}.csv), the light it
// is balanced for (the Planckian radiator of its metadata's exposure_kelvin for
// tungsten stocks, D50 for daylight stocks) and the CIE 1931 observer.
spectral_film read_spectral_film(const std::filesystem::path& film_data, const std::string& stock,
                                 const std::string& source);

// The exposure each layer receives from a surface of `reflectance` under the film's
// light, relative to a perfect white (1, 1, 1).
triple layer_exposures(const spectral_film& film, const spectrum& reflectance);

// The surface's colour as seen under the film's light, adapted to sRGB's white:
// linear sRGB, a perfect white (1, 1, 1).
triple linear_srgb(const spectral_film& film, const spectrum& reflectance);

// a x first + b x second.
spectrum mixture(const spectrum& first, double a, const spectrum& second, double b);

}  // namespace lumaret::tools
