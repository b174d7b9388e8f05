/*
 * Turns measured points of density against log exposure into curves that can be read in both
 * directions. read_film_data loads three CSV files and builds a curve from each; the constructor
 * checks the points, forces the densities to rise and only then computes the slopes. density_at
 * evaluates the cubic pieces, and log_exposure_at inverts them by bisecting on density_at, which
 * relies on the densities rising. A default-constructed curve has no points and must be replaced
 * before it is read.
 */
#include "tools/film_data/characteristic_curves.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumaret::tools {

namespace {

constexpr double MINIMUM_RISE = 1e-5;

// Fritsch-Carlson slopes: the cubic pieces keep the data's monotonicity.
std::vector<double> monotone_slopes(const std::vector<double>& x, const std::vector<double>& y)
{
    // Needs at least two points with rising x: n - 1 would wrap round on empty input, and equal x
    // values would divide by zero.
    const std::size_t n = x.size();
    std::vector<double> secants(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        secants[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    std::vector<double> slopes(n);
    slopes.front() = secants.front();
    slopes.back() = secants.back();
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double before = secants[i - 1];
        const double after = secants[i];
        // A turn or a flat stretch gets slope zero, so the cubic does not overshoot there and no
        // zero secant reaches the divisions below.
        if (before * after <= 0.0) {
            slopes[i] = 0.0;
            continue;
        }
        // Weighted harmonic mean of the two secants, leaning towards the flatter one: at unit
        // spacing, secants 1 and 3 give 6 / (3 / 1 + 3 / 3) = 1.5, not 2.
        const double w1 = 2.0 * (x[i + 1] - x[i]) + (x[i] - x[i - 1]);
        const double w2 = (x[i + 1] - x[i]) + 2.0 * (x[i] - x[i - 1]);
        slopes[i] = (w1 + w2) / (w1 / before + w2 / after);
    }
    return slopes;
}

}  // namespace

characteristic_curve::characteristic_curve(std::vector<double> log_exposure, std::vector<double> density)
    : exposures(std::move(log_exposure)), densities(std::move(density))
{
    if (exposures.size() != densities.size() || exposures.size() < 2)
        throw std::runtime_error("a characteristic curve needs at least two points");
    // Each density is held against the already raised one before it: 0.20, 0.18, 0.19 becomes
    // 0.20, 0.20001, 0.20002.
    for (std::size_t i = 1; i < exposures.size(); ++i) {
        // Negated so that NaN is refused as well as equal or falling exposures.
        if (!(exposures[i] > exposures[i - 1]))
            throw std::runtime_error("characteristic curve exposures must rise");
        // Digitising noise makes some toes dip or stall; density rises with exposure,
        // so the curve can be inverted.
        densities[i] = std::max(densities[i], densities[i - 1] + MINIMUM_RISE);
    }
    slopes = monotone_slopes(exposures, densities);
}

double characteristic_curve::density_at(double log_exposure) const
{
    if (log_exposure <= exposures.front())
        return densities.front();
    if (log_exposure >= exposures.back())
        return densities.back();
    // The last point at or below the exposure starts the segment; the two returns above keep i + 1
    // within the data.
    const std::size_t i =
        std::size_t(std::upper_bound(exposures.begin(), exposures.end(), log_exposure) - exposures.begin()) - 1;
    const double h = exposures[i + 1] - exposures[i];
    const double t = (log_exposure - exposures[i]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    // Slopes are per unit of log exposure, so h rescales them to t. At t = 0 only densities[i]
    // remains and at t = 1 only densities[i + 1], so the pieces join at the points.
    return (2 * t3 - 3 * t2 + 1) * densities[i] + (t3 - 2 * t2 + t) * h * slopes[i] +
           (-2 * t3 + 3 * t2) * densities[i + 1] + (t3 - t2) * h * slopes[i + 1];
}

double characteristic_curve::log_exposure_at(double density) const
{
    double low = exposures.front();
    double high = exposures.back();
    if (density <= densities.front())
        return low;
    if (density >= densities.back())
        return high;
    // The curve stays below the wanted density at low and reaches it at high, so high is the side
    // to return.
    for (int iteration = 0; iteration < 60; ++iteration) {
        const double middle = 0.5 * (low + high);
        (density_at(middle) < density ? low : high) = middle;
    }
    return high;
}

std::array<double, 3> film_characteristics::base_density() const
{
    return {channels[0].minimum_density(), channels[1].minimum_density(), channels[2].minimum_density()};
}

film_characteristics read_film_data(const std::filesystem::path& film_data, const std::string& stock,
                                    const std::string& source)
{
    film_characteristics film{stock, {}};
    const char* names[] = {"density_curve_r.csv", "density_curve_g.csv", "density_curve_b.csv"};
    for (int c = 0; c < 3; ++c) {
        const std::filesystem::path path = film_data / stock / source / names[c];
        std::ifstream file(path);
        if (!file)
            throw std::runtime_error("cannot read " + path.string());
        std::vector<double> x, y;
        for (std::string line; std::getline(file, line);) {
            std::replace(line.begin(), line.end(), ',', ' ');
            std::istringstream fields(line);
            double exposure, density;
            // Lines that do not start with two numbers, such as blank ones, are passed over.
            if (fields >> exposure >> density) {
                x.push_back(exposure);
                y.push_back(density);
            }
        }
        film.channels[std::size_t(c)] = characteristic_curve(std::move(x), std::move(y));
    }
    return film;
}

}  // namespace lumaret::tools
