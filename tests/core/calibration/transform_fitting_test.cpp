/*
 * Checks how colour transforms are fitted to measured patches, and the curve features, colour
 * differences and statistics beside them. exact() runs a known 3 x 3 transform forwards to make
 * measured values and reference densities, and calibration_matrix must then give the same nine
 * numbers back. Other tests damage one part of that data at a time to reach a refusal or an edge
 * case, with error_message turning the exception into text to compare.
 */
#include "core/calibration/transform_fitting.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/error_message.hpp"

namespace lumaret {
namespace {

using testing_support::error_message;

// Measured values that a known camera transform makes from known relative densities.
struct exact_data {
    // Values lie patch by patch as red, green, blue; reference has one triple more than measured,
    // for the bare base. transform is row-major, one row per output channel.
    std::vector<double> measured, film_base{40000.0, 20000.0, 10000.0}, reference;
    std::vector<double> transform{1.1, -0.1, 0.02, -0.05, 0.95, 0.1, 0.0, -0.2, 1.2};
};

exact_data exact(int patches)
{
    exact_data data;
    for (int j = 0; j < patches; ++j) {
        // The channels vary differently with j, so none is a mix of the others and the linear fit
        // has one solution. They must also stay positive for the root terms: green loses 0.03 per
        // patch and would reach 0 at j = 30.
        const double camera[3] = {0.05 + 0.07 * j, 0.9 - 0.03 * j, 0.3 + 0.05 * (j % 5)};
        for (int c = 0; c < 3; ++c) {
            // Dividing by 10^density undoes the density that the fit computes: red of the first
            // patch is 40000 / 10^0.05, about 35650.
            data.measured.push_back(data.film_base[std::size_t(c)] / std::pow(10.0, camera[c]));
            double status_m = 0.0;
            for (int k = 0; k < 3; ++k)
                status_m += data.transform[std::size_t(3 * c + k)] * camera[k];
            data.reference.push_back(status_m + 0.5 + 0.1 * c);  // plus the base's own density
        }
    }
    data.reference.insert(data.reference.end(), {0.5, 0.6, 0.7});
    return data;
}

TEST(Fitting, ExactDataGivesItsTransformBack)
{
    const exact_data data = exact(24);
    std::vector<double> linear, polynomial, features, relative;
    calibration_matrix(data.measured, data.film_base, data.reference, 24, linear, polynomial, features, relative);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(linear[i], data.transform[i], 1e-9) << i;
    // The polynomial matrix includes the linear one, with its root terms at weight 0, so it must
    // reproduce exact data too.
    std::vector<double> predictions, rms;
    apply_transform(features, polynomial, predictions);
    rms_error(predictions, relative, rms);
    for (double error : rms)
        EXPECT_LT(error, 1e-9);
    EXPECT_NEAR(features[0], 0.05, 1e-12);  // a patch at 10^-0.05 of the base
}

TEST(Fitting, ChecksAndTheirMessages)
{
    const exact_data data = exact(24);
    std::vector<double> linear, polynomial, features, relative;
    const auto fit = [&](std::vector<double> measured, std::vector<double> base, std::vector<double> reference,
                         int patches) {
        return error_message([&] {
            calibration_matrix(measured, base, reference, patches, linear, polynomial, features, relative);
        });
    };
    // Without its first triple the vector is still a multiple of 3, but 24 patches need 25
    // triples, the base included.
    std::vector<double> short_reference(data.reference.begin() + 3, data.reference.end());
    std::vector<double> zero_patch = data.measured;
    // Index 13 is green of the fifth patch; the message counts patches from 1.
    zero_patch[3 * 4 + 1] = 0.0;
    std::vector<double> zero_base = data.film_base;
    zero_base[2] = 0.0;
    const std::pair<std::string, std::string> cases[] = {
        {fit(data.measured, {1.0, 2.0}, data.reference, 24),
         "The film base vector should contain 3 elements but contains 2 values."},
        {fit({1.0, 2.0}, data.film_base, data.reference, 24),
         "The number of elements in the measured RGB vector (2) should be a multiple of 3"},
        {fit(data.measured, data.film_base, {1.0}, 24),
         "The number of elements in the reference density vector (1) should be a multiple of 3"},
        {fit(data.measured, data.film_base, short_reference, 24),
         "The number of detected color patches (24) and measured densities (24) do not match. The measured density "
         "file should contain Status M densities for all color patches plus the film base density as the last "
         "measurement."},
        {fit(data.measured, data.film_base, data.reference, 25),
         "The number of calibration patches (25) must not exceed the number of detected patches(24)"},
        {fit(zero_patch, data.film_base, data.reference, 24),
         "The measured value of patch 5 in the green channel is 0; it must be positive."},
        {fit(data.measured, zero_base, data.reference, 24),
         "The film base value of the blue channel is 0; it must be positive."},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(message, expected);

    std::vector<double> predictions;
    // Twelve features are two patches of six terms, so the matrix needs 3 x 6 = 18 numbers.
    EXPECT_EQ(error_message([&] { apply_transform(std::vector<double>(12), std::vector<double>(9), predictions); }),
              "The number of elements in the transform matrix (9) must be 18.");
    std::vector<double> errors;
    EXPECT_EQ(error_message([&] { rms_error(std::vector<double>(7), std::vector<double>(8), errors); }),
              "The number of RGB values in the shortest vector (7) must be a multiple of 3");
    double m3[9], m6[18];
    EXPECT_EQ(error_message([&] { calculate_transform_matrix(features.data(), 12, features.data(), 9, m3, m6, nullptr); }),
              "The number of elements in x (12) and y (9) arrays do not match.");
}

TEST(Fitting, PatchesClearerThanTheBaseKeepTheFitFinite)
{
    exact_data data = exact(24);
    // Red a little clearer than the base, green denser: a negative product under a root.
    data.measured[0] = data.film_base[0] * 1.01;
    std::vector<double> linear, polynomial, features, relative;
    calibration_matrix(data.measured, data.film_base, data.reference, 24, linear, polynomial, features, relative);
    // Features are stored term by term, 24 patches to a term, so index 72 is the fourth term of
    // the first patch. Red there is -log10(1.01), about -0.004, and green is 0.9: the negative
    // product must give 0, as a NaN would spread through the fit.
    EXPECT_EQ(features[3 * 24], 0.0);  // sqrt(red x green) of patch 1
    for (double value : polynomial)
        EXPECT_TRUE(std::isfinite(value));
}

TEST(FilmCurveFeatures, OneScaleForAllChannelsAndEqualExposuresRefused)
{
    film_curve curve;
    const float ramp[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    curve.red = internal::buffer_container<float>(ramp, 10);
    curve.green = internal::buffer_container<float>(ramp, 10);
    curve.blue = internal::buffer_container<float>(ramp, 10);
    curve.increment = 0.5f;
    const std::vector<double> densities{0.5, 1.0, 1.5, 2.0, 2.5, 3.0};  // two patches, channel-major
    const internal::buffer_container<double> features = apply_film_curve(densities, {0.0, 0.0, 0.0}, curve);
    // Six terms of two patches. The ramp turns the densities into exposures 1 to 6, and one
    // minimum and range serve all channels: (e - 1) / 5 gives 0 for the first and 1 for the last.
    // Scaling per channel would put a 0 and a 1 in each pair.
    ASSERT_EQ(features.length, 12);
    EXPECT_EQ(features[0], 0.0);
    EXPECT_EQ(features[5], 1.0);
    EXPECT_NEAR(features[2 * 3], std::sqrt(features[0] * features[2]), 1e-12);

    // Equal densities give equal exposures, so the range to divide by would be 0.
    EXPECT_NE(error_message([&] { apply_film_curve({9, 9, 9, 9, 9, 9}, {0.0, 0.0, 0.0}, curve); })
                  .find("The exposures of all patches are equal"),
              std::string::npos);
    EXPECT_EQ(error_message([&] { apply_film_curve({1, 2}, {0.0, 0.0, 0.0}, curve); }),
              "apply_film_curve: wrong size of densities array - must be a multiple of 3.");
}

TEST(ColourDifference, IdenticalColoursAndStatistics)
{
    const std::vector<double> colours{0.2, 0.4, 0.6, 1.0, 1.0, 1.0};
    double difference[2];
    color_difference(colours.data(), colours.data(), 6, difference, 2);
    EXPECT_EQ(difference[0], 0.0);
    EXPECT_EQ(difference[1], 0.0);
    const std::vector<double> white{1.0, 1.0, 1.0}, black{0.0, 0.0, 0.0};
    color_difference(white.data(), black.data(), 3, difference, 1);
    EXPECT_NEAR(difference[0], 100.0, 0.01);  // L* from 100 to 0
    EXPECT_EQ(error_message([&] { color_difference(white.data(), black.data(), 3, difference, 2); }),
              "color_difference: The length of x and y should be three times that of difference");

    double s[4];
    const double constant[] = {2.5, 2.5, 2.5};
    statistics(constant, 3, s, 4);
    EXPECT_EQ(s[0], 2.5);
    EXPECT_EQ(s[1], 2.5);
    EXPECT_EQ(s[2], 2.5);
    EXPECT_EQ(s[3], 0.0);
    const double values[] = {1.0, 2.0, 3.0, 4.0};
    statistics(values, 4, s, 4);
    // The mean is 2.5 and the squared differences sum to 5; dividing by n - 1 = 3 gives the sample
    // deviation.
    EXPECT_NEAR(s[3], std::sqrt(5.0 / 3.0), 1e-12);
    // With one value n - 1 is 0, and the deviation must come out as 0, not NaN.
    statistics(values, 1, s, 4);
    EXPECT_EQ(s[3], 0.0);
    EXPECT_EQ(error_message([&] { statistics(values, 4, s, 3); }), "statistics: s array should be 4 elements long");
}

}  // namespace
}  // namespace lumaret
