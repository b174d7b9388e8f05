/*
 * Runs whole conversions of a test negative and checks the positive that comes out, then tests the
 * crop rounding and the curve windows on their own. The Conversion tests take a decoded frame from
 * their fixture, build a recipe from settings and optional matrices, and pass both to
 * convert_frame or to the inner convert_pixels. Several checks compare two routes to the same
 * picture bit by bit, so a change in the order of floating-point work can fail them even when the
 * picture looks the same.
 */
#include "core/conversion/conversion.hpp"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "core/image/image_operations.hpp"
#include "tests/support/error_message.hpp"
#include "tests/support/target_negative_test.hpp"

namespace lumaret {
namespace {

using internal::image_base;
using testing_support::error_message;

using testing_support::IDENTITY_LINEAR;
using testing_support::IDENTITY_ROOT;

class Conversion : public testing_support::target_negative_test {
protected:
    image_base<float> convert(const configuration& settings, const float* transform = nullptr,
                              const float* correction = nullptr)
    {
        return convert_frame(*frame, recipe_for(settings, transform, correction), request(), &counter).positive;
    }

    progress counter;
};

// Compares rows of width x 12 bytes, three 4-byte floats a pixel, so anything between rows is left
// out. The bits must match: 0.0 and -0.0 count as different.
bool same_pixels(const image_base<float>& a, const image_base<float>& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), std::size_t(a.width) * 12) != 0)
            return false;
    return true;
}

// Mean of a square of pixels around a point given in fractions of the image.
float mean_around(const image_base<float>& image, double u, double v, int channel)
{
    // The square is 11 x 11 = 121 pixels and is not clipped, so the point must lie at least 5
    // pixels inside the image.
    const int cx = int(u * image.width), cy = int(v * image.height);
    double sum = 0;
    for (int y = cy - 5; y <= cy + 5; ++y)
        for (int x = cx - 5; x <= cx + 5; ++x)
            sum += image.row(y)[3 * x + channel];
    return float(sum / 121);
}

TEST_F(Conversion, NegativeBecomesPositive)
{
    const image_base<float> image = convert(configuration{});
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 533);
    // Bottom row of the target: white at the left, black at the right (upright layout).
    const float white = mean_around(image, 0.156, 0.785, 1);
    const float black = mean_around(image, 0.844, 0.785, 1);
    EXPECT_GT(white, black + 20000.0f) << "white " << white << " black " << black;
    float lowest = 65535, highest = 0;
    for (int y = 0; y < image.height; ++y)
        for (int i = 0; i < 3 * image.width; ++i) {
            lowest = std::min(lowest, image.row(y)[i]);
            highest = std::max(highest, image.row(y)[i]);
        }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_FLOAT_EQ(highest, 65535.0f);
    // The conversion reports its progress through this object, so the count is read under its
    // mutex.
    const std::lock_guard lock(counter.progress_mutex);
    EXPECT_EQ(counter.complete, float(CONVERSION_STEPS));
}

// The conversion is a pure step: the same frame and recipe give the same positive,
// whether the frame was decoded for it or kept from an earlier run.
TEST_F(Conversion, ConvertingAgainEqualsAFreshConversion)
{
    configuration other;
    other.gamma = 1.3f;
    other.saturation = 0.6f;
    other.Dmin_offset = 0.05f;
    lumaret::conversion_request cropped = request();
    cropped.crop = {0.1f, 0.2f, 0.9f, 0.7f, false};
    // This run with other settings comes first, on the same frame: had it changed the pixels, the
    // next result would differ from that of a freshly decoded file.
    convert(configuration{});
    const conversion_result again = convert_frame(*frame, recipe_for(other), cropped);
    // The region is top, left, right, bottom on the 800 x 533 frame: 0.2 x 533 = 106.6 gives 107,
    // 0.1 x 800 gives 80, and 0.7 x 533 = 373.1 gives 373.
    EXPECT_EQ(again.region, (image_region{107, 80, 720, 373}));

    camera_frame decoded;
    std::string failure;
    ASSERT_TRUE(decode_frame(path().string(), false, decoded, failure));
    const conversion_result fresh = convert_frame(decoded, recipe_for(other), cropped);
    EXPECT_TRUE(same_pixels(again.positive, fresh.positive));
}

TEST_F(Conversion, GammaAndSaturationStagesFollowTheirThresholds)
{
    const auto converted = [&](float gamma_value, float saturation_value, const float* cct) {
        configuration settings;
        settings.gamma = gamma_value;
        settings.saturation = saturation_value;
        return convert(settings, nullptr, cct);
    };
    // The same chain by hand: the pixel conversion, then the stages asked for.
    const auto by_hand = [&](bool normalise_first, float gamma_value, float saturation_value, const float* cct) {
        // The recipe keeps default settings, so gamma and saturation act only through the calls
        // below, and the thresholds under test stay out of this chain.
        image_base<float> image = internal::convert_pixels(frame->pixels, recipe_for(configuration{}, nullptr, cct),
                                                           {1.0f, 1.0f, 1.0f}, {}, nullptr, nullptr, 0);
        if (normalise_first)
            normalise(image, 1.0f);
        if (gamma_value != 1.0f)
            gamma(image, gamma_value);
        if (saturation_value != 1.0f)
            saturation(image, saturation_value);
        normalise(image, 65535.0f);
        return image;
    };
    // Weight 4 on each channel's own term lifts samples above 1. The assertion below makes sure
    // that it does, or the last comparison would prove nothing.
    const float brighter[18] = {4.0f, 0, 0, 0, 0, 0, 0, 4.0f, 0, 0, 0, 0, 0, 0, 4.0f, 0, 0, 0};
    float highest = 0.0f;
    internal::convert_pixels(frame->pixels, recipe_for(configuration{}, nullptr, brighter), {1.0f, 1.0f, 1.0f}, {},
                             nullptr, &highest, 0);
    ASSERT_GT(highest, 1.0f);

    // 1.005, 0.995 and even 1.01 are close enough to 1 to leave their stage out. At 1.02 the gamma
    // stage runs, on samples first scaled to a maximum of 1.
    EXPECT_TRUE(same_pixels(converted(1.005f, 0.995f, nullptr), by_hand(false, 1.0f, 1.0f, nullptr)));
    EXPECT_TRUE(same_pixels(converted(1.01f, 1.0f, nullptr), by_hand(false, 1.0f, 1.0f, nullptr)));
    EXPECT_TRUE(same_pixels(converted(1.02f, 1.0f, nullptr), by_hand(true, 1.02f, 1.0f, nullptr)));
    EXPECT_TRUE(same_pixels(converted(1.0f, 1.5f, nullptr), by_hand(false, 1.0f, 1.5f, nullptr)));
    // Samples above 1 are brought into [0, 1] before the saturation change.
    EXPECT_TRUE(same_pixels(converted(1.0f, 1.5f, brighter), by_hand(true, 1.0f, 1.5f, brighter)));
}

TEST_F(Conversion, ThreadsGiveTheSameBits)
{
    const float cct[18] = {1.1f, -0.1f, 0.05f, 0.2f, -0.1f, 0.0f, -0.05f, 1.0f, 0.1f,
                           0.0f, 0.1f,  -0.1f, 0.0f, 0.02f, 0.9f, 0.1f, 0.0f, 0.05f};
    for (const bool root : {false, true}) {
        configuration settings;
        settings.Dmax = 4.0f;
        settings.use_root_polynomial = root;
        const conversion_recipe recipe = recipe_for(settings, root ? IDENTITY_ROOT : IDENTITY_LINEAR, cct);
        // The last argument of convert_pixels is the number of threads. The pixels and the lowest
        // and highest sample must not depend on how the work is split, hence the exact
        // comparisons.
        float low_1, high_1, low_4, high_4;
        const image_base<float> one =
            internal::convert_pixels(frame->pixels, recipe, {1.0f, 1.0f, 1.0f}, {}, &low_1, &high_1, 1);
        const image_base<float> four =
            internal::convert_pixels(frame->pixels, recipe, {1.0f, 1.0f, 1.0f}, {}, &low_4, &high_4, 4);
        EXPECT_TRUE(same_pixels(one, four)) << root;
        EXPECT_EQ(low_1, low_4);
        EXPECT_EQ(high_1, high_4);
    }
}

TEST_F(Conversion, PixelsThinnerThanTheBaseStayFinite)
{
    // A film base measured too dense puts every pixel below it: negative densities.
    density_triple dense = base();
    for (float& density : dense)
        density += 0.4f;
    // Each of the six terms has a weight in some row, so all of them reach the output.
    const float mixing[18] = {0.9f, 0.1f, 0, 0.3f, -0.2f, 0.1f, 0.05f, 0.9f, 0.05f,
                              0.1f, 0.2f, -0.1f, 0, 0.1f, 0.9f, -0.1f, 0.3f, 0.2f};
    const conversion_recipe recipe = testing_support::test_recipe(configuration{}, portra(), dense, mixing, mixing);
    const image_base<float> image = convert_frame(*frame, recipe, request()).positive;
    // ASSERT stops at the first bad sample; EXPECT could report over a million, 800 x 533 x 3.
    for (int y = 0; y < image.height; ++y)
        for (int i = 0; i < 3 * image.width; ++i)
            ASSERT_TRUE(std::isfinite(image.row(y)[i])) << y << "," << i;
}

TEST_F(Conversion, UnreadableFilesAreReportedNotThrown)
{
    const std::string missing = (*folder / "missing.dng").string();
    const std::string expected = "Reading RAW file \"" + missing + "\" failed with the following error:\n\t" +
                                 "reading failed (missing or corrupt file)";
    camera_frame decoded;
    std::string failure;
    // Starts as true so that the check below proves decode_frame wrote it.
    bool not_raw = true;
    EXPECT_FALSE(decode_frame(missing, false, decoded, failure, &not_raw));
    EXPECT_EQ(failure, expected);
    EXPECT_FALSE(not_raw);  // its name says RAW
    // Cleared so that the message left by decode_frame cannot pass for one from opens_as_raw.
    failure.clear();
    EXPECT_FALSE(opens_as_raw(missing, failure));
    EXPECT_EQ(failure, expected);
    EXPECT_TRUE(opens_as_raw(path().string(), failure));
}

TEST_F(Conversion, CameraMakeAndModel)
{
    const conversion_result result = convert_frame(*frame, recipe_for(configuration{}), request());
    EXPECT_EQ(result.output.make, "Lumaret");
    EXPECT_EQ(result.output.model, "Test Negative Camera");
}

TEST(RegionFromCrop, RoundsAndClamps)
{
    // The crop is left, top, right, bottom, but the region is top, left, right, bottom: 0.25 x
    // 2000 = 500 comes first, then 0.25 x 3000 = 750. Edges outside 0 to 1 are clamped to the
    // image.
    EXPECT_EQ(internal::region_from_crop({0.25f, 0.25f, 0.75f, 0.75f}, 3000, 2000), (image_region{500, 750, 2250, 1500}));
    EXPECT_EQ(internal::region_from_crop({-0.1f, 0.0f, 1.2f, 1.0f}, 3000, 2000), (image_region{0, 0, 3000, 2000}));

    // A region that rounds to no pixel is refused, not widened (a right edge of 0
    // would count from the far edge).
    EXPECT_EQ(error_message([] { internal::region_from_crop({0.5f, 0.0f, 0.5001f, 1.0f}, 3000, 2000); }),
              "The region 0.5,0,0.5001,1 covers no whole pixel of the 3000 x 2000 image");
    // Here 0.0001 x 3000 = 0.3 rounds to a right edge of 0; with 0.0002 the 0.6 rounds to 1, and
    // one column is enough.
    EXPECT_EQ(error_message([] { internal::region_from_crop({0.0f, 0.0f, 0.0001f, 1.0f}, 3000, 2000); }),
              "The region 0,0,0.0001,1 covers no whole pixel of the 3000 x 2000 image");
    EXPECT_EQ(internal::region_from_crop({0.0f, 0.0f, 0.0002f, 1.0f}, 3000, 2000), (image_region{0, 0, 1, 2000}));
}

TEST(MonochromeFilm, GreenAndBlueWindowsAreEmpty)
{
    film_curve curve;
    const float base[] = {0.3f};
    const float grey[] = {0, 1, 2, 3, 4, 5, 6, 7};
    curve.base = internal::buffer_container<float>(base, 1);
    curve.red = internal::buffer_container<float>(grey, 8);
    curve.increment = 0.5f;
    image_limits limits;
    find_limits(0.0f, 3.0f, curve, limits);
    EXPECT_EQ(limits.green_low, 0.0f);
    EXPECT_EQ(limits.green_high, 0.0f);
    // The green curve has no samples to look up. Density 0 lies on both ends of its window and the
    // low end wins, giving 0; a density above the high end, such as 0.2, gives 1.
    EXPECT_EQ(interpolate(curve.green.data, 0, 0.5f, limits.green_low, limits.green_high, limits.exposure_low,
                          limits.exposure_range, 0.0f),
              0.0f);
    EXPECT_EQ(interpolate(curve.green.data, 0, 0.5f, limits.green_low, limits.green_high, limits.exposure_low,
                          limits.exposure_range, 0.2f),
              1.0f);
}

}  // namespace
}  // namespace lumaret
