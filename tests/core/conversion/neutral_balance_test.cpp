// Neutral balance solved through the matrix the conversion uses, and the frame's own
// estimate of its neutral from the grey axis.
#include "core/conversion/neutral_balance.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/conversion/scene_exposure.hpp"
#include "core/raw/frame_decoder.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/recipe.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fixtures = lumaret::fixtures;

// Makes greys from the film curve with known gains, which neutral_gains must then find again. The
// curve is loaded once for the whole suite and shared, so a test must only read it.
class NeutralBalance : public ::testing::Test {
protected:
    static void SetUpTestSuite() { load_curves(LUMARET_RESOURCES_PATH "/curves/kodak_portra_400.curves", curve); }

    // Camera densities of a grey exposed at `log_exposure` that a camera reading each
    // channel's density divided by `gains` would report.
    static density_triple grey(float log_exposure, const density_triple& gains)
    {
        const internal::buffer_container<float>* layers[] = {&curve.red, &curve.green, &curve.blue};
        density_triple camera{};
        // The inverse lookup gives the density at which each layer has this exposure. With the
        // base taken off and the rest divided by the gain, multiplying by the same gain leads back
        // to equal exposures: 0.65 above the base with a gain of 1.3 is reported as 0.5.
        for (int c = 0; c < 3; ++c) {
            const float density =
                internal::abscissa(layers[c]->data, layers[c]->length, curve.increment, log_exposure);
            camera[std::size_t(c)] = (density - curve.base[c]) / gains[std::size_t(c)];
        }
        return camera;
    }

    static conversion_recipe recipe(color_model model, bool root, const float* correction = nullptr)
    {
        configuration settings;
        settings.model = model;
        settings.use_root_polynomial = root;
        // The recipe takes its curve by move, so it is loaded again here and the shared one stays
        // whole.
        film_curve copy;
        load_curves(LUMARET_RESOURCES_PATH "/curves/kodak_portra_400.curves", copy);
        return testing_support::test_recipe(settings, std::move(copy), {0.2f, 0.6f, 0.8f}, nullptr, correction);
    }

    static inline film_curve curve;
};

TEST_F(NeutralBalance, RecoversTheGainsOfOneOrSeveralGreys)
{
    // Gains are relative to green, so its true gain must be 1 for the solver to recover all three.
    const density_triple truth{1.3f, 1.0f, 0.8f};
    const float middle = grey_log_exposure(curve);
    // The case with two samples has greys on both sides of the middle exposure, 0.6 below and 0.5
    // above, and one set of gains must serve both. The last two cases change the root polynomial
    // and the colour model.
    const struct {
        std::vector<density_triple> samples;
        color_model model;
        bool root;
    } cases[] = {
        {{grey(middle, truth)}, color_model::scene, false},
        {{grey(middle - 0.6f, truth), grey(middle + 0.5f, truth)}, color_model::scene, false},
        {{grey(middle, truth)}, color_model::scene, true},
        {{grey(middle, truth)}, color_model::density, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(testing::Message() << item.samples.size() << " samples, model " << name_of(item.model));
        const density_triple gains = neutral_gains(item.samples, colour_chain(recipe(item.model, item.root)));
        EXPECT_NEAR(gains[0], truth[0], 2e-3);
        EXPECT_EQ(gains[1], 1.0f);
        EXPECT_NEAR(gains[2], truth[2], 2e-3);
        EXPECT_FALSE(implausible_gains(gains));
    }
}

// A calibrated colour matrix does not map equal layer exposures to grey: the gains
// make the output grey through it, where equal exposures would leave a cast.
TEST_F(NeutralBalance, GreyInTheOutputThroughTheMatrixInUse)
{
    // The rows sum to 0.54, 0.49 and 0.57, so three equal inputs come out unequal: this is the
    // cast that the gains must take away.
    const float matrix[9] = {0.62f, -0.10f, 0.02f, -0.05f, 0.55f, -0.01f, 0.03f, -0.12f, 0.66f};
    const conversion_recipe calibrated = recipe(color_model::scene, false, matrix);
    const colour_chain chain(calibrated);
    const density_triple truth{1.0f, 1.0f, 1.0f};
    const density_triple sample = grey(grey_log_exposure(curve), truth);
    const std::array<double, 2> before = chain.cast({sample[0], sample[1], sample[2]});
    EXPECT_GT(std::hypot(before[0], before[1]), 0.02);  // equal exposures, yet a cast
    const density_triple gains = neutral_gains({sample}, chain);
    // The gains multiply the densities above the base, before the colour chain; green is passed
    // unchanged because its gain is 1.
    const std::array<double, 2> after = chain.cast({gains[0] * sample[0], sample[1], gains[2] * sample[2]});
    EXPECT_LT(std::hypot(after[0], after[1]), 1e-4);
}

TEST_F(NeutralBalance, NothingToBalanceLeavesTheDensitiesAlone)
{
    const conversion_recipe colour = recipe(color_model::scene, false);
    EXPECT_EQ(neutral_gains({}, colour_chain(colour)), (density_triple{1.0f, 1.0f, 1.0f}));
    conversion_recipe monochrome = recipe(color_model::scene, false);
    // One base value and empty green and blue curves make the recipe monochrome, the form in which
    // load_curves leaves such a film. The gains must then stay at 1, even for a sample whose blue
    // stands apart.
    monochrome.curve.base = internal::buffer_container<float>(1);
    monochrome.curve.green = {};
    monochrome.curve.blue = {};
    EXPECT_EQ(neutral_gains({{0.5f, 0.5f, 0.9f}}, colour_chain(monochrome)), (density_triple{1.0f, 1.0f, 1.0f}));
    // Gains of 1.3 and 0.8 pass as plausible in the first test; 2.5 is too high and 0.4 too low,
    // and one such channel is enough.
    EXPECT_TRUE(implausible_gains({2.5f, 1.0f, 1.0f}));
    EXPECT_TRUE(implausible_gains({1.0f, 1.0f, 0.4f}));
}

// The grey axis: a frame with greys is balanced alike with and without grain and
// vignetting, and surely; a colourful frame without a grey is unsure.
TEST_F(NeutralBalance, TheGreyAxisOfAFrameAndHowSureItIs)
{
    const testing_support::temporary_directory folder;
    const struct {
        tools::target_colours colours;
        double noise;
        bool sure;
    } cases[] = {
        {tools::target_colours::chart, 0.0, true},
        {tools::target_colours::chart, 1.0, true},
        {tools::target_colours::grey_rich, 1.0, true},
        {tools::target_colours::saturated, 1.0, false},
    };
    // Kept in the order of the cases: 0 is the chart without noise and vignetting, 1 the same
    // chart with both, and the last check divides one by the other.
    std::vector<neutral_estimate> estimates;
    for (const auto& item : cases) {
        SCOPED_TRACE(testing::Message() << tools::name_of(item.colours) << ", noise " << item.noise);
        fixtures::negative_parameters parameters = testing_support::small_negative();
        parameters.colours = item.colours;
        parameters.noise = item.noise;
        parameters.vignetting = item.noise > 0.0 ? 0.05 : 0.0;
        const std::string path = (folder / "frame.dng").string();
        const fixtures::negative_facts facts = fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, path);
        camera_frame frame;
        std::string failure;
        ASSERT_TRUE(decode_frame(path, false, frame, failure)) << failure;
        density_triple base;
        // The film base as a density: a decoded value of a tenth of 65535 would give 1.0.
        for (std::size_t c = 0; c < 3; ++c)
            base[c] = float(-std::log10(facts.decoded_base_value[c] / 65535.0));
        configuration settings;
        settings.model = color_model::scene;
        film_curve copy;
        load_curves(LUMARET_RESOURCES_PATH "/curves/kodak_portra_400.curves", copy);
        const conversion_recipe made = testing_support::test_recipe(settings, std::move(copy), base);
        const neutral_estimate estimate =
            estimate_neutral(frame.pixels, made.lut, {0, 0, frame.pixels.width, frame.pixels.height},
                             colour_chain(made), frame.clip_level);
        // An estimate must be found even for the saturated colours; its confidence is what tells
        // it apart. ASSERT leaves the test on failure, so the entries read after the loop exist.
        ASSERT_TRUE(estimate.found);
        EXPECT_EQ(estimate.confidence >= CONFIDENT, item.sure) << estimate.residual;
        estimates.push_back(estimate);
    }
    // Grain and vignetting move the estimate by under 2 %.
    for (const std::size_t c : {0u, 2u})
        EXPECT_NEAR(estimates[1].gains[c] / estimates[0].gains[c], 1.0, 0.02) << c;
}

}  // namespace
}  // namespace lumaret
