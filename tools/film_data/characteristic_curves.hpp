#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace lumaret::tools {

// One channel's published characteristic curve: Status M density (absolute, with
// base and fog) against log10 exposure, interpolated with monotone cubic pieces.
class characteristic_curve {
public:
    characteristic_curve() = default;
    // Points in rising exposure; densities are first made strictly increasing.
    characteristic_curve(std::vector<double> log_exposure, std::vector<double> density);

    // Flat beyond the first and last points.
    double density_at(double log_exposure) const;
    double minimum_density() const { return densities.front(); }
    double maximum_density() const { return densities.back(); }
    double first_log_exposure() const { return exposures.front(); }
    double last_log_exposure() const { return exposures.back(); }
    // The smallest log exposure at which the curve reaches `density` (bisection).
    double log_exposure_at(double density) const;

private:
    std::vector<double> exposures;
    std::vector<double> densities;
    std::vector<double> slopes;  // at each point, for the monotone cubic
};

struct film_characteristics {
    std::string stock;
    std::array<characteristic_curve, 3> channels;  // red, green, blue

    std::array<double, 3> base_density() const;
};

// Reads <film_data>/<stock>/<source>/density_curve_{r,g,b}.csv ("x,y" lines).
film_characteristics read_film_data(const std::filesystem::path& film_data, const std::string& stock,
                                    const std::string& source);

}  // namespace lumaret::tools
