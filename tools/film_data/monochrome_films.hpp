#pragma once

#include <array>

#include "tools/film_data/characteristic_curves.hpp"
#include "tools/film_data/curves_file.hpp"

namespace lumaret::tools {

// A black-and-white negative's characteristic curve, drawn from a few numbers that
// describe its kind rather than digitised from a data sheet:
//   net density = slope x toe x softplus((log H - x0) / toe)   (a toe into a straight line)
//   density     = fog + top - soft x softplus((top - net) / soft)   (a shoulder at `top`)
// The straight line's slope is solved so that the curve's contrast index (here: the
// mean gradient from 0.1 above base plus fog across 1.5 log H, the span of a
// normal scene) is the one named, and the curve is placed so that 0.1 above base
// plus fog lies at log H = log10(0.8 / speed), as the ISO speed of black-and-white
// film is defined.
struct monochrome_film {
    const char* name;       // what it models
    const char* file_name;  // in the curves directory
    double speed;           // ISO
    double base_fog;        // density of base plus fog
    double toe;             // log H width of the toe
    double contrast_index;
    double top;             // net density the shoulder levels off at
    double soft;            // density width of the shoulder
};

inline constexpr std::array<monochrome_film, 6> MONOCHROME_FILMS{{
    // Development by contrast, on a generic 400 film.
    {"Black and white, soft development, CI 0.50", "bw_soft_ci050.curves", 400, 0.30, 0.30, 0.50, 2.2, 0.25},
    {"Black and white, normal development, CI 0.60", "bw_normal_ci060.curves", 400, 0.30, 0.30, 0.60, 2.4, 0.25},
    {"Black and white, contrasty development, CI 0.75", "bw_contrasty_ci075.curves", 400, 0.32, 0.30, 0.75, 2.6,
     0.25},
    // Kinds of emulsion: a traditional cubic grain's long toe, higher fog and early
    // shoulder; a tabular grain's short toe and long straight line; a slow fine
    // grain's low fog and short toe.
    {"Black and white, cubic grain 400, CI 0.60", "bw_cubic_400_ci060.curves", 400, 0.35, 0.42, 0.60, 2.1, 0.35},
    {"Black and white, tabular grain 400, CI 0.60", "bw_tabular_400_ci060.curves", 400, 0.26, 0.20, 0.60, 2.8,
     0.20},
    {"Black and white, fine grain 100, CI 0.65", "bw_fine_100_ci065.curves", 100, 0.22, 0.20, 0.65, 2.6, 0.25},
}};

// The film's curve, the same in each of the three channels, as published curves are read.
film_characteristics monochrome_characteristics(const monochrome_film& film);

// The mean gradient from 0.1 above base plus fog across 1.5 log H.
double contrast_index(const characteristic_curve& curve);

// The film's curves file contents: one base density and the grey curve, in log10 lux-seconds.
curves_table monochrome_curves_table(const monochrome_film& film);

}  // namespace lumaret::tools
