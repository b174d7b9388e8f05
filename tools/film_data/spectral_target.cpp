#include "tools/film_data/spectral_target.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace lumaret::tools {

namespace {

struct table {
    std::vector<double> x;
    std::vector<std::vector<double>> columns;
};

std::vector<double> fields_of(std::string line)
{
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream stream(line);
    std::vector<double> fields;
    for (double value; stream >> value;)
        fields.push_back(value);
    return fields;
}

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
        const std::vector<double> fields = fields_of(line);
        if (fields.size() < 2)
            continue;
        result.x.push_back(fields[0]);
        result.columns.resize(fields.size() - 1);
        for (std::size_t i = 1; i < fields.size(); ++i)
            result.columns[i - 1].push_back(fields[i]);
    }
    return result;
}

// Linear interpolation; 0 outside the measured range.
double at(const std::vector<double>& x, const std::vector<double>& y, double where)
{
    if (x.empty() || where < x.front() || where > x.back())
        return 0.0;
    const std::size_t i = std::size_t(std::upper_bound(x.begin(), x.end(), where) - x.begin());
    if (i >= x.size())
        return y.back();
    const double t = (where - x[i - 1]) / (x[i] - x[i - 1]);
    return y[i - 1] + t * (y[i] - y[i - 1]);
}

}  // namespace

std::array<double, 72> colour_target_exposures(const std::filesystem::path& film_data, const std::string& stock,
                                               const std::string& source)
{
    const table reflectance =
        read_table(film_data / "colorchecker" / "colorchecker24_babelcolor_average_spectral_reflectance.csv", true);
    if (reflectance.columns.size() != 24)
        throw std::runtime_error("the ColorChecker reflectances must have 24 patches");
    std::array<double, 72> exposures{};
    const char* layers[] = {"log_sensitivity_r.csv", "log_sensitivity_g.csv", "log_sensitivity_b.csv"};
    for (std::size_t c = 0; c < 3; ++c) {
        const table sensitivity = read_table(film_data / stock / source / layers[c], false);
        std::vector<double> linear;
        for (const double value : sensitivity.columns.at(0))
            linear.push_back(std::pow(10.0, value));
        double white = 0.0;
        std::vector<double> weights;
        for (const double wavelength : reflectance.x) {
            weights.push_back(at(sensitivity.x, linear, wavelength));
            white += weights.back();
        }
        for (std::size_t patch = 0; patch < 24; ++patch) {
            double sum = 0.0;
            for (std::size_t i = 0; i < weights.size(); ++i)
                sum += weights[i] * reflectance.columns[patch][i];
            exposures[3 * patch + c] = sum / white;
        }
    }
    return exposures;
}

}  // namespace lumaret::tools
