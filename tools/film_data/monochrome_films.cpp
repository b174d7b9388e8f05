#include "tools/film_data/monochrome_films.hpp"

#include <cmath>
#include <vector>

namespace lumaret::tools {

namespace {

constexpr double SPEED_DENSITY = 0.1;  // above base plus fog: the speed point
constexpr double SCENE_SPAN = 1.5;     // log H over which the contrast index is taken

double softplus(double x)
{
    return x > 30.0 ? x : std::log1p(std::exp(x));
}

double density_of(const monochrome_film& film, double slope, double log_exposure)
{
    const double net = slope * film.toe * softplus(log_exposure / film.toe);
    return film.base_fog + film.top - film.soft * softplus((film.top - net) / film.soft);
}

// The curve for a straight-line slope, sampled every 0.01 log H and placed on the speed point.
characteristic_curve curve_for(const monochrome_film& film, double slope)
{
    std::vector<double> exposures, densities;
    for (double x = -4.0; x <= 6.0; x += 0.01) {
        exposures.push_back(x);
        densities.push_back(density_of(film, slope, x));
    }
    const double shift =
        std::log10(0.8 / film.speed) -
        characteristic_curve(exposures, densities).log_exposure_at(densities.front() + SPEED_DENSITY);
    for (double& x : exposures)
        x += shift;
    return {exposures, densities};
}

}  // namespace

double contrast_index(const characteristic_curve& curve)
{
    const double start = curve.log_exposure_at(curve.minimum_density() + SPEED_DENSITY);
    return (curve.density_at(start + SCENE_SPAN) - curve.density_at(start)) / SCENE_SPAN;
}

film_characteristics monochrome_characteristics(const monochrome_film& film)
{
    // The contrast index rises with the slope: bisect for the one named.
    double low = 0.1, high = 3.0;
    for (int step = 0; step < 60; ++step) {
        const double middle = 0.5 * (low + high);
        (contrast_index(curve_for(film, middle)) < film.contrast_index ? low : high) = middle;
    }
    const characteristic_curve grey = curve_for(film, 0.5 * (low + high));
    return {film.name, {grey, grey, grey}};
}

curves_table monochrome_curves_table(const monochrome_film& film)
{
    curves_table table = invert_curves(monochrome_characteristics(film), exposure_unit::LOG10);
    table.monochrome = true;
    return table;
}

}  // namespace lumaret::tools
