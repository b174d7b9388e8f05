/*
 * Tests the reader of film curve files and the arithmetic built on the curves. array_bytes,
 * curve_file and version_two build files byte by byte, so that a test can spoil one part and check
 * the message load_curves gives. The other tests use small curves whose lookups, exposure windows
 * and density tables can be worked out by hand. A curve holds exposures at equal density steps:
 * sample i belongs to density i x increment.
 */
#include "core/conversion/film_curve.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/error_message.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

using testing_support::error_message;

// An array in the file is a 32-bit count and then that many 4-byte floats, both in the machine's
// byte order. An empty one is four zero bytes.
std::string array_bytes(const std::vector<float>& values)
{
    const std::int32_t count = std::int32_t(values.size());
    std::string bytes(reinterpret_cast<const char*>(&count), 4);
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    return bytes;
}

// Order in the file: four letters, a version byte, the kind, the base array, the bare increment,
// then the curve arrays.
std::string curve_file(char kind, const std::vector<float>& base, float increment,
                       const std::vector<std::vector<float>>& curves)
{
    std::string bytes = std::string("LMCV\x01", 5) + kind + array_bytes(base);
    bytes.append(reinterpret_cast<const char*>(&increment), 4);
    for (const auto& curve : curves)
        bytes += array_bytes(curve);
    return bytes;
}

// The same file as version 2, with a spectral default matrix after the curves.
std::string version_two(std::string version_one, const std::vector<float>& matrix)
{
    // Byte 4 is the version, after the four letters. The string came by value, so the caller's
    // copy stays version 1.
    version_one[4] = '\x02';
    return version_one + array_bytes(matrix);
}

const std::vector<float> RAMP{0, 1, 2, 3};

TEST(LoadCurves, KindsAndFailures)
{
    const testing_support::temporary_directory folder;
    const std::string colour = curve_file('c', {0.2f, 0.6f, 0.8f}, 0.5f, {RAMP, RAMP, {0, 2}});
    // In version 2 a matrix count of 0 is accepted, but a file that ends before the count is not:
    // cutting back to colour.size() takes off just those four bytes. The short matrix has 6
    // numbers instead of 9. The wrong magic is written as two literals because c is a hex digit
    // and would otherwise join the escape before it.
    const struct {
        const char* name;
        std::string bytes;
        std::string failure;  // before " '<path>'"; empty when the file reads
    } cases[] = {
        {"colour", colour, ""},
        {"any other kind is colour", curve_file('x', {0.2f, 0.6f, 0.8f}, 0.5f, {RAMP, RAMP, RAMP}), ""},
        {"monochrome", curve_file('m', {0.3f}, 0.5f, {RAMP}), ""},
        {"wrong magic", "LMCX\x01" "c", "Wrong format of curve data file"},
        {"short magic", "LM", "Wrong format of curve data file"},
        {"wrong version", std::string("LMCV\x03", 5), "Wrong version number of curve data file"},
        {"version 2 with its default", version_two(colour, {1.2f, -0.1f, -0.1f, 0, 1, 0, -0.05f, -0.05f, 1.1f}), ""},
        {"version 2 without one", version_two(colour, {}), ""},
        {"version 2 cut before it", version_two(colour, {}).substr(0, colour.size()),
         "Unable to read the spectral default colour matrix from"},
        {"version 2 with a short one", version_two(colour, {1, 0, 0, 0, 1, 0}),
         "Unable to read the spectral default colour matrix from"},
        {"magic and version only", std::string("LMCV\x01", 5), "Unable to read film base data from"},
        {"no increment", std::string("LMCV\x01", 5) + "c" + array_bytes({0.2f, 0.6f, 0.8f}),
         "Unable to read data increment value from"},
        {"zero increment", curve_file('c', {0.2f, 0.6f, 0.8f}, 0.0f, {RAMP, RAMP, RAMP}),
         "Invalid data increment value (it must be positive) in curve data file"},
        {"negative increment", curve_file('c', {0.2f, 0.6f, 0.8f}, -0.5f, {RAMP, RAMP, RAMP}),
         "Invalid data increment value (it must be positive) in curve data file"},
        {"colour with one base", curve_file('c', {0.2f}, 0.5f, {RAMP, RAMP, RAMP}),
         "Incorrect size of film base read from"},
        {"monochrome with three bases", curve_file('m', {0.2f, 0.6f, 0.8f}, 0.5f, {RAMP}),
         "Incorrect size of film base read from"},
        {"empty base", curve_file('c', {}, 0.5f, {RAMP, RAMP, RAMP}), "Incorrect size of film base read from"},
        {"cut inside blue", colour.substr(0, colour.size() - 3), "Unable to read color data from"},
        {"empty red curve", curve_file('c', {0.2f, 0.6f, 0.8f}, 0.5f, {{}, RAMP, RAMP}),
         "Unable to read color data from"},
        {"empty grey curve", curve_file('m', {0.3f}, 0.5f, {{}}), "Unable to read monochrome data from"},
        {"negative count", std::string("LMCV\x01", 5) + "c" + array_bytes({}).replace(0, 4, "\xff\xff\xff\xff"),
         "Unable to read film base data from"},
    };
    for (const auto& item : cases) {
        const std::string path = (folder / "film.curves").string();
        testing_support::write_file(path, item.bytes);
        // The file is overwritten for each case, and a new curve keeps anything from an earlier
        // case out of this one.
        film_curve curve;
        const std::string message = error_message([&] { load_curves(path, curve); });
        EXPECT_EQ(message, item.failure.empty() ? "no exception" : item.failure + " '" + path + "'") << item.name;
    }
    EXPECT_EQ(error_message([&] {
                  film_curve curve;
                  load_curves((folder / "missing.curves").string(), curve);
              }),
              "Unable to open file '" + (folder / "missing.curves").string() + "'");
}

// Numbers that read but would make every conversion NaN or flat.
TEST(LoadCurves, RefusesValuesNoFilmHas)
{
    const testing_support::temporary_directory folder;
    const std::vector<float> base{0.2f, 0.6f, 0.8f};
    // Sample numbers in these messages count from 0, matrix rows from 1. A row keeps white white
    // when it sums to 1, and 0 2 0 sums to 2. The single curve of a monochrome file is named red
    // because it is stored there.
    const std::pair<std::string, std::string> cases[] = {
        {curve_file('c', base, 0.5f, {RAMP, {0, NAN, 2}, RAMP}), "sample 1 of the green curve is nan"},
        {curve_file('c', base, 0.5f, {RAMP, RAMP, {0, INFINITY}}), "sample 1 of the blue curve is inf"},
        {curve_file('c', base, 0.5f, {RAMP, {2, 2, 2}, RAMP}), "the green curve is one constant value"},
        {curve_file('c', base, 0.5f, {RAMP, RAMP, {}}), "the blue curve has 0 samples; it needs at least 2"},
        {curve_file('m', {0.3f}, 0.5f, {{1}}), "the red curve has 1 samples; it needs at least 2"},
        {curve_file('c', base, 1e-30f, {RAMP, RAMP, RAMP}), "the density increment 1e-30 is outside 0.0001 to 1"},
        {curve_file('c', base, 1e30f, {RAMP, RAMP, RAMP}), "the density increment 1e+30 is outside 0.0001 to 1"},
        {curve_file('c', {0.2f, NAN, 0.8f}, 0.5f, {RAMP, RAMP, RAMP}), "film base density nan is outside 0 to 5"},
        {curve_file('c', {0.2f, 60.0f, 0.8f}, 0.5f, {RAMP, RAMP, RAMP}), "film base density 60 is outside 0 to 5"},
        {version_two(curve_file('c', base, 0.5f, {RAMP, RAMP, RAMP}), {1, 0, 0, 0, 2, 0, 0, 0, 1}),
         "row 2 of the spectral default colour matrix, 0 2 0, does not keep white white"},
    };
    const std::string path = (folder / "film.curves").string();
    for (const auto& [bytes, why] : cases) {
        testing_support::write_file(path, bytes);
        film_curve curve;
        EXPECT_EQ(error_message([&] { load_curves(path, curve); }), "Curve data file '" + path + "': " + why);
    }
    // A count of two thousand million samples in a small file allocates nothing.
    testing_support::write_file(path, std::string("LMCV\x01", 5) + "c" + array_bytes({}).replace(0, 4, "\xff\xff\xff\x7f"));
    // The bytes ff ff ff 7f, lowest first, are 2147483647 samples or about 8 GB of floats, while
    // the file is 10 bytes long.
    film_curve curve;
    EXPECT_EQ(error_message([&] { load_curves(path, curve); }), "Unable to read film base data from '" + path + "'");
}

TEST(LoadCurves, ReadsEveryPart)
{
    const testing_support::temporary_directory folder;
    // Curves of 4, 2 and 3 samples show whether each one lands in its own channel with its own
    // length.
    testing_support::write_file(folder / "film.curves",
                                curve_file('c', {0.2f, 0.6f, 0.8f}, 0.5f, {RAMP, {5, 6}, {7, 8, 9}}));
    film_curve curve;
    load_curves((folder / "film.curves").string(), curve);
    EXPECT_EQ(curve.base.length, 3);
    EXPECT_EQ(curve.base[1], 0.6f);
    EXPECT_EQ(curve.increment, 0.5f);
    EXPECT_EQ(curve.red.length, 4);
    EXPECT_EQ(curve.green[1], 6.0f);
    EXPECT_EQ(curve.blue.length, 3);

    testing_support::write_file(folder / "grey.curves", curve_file('m', {0.3f}, 0.25f, {RAMP}));
    film_curve grey;
    load_curves((folder / "grey.curves").string(), grey);
    EXPECT_EQ(grey.red.length, 4);
    EXPECT_EQ(grey.green.length, 0);
    EXPECT_EQ(grey.blue.length, 0);
}

TEST(Lookups, ForwardInverseAndNormalised)
{
    const float* values = RAMP.data();
    // Density 0.75 is position 0.75 / 0.5 = 1.5, halfway between samples 1 and 2. Outside the
    // curve the end samples hold, and density 1.5 falls on the last sample, which has no next one
    // to blend with.
    const std::pair<float, float> forward[] = {{0.75f, 1.5f}, {-1.0f, 0.0f}, {10.0f, 3.0f}, {1.5f, 3.0f}};
    for (const auto& [density, exposure] : forward)
        EXPECT_FLOAT_EQ(interpolate(values, 4, 0.5f, density), exposure) << density;

    // The inverse finds the position of an exposure and multiplies it by the increment: 1.5 x 0.5
    // = 0.75. Exposures beyond the ends give the end densities, 0 and 1.5.
    const std::pair<float, float> inverse[] = {{1.5f, 0.75f}, {-1.0f, 0.0f}, {3.0f, 1.5f}, {7.0f, 1.5f}};
    for (const auto& [exposure, density] : inverse)
        EXPECT_FLOAT_EQ(internal::abscissa(values, 4, 0.5f, exposure), density) << exposure;
    EXPECT_EQ(internal::abscissa(values, 0, 0.5f, 1.0f), 0.0f);

    // After the increment come the window's low and high density, its lowest exposure and its
    // exposure range. Density 0.75 has exposure 1.5, and (1.5 - 0.5) / 2 = 0.5; the window's ends
    // give 0 and 1.
    EXPECT_EQ(interpolate(values, 4, 0.5f, 0.25f, 1.25f, 0.5f, 2.0f, 0.25f), 0.0f);
    EXPECT_EQ(interpolate(values, 4, 0.5f, 0.25f, 1.25f, 0.5f, 2.0f, 1.25f), 1.0f);
    EXPECT_FLOAT_EQ(interpolate(values, 4, 0.5f, 0.25f, 1.25f, 0.5f, 2.0f, 0.75f), 0.5f);
}

TEST(Limits, OneExposureWindowForAllChannels)
{
    film_curve curve;
    const float base[] = {0.2f, 0.5f, 0.7f};
    curve.base = internal::buffer_container<float>(base, 3);
    curve.increment = 0.5f;
    const float red[] = {0, 1, 2, 3, 4};
    const float green[] = {0, 2, 4, 6, 8};
    curve.red = internal::buffer_container<float>(red, 5);
    curve.green = internal::buffer_container<float>(green, 5);

    image_limits limits;
    // Red sets the window: its base 0.2 plus 0.3 is density 0.5, and 1.5 is used as it is, for
    // exposures 1 and 3. Green reaches these exposures at positions 0.5 and 1.5, so at densities
    // 0.25 and 0.75; its own base of 0.5 plays no part.
    find_limits(0.3f, 1.5f, curve, limits);
    EXPECT_FLOAT_EQ(limits.red_low, 0.5f);
    EXPECT_FLOAT_EQ(limits.red_high, 1.5f);
    EXPECT_FLOAT_EQ(limits.exposure_low, 1.0f);
    EXPECT_FLOAT_EQ(limits.exposure_high, 3.0f);
    EXPECT_FLOAT_EQ(limits.exposure_range, 2.0f);
    EXPECT_FLOAT_EQ(limits.green_low, 0.25f);
    EXPECT_FLOAT_EQ(limits.green_high, 0.75f);
    EXPECT_EQ(limits.blue_low, 0.0f);  // an empty curve
    EXPECT_EQ(limits.blue_high, 0.0f);
}

TEST(GenerateLut, DensitiesAboveTheFilmBase)
{
    const float base[] = {0.3f, 0.5f, 0.8f};
    // 16 bits give 65536 entries, each -log10(value / 65535) less the channel's base density.
    const tone_lut lut = generate_lut(base, 16);
    for (const auto& channel : lut)
        ASSERT_EQ(channel.length, 65536);
    EXPECT_NEAR(lut[0][65535], -0.3f, 1e-6f);
    for (int c = 0; c < 3; ++c) {
        // 0 has no logarithm, so it shares the entry of 1, the highest density: log10(65535) =
        // 4.8164735.
        EXPECT_EQ(lut[c][0], lut[c][1]);
        EXPECT_NEAR(lut[c][0], 4.8164735f - base[c], 1e-6f);
    }
    // 6554 is about a tenth of 65535, which is density 1, less the base of 0.5.
    EXPECT_NEAR(lut[1][6554], 0.5f, 1e-4f);
}

}  // namespace
}  // namespace lumaret
