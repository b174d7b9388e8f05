// Calibrating from a chart's published colours: the reference file, and a fit on a
// generated chart negative that must generalise rather than memorise.
#include "core/calibration/chart_calibration.hpp"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/calibration/film_base.hpp"
#include "core/calibration/target_calibration.hpp"
#include "tests/support/error_message.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fixtures = lumaret::fixtures;

const std::filesystem::path RESOURCES = LUMARET_RESOURCES_PATH;

// An empty list would give 0.0 / 0.0, which is not a number; the callers here pass one value per
// patch.
double mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// The 24 rows of `colour` (one per patch) under `header`, each after its patch's
// name ("A1" to "D6") when asked.
std::string chart_text(const std::string& header, const std::vector<colour_triple>& colours, double scale = 1.0,
                       bool named = false)
{
    std::string text = header.empty() ? "" : header + "\n";
    for (std::size_t j = 0; j < colours.size(); ++j) {
        const colour_triple& colour = colours[j];
        // Six patches to a row: index 8 gives row 8 / 6 = 1, "B", and column 8 % 6 + 1 = 3, so
        // "B3".
        if (named)
            text += fmt::format("{}{},", char('A' + j / 6), j % 6 + 1);
        // Eight decimals keep the rounding of the text well below the tolerances that the tests
        // use when they read it back.
        text += fmt::format("{:.8f},{:.8f},{:.8f}\n", scale * colour[0], scale * colour[1], scale * colour[2]);
    }
    return text;
}

TEST(ChartReference, LabAndXyzFilesGiveTheSameColours)
{
    const testing_support::temporary_directory folder;
    const chart_reference published =
        read_chart_reference(built_in_chart_file("colorchecker", {RESOURCES}).string());
    ASSERT_EQ(published.lab_d50.size(), 24u);
    // Index 18 is the first patch of the fourth row, D1.
    EXPECT_NEAR(published.lab_d50[18][0], 95.19, 1e-9);  // white 9.5, as X-Rite publishes it
    // Adapted from D50, the (slightly warm, b* 2.9) white stays near neutral; unadapted it
    // would be a third redder than blue.
    EXPECT_NEAR(published.linear_srgb[18][0] / published.linear_srgb[18][2], 1.0, 0.08);

    std::vector<colour_triple> xyz;
    // Converted against the D50 white, the one the Lab values refer to, so that both kinds of file
    // describe the same colours.
    for (const colour_triple& lab : published.lab_d50)
        xyz.push_back(xyz_from_lab(lab, D50_WHITE));
    // The same 24 colours written six ways: with and without a header, quoted or in lower case,
    // with or without patch names, and with XYZ on a scale of 1 or of 100. The reader has to tell
    // these apart from the text alone.
    const std::pair<std::string, std::string> files[] = {
        {"no-header.csv", chart_text("", published.lab_d50)},
        {"lab.csv", chart_text("\"L*\",\"a*\",\"b*\"", published.lab_d50)},
        {"xyz-100.csv", chart_text("X,Y,Z", xyz, 100.0)},
        {"xyz-1.csv", chart_text("x, y, z", xyz)},
        {"named.csv", chart_text("", published.lab_d50, 1.0, true)},
        {"named-with-header.csv", chart_text("Patch,L*,a*,b*", published.lab_d50, 1.0, true)},
    };
    for (const auto& [name, text] : files) {
        testing_support::write_file(folder / name, text);
        const chart_reference read = read_chart_reference((folder / name).string());
        for (std::size_t j = 0; j < 24; ++j)
            for (std::size_t c = 0; c < 3; ++c) {
                // ASSERT stops at the first difference, so one misread file does not report every
                // patch.
                ASSERT_NEAR(read.lab_d50[j][c], published.lab_d50[j][c], 1e-4) << name << " patch " << j;
                ASSERT_NEAR(read.linear_srgb[j][c], published.linear_srgb[j][c], 1e-6) << name << " patch " << j;
            }
    }

    const chart_reference older =
        read_chart_reference(built_in_chart_file("colorchecker-before-2014", {RESOURCES}).string());
    EXPECT_NE(older.lab_d50[0], published.lab_d50[0]);
}

TEST(ChartReference, FaultsNameTheFile)
{
    const testing_support::temporary_directory folder;
    const std::string file = (folder / "chart.csv").string();
    // Acceptable as single colours but with no spread between them. The count, header and patch
    // checks must come before the check of the spread, since the first two cases use this grey
    // table and still expect their own messages.
    const std::vector<colour_triple> grey(24, colour_triple{50.0, 0.0, 0.0});
    // Writes the text to the one file name used throughout and returns the message of the
    // exception that reading it raises.
    const auto problem = [&](const std::string& text) {
        testing_support::write_file(file, text);
        return testing_support::error_message([&] { read_chart_reference(file); });
    };
    const std::string named = "Chart reference file \"" + file + "\": ";
    EXPECT_EQ(problem(chart_text("L*,a*,b*", {grey.begin(), grey.end() - 1})),
              named + "it has 23 patches; a chart has 24 in chart order, top row first");
    EXPECT_EQ(problem(chart_text("R,G,B", grey)),
              named + "its header names the columns R, G, B; they must be L*, a*, b* or X, Y, Z");
    std::vector<colour_triple> bright = grey;
    // Index 4 is reported as patch 5, since messages count from 1; an L* of 120 lies above the
    // scale's white at 100.
    bright[4] = {120.0, 0.0, 0.0};
    EXPECT_EQ(problem(chart_text("", bright)), named + "patch 5: L*, a*, b* 120 0 0 are no colour of a chart");
    EXPECT_EQ(problem("L*,a*,b*\n"), named + "it holds no numbers");
    // Degenerate tables that read as colours: one grey, all zeros, a number past any white.
    EXPECT_EQ(problem(chart_text("", grey)), named + "its patches span L* 50.0 to 50.0, a* 0.0 to 0.0 and b* 0.0 to "
                                                     "0.0; a colour chart's patches span at least 20 in each");
    // Only the beginning is compared, up to the L* span; zeros pass as single colours and fail for
    // lack of spread.
    EXPECT_EQ(problem(chart_text("X,Y,Z", std::vector<colour_triple>(24, colour_triple{})))
                  .rfind(named + "its patches span L* 0.0 to 0.0", 0),
              0u);
    std::vector<colour_triple> huge(24, colour_triple{0.2, 0.2, 0.2});
    huge[0][0] = 1e300;
    // The first row is written apart with `{}`, which gives "1e+300"; the fixed format in
    // `chart_text` would spell out 301 digits. The other 23 rows come from `chart_text` without a
    // header.
    EXPECT_EQ(problem("X,Y,Z\n" + fmt::format("{},0.2,0.2\n", 1e300) + chart_text("", {huge.begin() + 1, huge.end()})),
              named + "patch 1: X, Y, Z 1e+300 0.2 0.2 are no colour of a chart");

    // The resource folder given is the temporary one, which holds no built-in chart.
    const std::string missing = testing_support::error_message(
        [&] { built_in_chart_file("colorchecker", {folder.path()}); });
    EXPECT_EQ(missing.rfind("The built-in chart \"colorchecker\" is missing", 0), 0u) << missing;
    EXPECT_FALSE(is_built_in_chart("chart.csv"));
}

// A chart negative of a roll calibrated with the surfaces' true colours: the fit
// keeps the form that predicts left-out patches best, and generalises.
TEST(ChartCalibration, FitsAGeneratedChartAndKeepsTheFormThatGeneralisesBest)
{
    const testing_support::temporary_directory folder;
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.noise = 1.0;
    // The chart is laid out upside down and the calibration is not told so: it has to find the
    // placement itself, or patches would be matched with the wrong reference colours.
    parameters.orientation = fixtures::target_orientation::ROTATED_180;
    // The clear frame is made with the same parameters as the chart, so the film base measured on
    // it applies to the chart as well.
    fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "clear.dng");
    const fixtures::negative_facts facts =
        fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, folder / "chart.dng");
    std::vector<colour_triple> xyz;
    // The reference holds the true colours that the negative was generated from, so any remaining
    // error comes from the fit and the simulated film, not from a mismatched chart.
    for (const auto& colour : facts.patch_colours)
        xyz.push_back(xyz_from_linear_srgb(colour, D50_WHITE));
    testing_support::write_file(folder / "chart.csv", chart_text("X,Y,Z", xyz));

    std::vector<double> film_base;
    selection region;
    // Has to run before the calibration, which takes the measured base as an input.
    measure_film_base((folder / "clear.dng").string(), film_base, region, patch_detection_parameters{});
    film_curve curve;
    load_curves((RESOURCES / "curves" / "kodak_portra_400.curves").string(), curve);
    internal::image_base<unsigned short> image;
    const chart_calibration result =
        calibrate_chart((folder / "chart.dng").string(), read_chart_reference((folder / "chart.csv").string()),
                        film_base, curve, image);

    EXPECT_EQ(result.placement, orientation::ROTATED_180);
    const chart_fit& fit = result.fit;
    ASSERT_EQ(fit.delta_e.size(), 24u);
    ASSERT_EQ(fit.delta_e_left_out.size(), 24u);
    // The first mean is over patches that the fit has seen, the second over each patch as
    // predicted when it was left out.
    const double in_sample = mean(fit.delta_e), cross_validated = mean(fit.delta_e_left_out);
    fmt::print("{}; mean dE*ab in-sample {:.2f}, cross-validated {:.2f}, density model {:.2f}\n", describe_fit(fit),
               in_sample, cross_validated, mean(fit.delta_e_density));
    EXPECT_LT(cross_validated, 3.0);
    // Left-out patches should come out no better than fitted ones. The small gap demanded next
    // guards against a form that memorises the 24 patches: it would have a low error in-sample and
    // a high one when patches are left out.
    EXPECT_LE(in_sample, cross_validated);
    EXPECT_LT(cross_validated - in_sample, 1.0);
    // Finds the candidate with the lowest cross-validated error again and compares its three
    // settings with the chosen ones, so a choice by in-sample error would be caught.
    const auto best = std::min_element(fit.candidates.begin(), fit.candidates.end(),
                                       [](const auto& a, const auto& b) { return a.cross_validated < b.cross_validated; });
    EXPECT_EQ(best->model.root_transform, fit.chosen.root_transform);
    EXPECT_EQ(best->model.root_matrix, fit.chosen.root_matrix);
    EXPECT_EQ(best->model.prior_weight, fit.chosen.prior_weight);
    // The score that ranked the winner must be the mean of the per-patch errors reported with the
    // fit.
    EXPECT_NEAR(best->cross_validated, cross_validated, 1e-9);
    // The density model's corrections come from the same transform.
    EXPECT_EQ(fit.matrices.transform_linear.size(), 9u);
    // 18 coefficients are six terms for each of three channels, against the 3 x 3 of the linear
    // matrix.
    EXPECT_EQ(fit.matrices.cct_polynomial.size(), 18u);
    // A looser limit than the 3.0 above: the density model is only required to stay in a
    // reasonable range.
    EXPECT_LT(mean(fit.delta_e_density), 10.0);
}

}  // namespace
}  // namespace lumaret
