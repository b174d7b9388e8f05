// A whole calibration on generated negatives: what the generator put in must come out.
#include "core/calibration/target_calibration.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "core/calibration/film_base.hpp"
#include "core/calibration/transform_fitting.hpp"
#include "tests/support/error_message.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"
#include "tools/film_data/curves_file.hpp"

namespace lumaret {
namespace {

namespace fixtures = lumaret::fixtures;

// The path macro must expand to a string literal, since it is joined to the one beside it at
// compile time.
const std::string PORTRA_400 = LUMARET_RESOURCES_PATH "/curves/kodak_portra_400.curves";

// Tests make a roll, run calibrate on it and compare the result with the facts the generator
// returned. GoogleTest builds a new fixture object for each test, so rolls of the same name in two
// tests do not share a folder.
class TargetCalibration : public ::testing::Test {
protected:
    // The film base of a clear frame and a target negative of the same roll.
    struct roll {
        // Measured from the clear frame, not taken from the facts, so an error in that measurement
        // also reaches the calibration.
        std::vector<double> film_base;
        fixtures::negative_facts facts;
        std::string target, reference;
    };

    // The same parameters go into the clear frame and the target, so the measured base belongs to
    // the target's settings. The reference file gets the generator's own densities, which makes
    // the right answer known. Files are named after the roll: name-clear.dng, name.dng and
    // name.txt.
    roll make_roll(fixtures::negative_parameters parameters, const std::string& name) const
    {
        roll made;
        const std::string clear = (folder / (name + "-clear.dng")).string();
        fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, clear);
        selection region;
        measure_film_base(clear, made.film_base, region, patch_detection_parameters{});
        made.target = (folder / (name + ".dng")).string();
        made.reference = (folder / (name + ".txt")).string();
        made.facts = fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, made.target);
        fixtures::write_reference_densities(made.reference, made.facts.reference);
        return made;
    }

    target_calibration calibrate(const roll& made, const std::string& curves = PORTRA_400) const
    {
        film_curve curve;
        load_curves(curves, curve);
        internal::image_base<unsigned short> image;
        return calibrate_target(made.target, made.reference, made.film_base, curve, image);
    }

    // Prints the figures of the root-polynomial fits and of the linear ones (3 x 3
    // density transform, then a 3 x 3 colour correction fitted on its predictions).
    static void report(const char* name, const roll& made, const target_calibration& result,
                       const std::string& curves = PORTRA_400)
    {
        const auto& s = result.delta_e_statistics;
        fmt::print("{}, root-polynomial: RMS density {:.4f} {:.4f} {:.4f}; dE min {:.2f} max {:.2f} mean {:.2f} "
                   "std {:.2f}\n",
                   name, result.rms[0], result.rms[1], result.rms[2], s[0], s[1], s[2], s[3]);

        // measured keeps the three channels of a patch together, at 3 * j + k, while predicted
        // keeps the n patches of a channel together, at c * n + j. Confusing the two stays within
        // the array but pairs up the wrong values.
        const std::size_t n = result.measured.size() / 3;
        std::vector<double> predicted(3 * n, 0.0);
        // Density is the log10 of film base over patch value: a base of 10000 and a patch of 1000
        // give 1.0. A predicted channel is the sum of the three densities weighted by row c of the
        // matrix.
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t k = 0; k < 3; ++k)
                for (std::size_t j = 0; j < n; ++j)
                    predicted[c * n + j] += result.matrices.transform_linear[3 * c + k] *
                                            std::log10(made.film_base[k] / result.measured[3 * j + k]);
        std::vector<double> rms;
        rms_error(predicted, result.relative_reference, rms);
        film_curve curve;
        load_curves(curves, curve);
        const std::vector<double> base(result.reference.end() - 3, result.reference.end());
        const std::vector<double> srgb(calibration::SRGB_REFERENCE.begin(), calibration::SRGB_REFERENCE.end());
        std::vector<double> cct_linear, cct_polynomial, reference_colors, unused;
        // Fitted on the linear predictions and not on the reference densities, so the colour
        // figures carry the errors of both linear steps.
        color_transform(predicted, base, curve, srgb, cct_linear, cct_polynomial, reference_colors, unused);
        const internal::buffer_container<double> exposures = apply_film_curve(predicted, base, curve);
        // exposures is ordered by channel, like predicted; fitted goes back to patch by patch for
        // the comparison with reference_colors.
        std::vector<double> fitted(3 * n, 0.0);
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t c = 0; c < 3; ++c)
                for (std::size_t k = 0; k < 3; ++k)
                    fitted[3 * j + c] += cct_linear[3 * c + k] * exposures[int(k * n + j)];
        std::vector<double> delta_e(n);
        color_difference(reference_colors.data(), fitted.data(), 3 * n, delta_e.data(), n);
        double t[4];
        // Fills t in the order minimum, maximum, mean, standard deviation, the same as
        // delta_e_statistics, whose index 2 the tests below check.
        statistics(delta_e.data(), n, t, 4);
        fmt::print("{}, linear: RMS density {:.4f} {:.4f} {:.4f}; dE min {:.2f} max {:.2f} mean {:.2f} std {:.2f}\n",
                   name, rms[0], rms[1], rms[2], t[0], t[1], t[2], t[3]);
    }

    testing_support::temporary_directory folder;
};

TEST_F(TargetCalibration, NoiseFreeNegativeGivesBackTheCameraTransform)
{
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.vignetting = 0.0;
    const roll made = make_roll(parameters, "exact");
    const target_calibration result = calibrate(made);
    report("noise-free, no vignetting", made, result);
    EXPECT_EQ(result.placement, orientation::NORMAL);
    // Nine weights, row by row, against the matrix the generator reports. The tests with noise
    // widen the margin from 0.01 to 0.05.
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(result.matrices.transform_linear[i], made.facts.density_transform[i], 0.01) << i;
    for (const double error : result.rms)
        EXPECT_LT(error, 0.005);
    // The film's dyes are not the target's inks: some colour error remains after correction.
    EXPECT_LT(result.delta_e_statistics[2], 8.0);
    EXPECT_EQ(result.measured.size(), 72u);
    EXPECT_EQ(result.corrected.size(), 72u);
    EXPECT_EQ(result.delta_e.size(), 24u);
}

TEST_F(TargetCalibration, NoiseVignettingAndOrientation)
{
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.noise = 1.0;
    parameters.orientation = fixtures::target_orientation::ROTATED_180;
    const roll made = make_roll(parameters, "noisy");
    const target_calibration result = calibrate(made);
    report("noise, vignetting, rotated", made, result);
    EXPECT_EQ(result.placement, orientation::ROTATED_180);
    for (const double error : result.rms)
        EXPECT_LT(error, 0.02);
    // The matrix can match this closely only if the rotated patches were put back into reading
    // order before the fit; otherwise they would be paired with other patches' reference
    // densities.
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(result.matrices.transform_linear[i], made.facts.density_transform[i], 0.05) << i;
}

// A target filling well under a tenth of the frame per patch is found all the same.
TEST_F(TargetCalibration, ASmallerTargetIsFound)
{
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.noise = 1.0;
    parameters.target_scale = 0.4;  // patches 5 % of the frame's width
    const roll made = make_roll(parameters, "small");
    // calibrate passes no detection parameters, so calibrate_target has to cope with the small
    // patches by itself.
    const target_calibration result = calibrate(made);
    EXPECT_EQ(result.placement, orientation::NORMAL);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(result.matrices.transform_linear[i], made.facts.density_transform[i], 0.05) << i;
}

TEST_F(TargetCalibration, InputProblemsInTheUsersWords)
{
    const roll made = make_roll(testing_support::small_negative(), "target");
    const std::string lines = testing_support::read_file(made.reference);
    // Replaces the reference file and returns the resulting message, or "no exception" when the
    // calibration succeeds. The negative and film base stay the same, so the text decides the
    // outcome.
    const auto problem = [&](const std::string& reference_text) {
        testing_support::write_file(made.reference, reference_text);
        return testing_support::error_message([&] { calibrate(made); });
    };
    std::string crlf;
    for (const char c : lines)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(problem(crlf), "no exception");  // as a spreadsheet on another system writes it
    EXPECT_EQ(problem("red,green,blue\n"), "Reference file \"" + made.reference + "\": it holds no numbers");
    std::string zeros;
    // 25 rows are the right number, so the refusal is for the lack of spread and not for the
    // count.
    for (int row = 0; row < 25; ++row)
        zeros += "0 0 0\n";
    EXPECT_EQ(problem(zeros), "Reference file \"" + made.reference +
                                  "\": all densities lie within 0.05 of each other; they cannot be a colour target's");
    // Two rows are too few as well, so this also shows that the range is checked before the row
    // count. 1e30 is a finite number and passes the table reader.
    EXPECT_EQ(problem("0.5 0.5 0.5\n1e30 1 1\n"),
              "Reference file \"" + made.reference + "\": density 1e+30 in row 2 is outside 0 to 6");
    EXPECT_EQ(problem("0.1 0.2\n0.3 0.4\n"), "Wrong format of reference data file \"" + made.reference +
                                                  "\". The file must be in CSV format and contain three columns "
                                                  "with Status M densities of the color patches");
    EXPECT_EQ(problem(lines + "0.1 0.2 0.3\n"),
              "The number of detected patches does not correspond to that of reference values.  The file \"" +
                  made.reference + "\" should contain 25 patches (24 color patches plus 1 for the film base) but "
                  "it has 26.");

    // Tables of 25 rows whose patches do not span densities, or lie below the base row.
    const std::string base_row = "0.25 0.65 0.85\n";
    std::string equal, as_base, spread;
    // The red of spread climbs from 0.4 to 0.4 + 0.05 * 23 = 1.55, and its green and blue start at
    // 0.8 and 1.0, so its patches lie above the base row in all three channels.
    for (int row = 0; row < 24; ++row) {
        equal += "1 1.2 1.4\n";
        as_base += base_row;
        spread += fmt::format("{} {} {}\n", 0.4 + 0.05 * row, 0.8 + 0.05 * row, 1.0 + 0.05 * row);
    }
    const std::string flat_red = "Reference file \"" + made.reference +
                                 "\": the patches' red densities all lie within 0.05 of each other; a colour "
                                 "target's patches span densities";
    // The base row's red of 0.25 is far from the patches' 1, so the patches must be compared among
    // themselves, without the last row. In as_base the channels differ from each other, which
    // keeps it clear of the check on all densities together.
    EXPECT_EQ(problem(equal + base_row), flat_red);
    EXPECT_EQ(problem(as_base + base_row), flat_red);
    // Swaps the first row of spread for one whose red 0.1 is below the base's 0.25. Its green 0.9
    // and blue 1.1 stay above 0.65 and 0.85, so red is the one reported.
    EXPECT_EQ(problem("0.1 0.9 1.1\n" + spread.substr(spread.find('\n') + 1) + base_row),
              "Reference file \"" + made.reference + "\": the red density 0.1 of patch 1 lies below the film "
              "base's, 0.25 (the last row); no part of a negative is thinner than its base");

    // A frame without a target is the frame's fault, not the reference file's.
    testing_support::write_file(made.reference, lines);
    // The valid table is back in place and the copy keeps the film base, so the frame is all that
    // is wrong.
    roll no_target = made;
    no_target.target = (folder / "target-clear.dng").string();
    const std::string blamed = testing_support::error_message([&] { calibrate(no_target); });
    // rfind from position 0 matches at the very start or not at all; the rest of the message is
    // left open.
    EXPECT_EQ(blamed.rfind("No 24-patch colour target was found in \"" + no_target.target + "\"", 0), 0u) << blamed;
}

TEST_F(TargetCalibration, ShippedExposureUnitFitsColoursBest)
{
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.noise = 1.0;
    const roll made = make_roll(parameters, "units");
    const std::string linear_curves = (folder / "linear.curves").string();
    tools::write_curves_file(linear_curves,
                             tools::invert_curves(tools::read_film_data(LUMARET_FILM_DATA_PATH, "kodak_portra_400",
                                                                        "spectral_film_lut"),
                                                  tools::exposure_unit::RELATIVE_LINEAR));
    const target_calibration logarithmic = calibrate(made);
    // Uses the same negative, reference and film base as the call above, so the exposure unit of
    // the curves is what differs.
    const target_calibration linear = calibrate(made, linear_curves);
    report("curves in log10 exposure", made, logarithmic);
    report("curves in relative linear exposure", made, linear, linear_curves);
    EXPECT_LE(logarithmic.delta_e_statistics[2], linear.delta_e_statistics[2]);
}

}  // namespace
}  // namespace lumaret
