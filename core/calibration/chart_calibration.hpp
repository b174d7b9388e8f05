#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/calibration/calibration_set.hpp"
#include "core/calibration/chart_reference.hpp"
#include "core/conversion/film_curve.hpp"

namespace lumaret {

// A form of the fit: the density transform and the colour matrix each 3 x 3 or
// root-polynomial 3 x 6 (not both), and how strongly the fit is drawn towards the
// uncalibrated default (identity transform, the stock's spectral default matrix),
// in Lab units per unit a coefficient moves away.
struct chart_model {
    bool root_transform = false;
    bool root_matrix = false;
    double prior_weight = 0.0;
};

// "3 x 3 transform, 3 x 6 colour matrix": the form, as the user reads it.
std::string describe_form(const chart_model& model);

// What fitting a chart's colours gave.
struct chart_fit {
    calibration_matrices matrices;
    chart_model chosen;
    double exposure = 0.0;  // EV of the chart's exposure, folded into the scene matrices
    std::vector<colour_triple> fitted;     // each patch's colour under the chosen model, linear sRGB
    std::vector<double> delta_e;           // each patch's dE*ab under the chosen model (in-sample)
    std::vector<double> delta_e_left_out;  // each patch's, fitted without it (cross-validated)
    std::vector<double> delta_e_density;   // the density model's, in-sample
    struct candidate {
        chart_model model;
        double in_sample;        // mean dE*ab
        double cross_validated;  // mean dE*ab, each patch left out in turn
    };
    std::vector<candidate> candidates;
    std::vector<double> corrected;  // Status M densities above the base the chosen transform predicts, channel-major
};

// Fits, through the stock's curves, the density transform, the scene model's colour
// matrix and the exposure jointly for the least mean dE*ab between the chart's
// colours and what the conversion makes of the patches' camera densities above the
// film base (3 per patch, chart order). Every form and regularisation is fitted
// and judged by leaving each patch out in turn: the one that predicts left-out
// patches best is kept. The density model's colour corrections are fitted by least
// squares to the chart's sRGB values through the same transform.
chart_fit fit_chart(const std::vector<double>& camera_densities, const chart_reference& reference,
                    const film_curve& curve);

// "Kept: <form>, regularisation 3; the chart was exposed at +0.12 EV".
std::string describe_fit(const chart_fit& fit);

}  // namespace lumaret
