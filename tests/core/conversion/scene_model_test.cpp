// The scene colour model: exposure gain, automatic exposure, neutral balance.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/conversion/conversion.hpp"
#include "core/conversion/scene_output.hpp"
#include "core/image/srgb.hpp"
#include "core/settings/configuration.hpp"
#include "tests/support/target_negative_test.hpp"

namespace lumaret {
namespace {

using internal::image_base;
namespace fixtures = lumaret::fixtures;

// Both are fractions of the width and height, so the same point serves at any image size.
constexpr double GREY_PATCH_U = 0.5688, GREY_PATCH_V = 0.785;  // neutral 5 of the upright target

// Each test changes settings or converting, calls convert(), and then reads the returned image
// together with what result says about the choices made.
class SceneModel : public testing_support::target_negative_test {
protected:
    void SetUp() override
    {
        target_negative_test::SetUp();
        settings.model = color_model::scene;
    }

    // The positive as linear values 0..1, decoded from its sRGB samples.
    image_base<float> convert(const camera_frame& decoded = *frame)
    {
        // Whatever a test left in settings and converting applies here, and result is replaced, so
        // its fields describe the latest conversion.
        result = convert_frame(decoded, recipe_for(settings), converting);
        // The positive is moved out of result, so afterwards a test should use the returned image
        // and not result.positive.
        image_base<float> image = std::move(result.positive);
        for (int y = 0; y < image.height; ++y)
            for (int i = 0; i < 3 * image.width; ++i) {
                float& sample = image.row(y)[i];
                // Checked before decoding, on the 16-bit scale. A NaN fails the first comparison,
                // so it is caught here too.
                EXPECT_TRUE(sample >= 0.0f && sample <= 65535.0f) << sample;
                sample = float(srgb_decode(sample / 65535.0));
            }
        return image;
    }

    configuration settings;
    conversion_request converting = request();
    conversion_result result;
};

// Averages each channel over the 11 x 11 pixels around a point given in fractions of the image.
// There is no bounds check, so the point must lie at least 5 pixels inside every edge.
std::array<double, 3> mean_around(const image_base<float>& image, double u, double v)
{
    const int cx = int(u * image.width), cy = int(v * image.height);
    std::array<double, 3> sum{};
    // Five pixels either side of the centre make 11 x 11 = 121 pixels, hence the divisor below;
    // changing the window means changing both.
    for (int y = cy - 5; y <= cy + 5; ++y)
        for (int x = cx - 5; x <= cx + 5; ++x)
            for (int c = 0; c < 3; ++c)
                sum[std::size_t(c)] += image.row(y)[3 * x + c] / 121.0;
    return sum;
}

TEST_F(SceneModel, ExposureIsAPureGain)
{
    settings.exposure = 0.0f;
    const image_base<float> base = convert();
    settings.exposure = 1.0f;
    const image_base<float> brighter = convert();
    // Reads the second conversion's result, where the fixed setting must be reported unchanged.
    EXPECT_EQ(result.exposure, 1.0f);
    int compared = 0;
    for (int y = 0; y < base.height; ++y)
        for (int i = 0; i < 3 * base.width; ++i) {
            const float before = base.row(y)[i];
            // One stop doubles a linear value, so 0.45 becomes 0.9 and still lies below white,
            // while a larger one could reach 1.0 and spoil the ratio.
            if (before < 0.01f || before > 0.45f)
                continue;  // the table's coarse toe, or clipped at white after the gain
            ASSERT_NEAR(brighter.row(y)[i] / before, 2.0f, 0.01f) << y << "," << i;
            ++compared;
        }
    // An image holds three samples per pixel, so more than a third of them must have been
    // compared; otherwise the loop could pass having skipped nearly everything.
    EXPECT_GT(compared, base.width * base.height);
}

// settings.exposure is left as the fixture has it, so the conversion chooses the exposure itself.
TEST_F(SceneModel, AutomaticExposurePutsTheHighlightsJustUnderWhite)
{
    const image_base<float> image = convert();
    std::vector<float> luminance;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.row(y) + 3 * x;
            // The three weights sum to 1, so white has luminance 1 and the result can be compared
            // with 0.9 directly.
            luminance.push_back(0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]);
        }
    std::sort(luminance.begin(), luminance.end());
    // The 99th percentile by index: with 101 pixels, 0.99 * 100 picks entry 99, leaving one
    // brighter pixel above it.
    EXPECT_NEAR(luminance[std::size_t(0.99 * double(luminance.size() - 1))], 0.9f, 0.02f);
    EXPECT_NE(result.exposure, 0.0f);
}

TEST_F(SceneModel, ANeutralRegionComesOutGrey)
{
    // A fixed exposure leaves the balance as the one thing that differs between the first two
    // conversions.
    settings.exposure = 0.0f;
    // The larger departure of red or blue from green: (0.21, 0.20, 0.19) gives 0.05, and a perfect
    // grey gives 0.
    const auto cast = [](const std::array<double, 3>& rgb) {
        return std::max(std::fabs(rgb[0] / rgb[1] - 1.0), std::fabs(rgb[2] / rgb[1] - 1.0));
    };
    const double unbalanced = cast(mean_around(convert(), GREY_PATCH_U, GREY_PATCH_V));
    // A box reaching 0.02 of the frame to each side of the patch centre, the same point that
    // mean_around measures.
    converting.neutral_regions.push_back(
        {float(GREY_PATCH_U) - 0.02f, float(GREY_PATCH_V) - 0.02f, float(GREY_PATCH_U) + 0.02f,
         float(GREY_PATCH_V) + 0.02f, false});
    const double balanced = cast(mean_around(convert(), GREY_PATCH_U, GREY_PATCH_V));
    // Guards the test itself: without a visible cast to begin with, the balanced figure would
    // prove nothing.
    EXPECT_GT(unbalanced, 0.05);
    EXPECT_LT(balanced, 0.01);
    EXPECT_NE(result.neutral_gains, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));

    // Asked to, the frame finds a neutral of its own; picked regions take precedence.
    converting.neutral_regions.clear();
    settings.neutral = neutral_choice::automatic;
    // The image is dropped; the call is made for the gains and the source it leaves in result.
    convert();
    EXPECT_NE(result.neutral_gains, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(result.neutral, neutral_source::automatic);
    EXPECT_NE(describe_color_choices(recipe_for(settings), result).find("neutral balance gains red"), std::string::npos);
}

// Demosaiced at full size, a frame keeps the half-size frame's colours block by block.
TEST_F(SceneModel, FullSizeKeepsTheColoursOfHalfSize)
{
    // Fixed, because automatic exposure could choose differently for the two sizes and hide or
    // fake a colour difference.
    settings.exposure = 0.0f;
    const image_base<float> half = convert();
    camera_frame decoded;
    std::string failure;
    ASSERT_TRUE(decode_frame(path().string(), true, decoded, failure));
    const image_base<float> full = convert(decoded);
    ASSERT_EQ(full.width, 2 * half.width);
    ASSERT_EQ(full.height, 2 * half.height);
    double difference = 0.0;
    int blocks = 0;
    // A border of 8 half-size pixels is left out of the comparison on every side.
    for (int y = 8; y < half.height - 8; ++y)
        for (int x = 8; x < half.width - 8; ++x)
            for (int c = 0; c < 3; ++c) {
                // Half-size pixel x covers full-size pixels 2x and 2x + 1, whose samples start at
                // 6x and 6x + 3. For x = 10 and c = 1 those are samples 61 and 64, in rows 2y and
                // 2y + 1.
                const float* top = full.row(2 * y) + 6 * x + c;
                const float* bottom = full.row(2 * y + 1) + 6 * x + c;
                const double block = (top[0] + top[3] + bottom[0] + bottom[3]) / 4.0;
                difference += std::fabs(block - half.row(y)[3 * x + c]);
                // Counts one per channel, so the figure tested below is the mean difference per
                // sample.
                ++blocks;
            }
    EXPECT_LT(difference / blocks, 0.01);  // in linear values 0..1
}

// What surrounds a scanned frame (bare film, sprocket holes and the light past the
// film, the holder, edge print, the neighbouring frames' edges) is no part of the
// picture: automatic exposure and neutral choose as for the picture alone.
TEST(AutomaticExposure, TheHolderAroundTheFrameDoesNotPullIt)
{
    const testing_support::temporary_directory folder;
    const std::string resources = LUMARET_RESOURCES_PATH;
    configuration settings =
        read_configuration(resources + "/default.toml", resources + "/curves", resources + "/calibration");
    settings.neutral = neutral_choice::automatic;
    std::array<float, 2> exposures{};
    std::array<density_triple, 2> gains{};
    // The flag also indexes the arrays: entry 0 is the picture alone, entry 1 the same scene with
    // its surround.
    for (const bool surround : {false, true}) {
        fixtures::negative_parameters parameters = testing_support::small_negative();
        parameters.surround = surround;
        parameters.noise = 1.0;
        const std::filesystem::path file = folder / (surround ? "scanned.dng" : "picture.dng");
        const fixtures::negative_facts facts = fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, file);
        camera_frame frame;
        std::string failure;
        ASSERT_TRUE(decode_frame(file.string(), false, frame, failure)) << failure;
        density_triple base;
        // The film base as density, from its decoded 16-bit value: a tenth of full scale, 6553.5,
        // gives 1.0.
        for (std::size_t c = 0; c < 3; ++c)
            base[c] = float(-std::log10(facts.decoded_base_value[c] / 65535.0));
        const conversion_recipe recipe = make_recipe(settings, "Kodak Portra 400", "Default", base);
        const conversion_result result = convert_frame(frame, recipe, {file.string(), {}, {}, 0});
        exposures[surround] = result.exposure;
        gains[surround] = result.neutral_gains;
    }
    EXPECT_NEAR(exposures[1], exposures[0], 0.15f);
    for (const std::size_t c : {0u, 2u})
        EXPECT_NEAR(gains[1][c] / gains[0][c], 1.0f, 0.03f) << c;
}

// Automatic exposure chooses within the exposures the user could choose, -8..8 EV.
TEST(AutomaticExposure, StaysWithinTheRangeTheUserHas)
{
    // A flat image has its highlights at its own level, and the aim is 0.9. So 0.45 needs a gain
    // of 2, which is 1 EV; 1e-6 would need nearly 20 EV and stops at 8; 1e4 would need about -13
    // EV and stops at -8.
    for (const auto& [level, expected] : {std::pair{1e-6f, 8.0f}, std::pair{1e4f, -8.0f}, std::pair{0.45f, 1.0f}}) {
        image_base<float> flat(16, 16);
        for (int y = 0; y < flat.height; ++y)
            std::fill(flat.row(y), flat.row(y) + 3 * flat.width, level);
        EXPECT_NEAR(std::log2(automatic_exposure_gain(flat)), expected, 1e-4) << level;
    }
}

// The shipped "Default" set is uncalibrated: in the scene model it takes the stock's
// spectral default colour matrix; the density model and fitted sets keep their own.
TEST(DefaultColours, AnUncalibratedSetTakesTheStocksSpectralDefaultInTheSceneModel)
{
    const std::string resources = LUMARET_RESOURCES_PATH;
    configuration settings =
        read_configuration(resources + "/default.toml", resources + "/curves", resources + "/calibration");
    ASSERT_EQ(settings.model, color_model::scene);
    const std::string film = "Kodak Ektar 100";
    const conversion_recipe scene = make_recipe(settings, film, "Default", {0.2f, 0.6f, 0.8f});
    EXPECT_EQ(scene.default_colours, "the spectral default of Kodak Ektar 100");
    // The correction is stored row by row, three rows of equal length. The first three columns
    // must equal the 3 x 3 spectral matrix and any further ones must be zero.
    const int columns = scene.correction.length / 3;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < columns; ++k)
            EXPECT_EQ(scene.correction[r * columns + k], k < 3 ? scene.curve.spectral_default[3 * r + k] : 0.0f);
    // An off-diagonal entry: were it zero, the matrix could be the identity and the comparison
    // above would say little.
    EXPECT_NE(scene.curve.spectral_default[1], 0.0f);

    settings.model = color_model::density;
    const conversion_recipe density = make_recipe(settings, film, "Default", {0.2f, 0.6f, 0.8f});
    EXPECT_TRUE(density.default_colours.empty());
    // The same off-diagonal place is zero here, so the spectral matrix has not leaked into the
    // density model.
    EXPECT_EQ(density.correction[1], 0.0f);
}

TEST(SrgbEncoder, MatchesTheFormulaWithinATenthOfAStep)
{
    const srgb_encoder encode(65535.0f);
    // Steps of 0.00001 over 0..1 with both ends included, finer than the 65535 output steps over
    // most of the curve.
    for (int i = 0; i <= 100000; ++i) {
        const double linear = i / 100000.0;
        ASSERT_NEAR(encode(float(linear)), srgb_encode(linear) * 65535.0, 0.1) << linear;
    }
    EXPECT_NEAR(srgb_decode(srgb_encode(0.18)), 0.18, 1e-12);
}

}  // namespace
}  // namespace lumaret
