#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/image/buffer_container.hpp"

namespace lumaret {

inline constexpr char MAGIC_STRING[] = "LMCV";
// Version 2 adds the stock's spectral default colour matrix after the curves.
inline constexpr unsigned char FILE_VERSION = 2;
inline constexpr char FILE_MONOCHROME = 'm';

// Tone lookup table: per channel (red, green, blue), camera value -> density above the film base.
using tone_lut = std::array<internal::buffer_container<float>, 3>;

// A film stock's base density and its exposure as a function of density: sample i
// of a curve is the exposure at density i x increment.
struct film_curve {
    internal::buffer_container<float> base;  // red, green, blue (one value for a monochrome film)
    internal::buffer_container<float> red;   // the grey curve of a monochrome film
    internal::buffer_container<float> green;
    internal::buffer_container<float> blue;
    float increment = 0.0f;
    // The 3 x 3 that takes the layers' linear exposures to linear sRGB, computed from
    // the stock's spectral sensitivities; empty when the file holds none.
    internal::buffer_container<float> spectral_default;

    // A black-and-white film: one base density and one grey curve.
    bool monochrome() const { return green.length == 0; }
};

// The density window of a conversion: one exposure window on the red curve, and
// the density windows that map onto it on each channel.
struct image_limits {
    float exposure_low = 0.0f;
    float exposure_high = 0.0f;
    float exposure_range = 0.0f;
    float red_low = 0.0f;
    float red_high = 0.0f;
    float green_low = 0.0f;
    float green_high = 0.0f;
    float blue_low = 0.0f;
    float blue_high = 0.0f;
};

// Reads a curves file; throws std::runtime_error naming the file.
void load_curves(const std::string& path, film_curve& curve);

// Whether a curves file's header marks a monochrome (black-and-white) film; false for
// a colour film or a file that cannot be read.
bool monochrome_curves(const std::string& path);

// Forward lookup: the exposure at `density`, interpolated, clamped to the ends.
inline float interpolate(const float* values, int count, float increment, float density)
{
    const int k = static_cast<int>(std::floor(density / increment));
    if (k >= count - 1)
        return values[count - 1];
    if (k < 0)
        return values[0];
    return values[k] + (values[k + 1] - values[k]) * (density - float(k) * increment) / increment;
}

// Forward lookup normalised to the window: 0 at or below low, 1 at or above high.
inline float interpolate(const float* values, int count, float increment, float low, float high, float exposure_low,
                         float exposure_range, float density)
{
    if (low >= density)
        return 0.0f;
    if (density >= high)
        return 1.0f;
    return (interpolate(values, count, increment, density) - exposure_low) / exposure_range;
}

void find_limits(float dmin, float dmax, const film_curve& curve, image_limits& limits);

// The tone lookup table: entry v of channel c is the density above the roll's film
// base of the camera value v, log10(2^bits - 1) - log10(max(v, 1)) - base_density[c].
tone_lut generate_lut(const float* base_density, int bits);

namespace internal {

// One float array of a curves file: a count, then the values. False, leaving
// `buffer` as it was, when it cannot be read whole.
bool read_buffer(std::FILE* file, buffer_container<float>& buffer);

// Inverse lookup: the density at which a rising curve reaches `exposure`.
float abscissa(const float* values, int count, float increment, float exposure);

}  // namespace internal

}  // namespace lumaret
