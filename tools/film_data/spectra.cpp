/*
 * Loads spectral tables, resamples them onto the shared wavelength grid and integrates them into
 * layer exposures and linear sRGB. Text goes through read_table and on_grid to become spectra, and
 * read_spectral_film gathers a stock's sensitivities, light and observer from them.
 * layer_exposures and linear_srgb then weigh a reflectance by that same light, one as the film
 * records it and the other as the eye sees it. Both divide by a white surface's result, so the
 * overall scale of the light cancels out.
 */
#include "tools/film_data/spectra.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/image/cie_lab.hpp"

namespace lumaret::tools {

namespace {

// One row per wavelength in x, one entry of columns per further field. Rows must share one width,
// since on_grid uses the same index into x and a column.
struct table {
    std::vector<double> x;
    std::vector<std::vector<double>> columns;
};

table read_table(const std::filesystem::path& path, bool header)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    table result;
    std::string line;
    if (header)
        std::getline(file, line);
    while (std::getline(file, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream stream(line);
        std::vector<double> fields;
        // Reading stops at the first field that is not a number.
        for (double value; stream >> value;)
            fields.push_back(value);
        if (fields.size() < 2)
            continue;
        result.x.push_back(fields[0]);
        result.columns.resize(fields.size() - 1);
        for (std::size_t i = 1; i < fields.size(); ++i)
            result.columns[i - 1].push_back(fields[i]);
    }
    return result;
}

// Linear interpolation onto the grid; 0 outside the measured range.
spectrum on_grid(const std::vector<double>& x, const std::vector<double>& y)
{
    spectrum result{};
    for (std::size_t i = 0; i < SPECTRAL_SAMPLES; ++i) {
        const double where = FIRST_WAVELENGTH + double(i) * WAVELENGTH_STEP;
        // Wavelengths in x must rise, both for these end tests and for the binary search below.
        if (x.empty() || where < x.front() || where > x.back())
            continue;
        const std::size_t k = std::size_t(std::upper_bound(x.begin(), x.end(), where) - x.begin());
        // Only a wavelength equal to the last point gets here, where there is no next point to
        // interpolate towards.
        if (k >= x.size()) {
            result[i] = y.back();
            continue;
        }
        // With values 0.2 at 380 nm and 0.4 at 390 nm, 385 nm gives t = 0.5 and 0.3.
        const double t = (where - x[k - 1]) / (x[k] - x[k - 1]);
        result[i] = y[k - 1] + t * (y[k] - y[k - 1]);
    }
    return result;
}

// Each column becomes a spectrum, in file order, so a chart's patches are columns and its
// wavelengths rows.
std::vector<spectrum> all_columns(const table& data)
{
    std::vector<spectrum> result;
    for (const std::vector<double>& column : data.columns)
        result.push_back(on_grid(data.x, column));
    return result;
}

// Planck's law at `kelvin`, relative.
spectrum planckian(double kelvin)
{
    constexpr double C2 = 1.4388e-2;  // m K
    spectrum result{};
    for (std::size_t i = 0; i < SPECTRAL_SAMPLES; ++i) {
        const double metres = (FIRST_WAVELENGTH + double(i) * WAVELENGTH_STEP) * 1e-9;
        // The constant factor of the law is left out because the division by the peak below would
        // cancel it.
        result[i] = 1.0 / (std::pow(metres, 5.0) * (std::exp(C2 / (metres * kelvin)) - 1.0));
    }
    const double peak = *std::max_element(result.begin(), result.end());
    for (double& value : result)
        value /= peak;
    return result;
}

// The colour temperature a stock's metadata gives its exposures, 0 for daylight.
double exposure_kelvin(const std::filesystem::path& metadata)
{
    // A file that cannot be opened or lacks the key yields 0, which read_spectral_film takes as
    // daylight. The key with its colon is 16 characters long, so the number is parsed from just
    // after it; the first match wins.
    std::ifstream file(metadata);
    std::string line;
    while (std::getline(file, line))
        if (line.starts_with("exposure_kelvin:"))
            return std::stod(line.substr(16));
    return 0.0;
}

// The wavelength step is not multiplied in: callers use only ratios of these sums, where it
// cancels.
double weighted_sum(const spectrum& a, const spectrum& b, const spectrum& c)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < SPECTRAL_SAMPLES; ++i)
        sum += a[i] * b[i] * c[i];
    return sum;
}

spectrum flat(double value)
{
    spectrum result;
    result.fill(value);
    return result;
}

}  // namespace

std::vector<spectrum> babelcolor_reflectances(const std::filesystem::path& film_data)
{
    return all_columns(
        read_table(film_data / "colorchecker" / "colorchecker24_babelcolor_average_spectral_reflectance.csv", true));
}

std::vector<spectrum> ohta_reflectances(const std::filesystem::path& film_data)
{
    return all_columns(
        read_table(film_data / "reference" / "cie" / "colorchecker24_ohta_spectral_reflectance.csv", false));
}

spectral_film read_spectral_film(const std::filesystem::path& film_data, const std::string& stock,
                                 const std::string& source)
{
    spectral_film film;
    const char* layers[] = {"log_sensitivity_r.csv", "log_sensitivity_g.csv", "log_sensitivity_b.csv"};
    for (std::size_t c = 0; c < 3; ++c) {
        // A file with no usable row has no columns, and at(0) then throws.
        const table data = read_table(film_data / stock / source / layers[c], false);
        std::vector<double> linear;
        // Logs are undone before resampling because on_grid fills unmeasured wavelengths with 0:
        // as a linear value that means no sensitivity, as a log it would mean 1.
        for (const double value : data.columns.at(0))
            linear.push_back(std::pow(10.0, value));
        film.sensitivity[c] = on_grid(data.x, linear);
    }
    const double kelvin = exposure_kelvin(film_data / stock / source / "metadata.txt");
    film.illuminant = kelvin > 0.0
                          ? planckian(kelvin)
                          : all_columns(read_table(film_data / "reference" / "cie" / "illuminant_d50.csv", false))[0];
    const std::vector<spectrum> observer =
        all_columns(read_table(film_data / "reference" / "cie" / "cie1931_2deg_cmf.csv", false));
    // The table must hold exactly three value columns, in the order x, y, z, as the target array
    // has room for three.
    std::copy(observer.begin(), observer.end(), film.observer.begin());
    return film;
}

// Each layer is divided by its own response to white, so a flat reflectance of 0.18 gives 0.18 in
// all three. A layer needs some sensitivity within the light's range, or the divisor is zero.
triple layer_exposures(const spectral_film& film, const spectrum& reflectance)
{
    const spectrum white = flat(1.0);
    triple result{};
    for (std::size_t c = 0; c < 3; ++c)
        result[c] = weighted_sum(film.sensitivity[c], film.illuminant, reflectance) /
                    weighted_sum(film.sensitivity[c], film.illuminant, white);
    return result;
}

triple linear_srgb(const spectral_film& film, const spectrum& reflectance)
{
    const spectrum white = flat(1.0);
    // The y curve summed over the bare light scales white to Y = 1; the white's XYZ is passed on
    // with the surface's so that the conversion can adapt to it.
    const double luminance = weighted_sum(film.observer[1], film.illuminant, white);
    colour_triple xyz{}, white_xyz{};
    for (std::size_t c = 0; c < 3; ++c) {
        xyz[c] = weighted_sum(film.observer[c], film.illuminant, reflectance) / luminance;
        white_xyz[c] = weighted_sum(film.observer[c], film.illuminant, white) / luminance;
    }
    return linear_srgb_from_xyz(xyz, white_xyz);
}

spectrum mixture(const spectrum& first, double a, const spectrum& second, double b)
{
    spectrum result{};
    for (std::size_t i = 0; i < SPECTRAL_SAMPLES; ++i)
        result[i] = a * first[i] + b * second[i];
    return result;
}

}  // namespace lumaret::tools
