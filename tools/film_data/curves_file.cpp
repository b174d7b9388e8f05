/*
 * Builds and writes tables that give log or relative exposure for evenly spaced densities.
 * invert_curves samples each channel through log_exposure_for, which extends the curve with
 * straight lines where it cannot be inverted; shipped_curves_table adds the colour matrix computed
 * from the same stock's sensitivities. write_curves_file stores the result as raw binary whose
 * field order is the format, so a reader must follow the same sequence.
 */
#include "tools/film_data/curves_file.hpp"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "tools/film_data/shipped_films.hpp"
#include "tools/film_data/spectral_default.hpp"

namespace lumaret::tools {

namespace {

constexpr double TOE = 0.03;   // above D-min, where inverting becomes well conditioned
constexpr double SPAN = 0.10;  // density span of the extrapolation slopes

// The slopes here are log exposure per unit of density, and both lines meet the curve where they
// take over. With D-min 0.20 the toe is 0.23; if the curve gives -3.0 there and -2.8 at 0.33, the
// slope is 2 and density 0 maps to -3.0 - 0.23 x 2 = -3.46.
double log_exposure_for(const characteristic_curve& curve, double density)
{
    const double toe = curve.minimum_density() + TOE;
    const double shoulder = curve.maximum_density();
    if (density < toe) {
        const double at_toe = curve.log_exposure_at(toe);
        const double slope = (curve.log_exposure_at(toe + SPAN) - at_toe) / SPAN;
        return at_toe + (density - toe) * slope;
    }
    if (density > shoulder) {
        const double at_shoulder = curve.last_log_exposure();
        const double slope = (at_shoulder - curve.log_exposure_at(shoulder - SPAN)) / SPAN;
        return at_shoulder + (density - shoulder) * slope;
    }
    return curve.log_exposure_at(density);
}

// The count goes first, in elements rather than bytes, and everything is in the machine's own byte
// order.
void write_array(std::ofstream& file, const float* values, std::size_t count)
{
    const std::int32_t length = std::int32_t(count);
    file.write(reinterpret_cast<const char*>(&length), sizeof length);
    file.write(reinterpret_cast<const char*>(values), std::streamsize(count * sizeof(float)));
}

}  // namespace

curves_table invert_curves(const film_characteristics& film, exposure_unit unit, float increment,
                           double top_density)
{
    curves_table table;
    table.increment = increment;
    // One reference for all three channels, so relative exposures keep the differences between
    // layers. It matters only for RELATIVE_LINEAR, where the green layer reads 1 at 0.15 above its
    // minimum.
    const double speed_point =
        film.channels[1].log_exposure_at(film.channels[1].minimum_density() + 0.15);
    // The extra sample is density 0: the defaults give 1000 steps and 1001 samples. The increment
    // must be positive.
    const std::size_t samples = std::size_t(std::floor(top_density / increment)) + 1;
    for (std::size_t c = 0; c < 3; ++c) {
        const characteristic_curve& curve = film.channels[c];
        table.base[c] = float(curve.minimum_density());
        table.exposures[c].resize(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            // The index counts absolute density, base included, so the first entries lie below
            // D-min and come from the toe line.
            const double log_exposure = log_exposure_for(curve, double(i) * increment);
            table.exposures[c][i] =
                float(unit == exposure_unit::LOG10 ? log_exposure : std::pow(10.0, log_exposure - speed_point));
        }
    }
    return table;
}

curves_table shipped_curves_table(const std::filesystem::path& film_data, const std::string& stock)
{
    curves_table table = invert_curves(read_film_data(film_data, stock, SHIPPED_SOURCE), exposure_unit::LOG10);
    const std::array<double, 9> matrix = spectral_default_matrix(film_data, stock, SHIPPED_SOURCE);
    table.spectral_default.assign(matrix.begin(), matrix.end());
    return table;
}

void write_curves_file(const std::filesystem::path& path, const curves_table& table)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const char header[6] = {'L', 'M', 'C', 'V', 2, table.monochrome ? 'm' : 'c'};
    file.write(header, sizeof header);
    write_array(file, table.base.data(), table.monochrome ? 1 : 3);
    // A single float with no count before it, unlike the arrays around it.
    file.write(reinterpret_cast<const char*>(&table.increment), sizeof table.increment);
    if (table.monochrome) {
        write_array(file, table.exposures[0].data(), table.exposures[0].size());
    } else {
        for (const std::vector<float>& channel : table.exposures)
            write_array(file, channel.data(), channel.size());
        // Colour files carry this count even when there is no matrix, as a zero; monochrome files
        // end after their one curve.
        write_array(file, table.spectral_default.data(), table.spectral_default.size());
    }
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace lumaret::tools
