/*
 * Adjusts float images in place: range normalisation, a power curve and HLS saturation, plus the
 * L* of a single colour. The image-wide functions hand each row to a per-row routine, so the
 * padding between rows stays untouched. Saturation goes to HLS and back pixel by pixel, with
 * formulas made for samples in 0..1.
 */
#include "core/image/image_operations.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumaret {

namespace {

// Applies `operation` to each row's samples (3 x width for colour, width for grey).
template <typename Image, typename Operation>
void for_each_row(Image& image, int samples_per_row, Operation operation)
{
    for (int y = 0; y < image.height; ++y)
        operation(image.row(y), samples_per_row);
}

// With low 0.2, high 0.7 and target 1 the factor is 2, so 0.45 becomes 0.5. Without clamp, samples
// outside the range land outside 0..target.
template <typename Image>
void normalise_samples(Image& image, int samples_per_row, float low, float high, float target, bool clamp)
{
    // An empty range has no defined scale: the image becomes all 0 rather than NaN.
    const float factor = high == low ? 0.0f : target / (high - low);
    for_each_row(image, samples_per_row, [&](float* samples, int count) {
        // std::clamp requires low <= high, so a caller that asks for clamping must not pass a
        // reversed range.
        if (clamp) {
            for (int i = 0; i < count; ++i)
                samples[i] = std::clamp(samples[i], low, high);
        }
        for (int i = 0; i < count; ++i)
            samples[i] = (samples[i] - low) * factor;
    });
}

struct hls {
    float hue;
    float lightness;
    float saturation;
};

// Hue is in degrees. For (0.8, 0.4, 0.2) the lightness is 0.5, the saturation 0.6 / 1.0 = 0.6 and
// the hue 60 * (0.2 / 0.6) = 20.
hls to_hls(float red, float green, float blue)
{
    const float maximum = std::max({red, green, blue});
    const float minimum = std::min({red, green, blue});
    const float lightness = (maximum + minimum) / 2.0f;
    // Grey has no hue, and the divisions below would divide by a zero range.
    if (maximum == minimum)
        return {0.0f, lightness, 0.0f};

    const float range = maximum - minimum;
    const float saturation = lightness <= 0.5f ? range / (maximum + minimum) : range / (2.0f - maximum - minimum);
    float hue;
    // The largest channel picks the sector: hues around 0 for red, 120 for green and 240 for blue.
    if (red == maximum)
        hue = 60.0f * ((green - blue) / range);
    else if (green == maximum)
        hue = 60.0f * (2.0f + (blue - red) / range);
    else
        hue = 60.0f * (4.0f + (red - green) / range);
    // Red largest with more blue than green gives a negative hue: -20 becomes 340.
    if (hue < 0.0f)
        hue += 360.0f;
    return {hue, lightness, saturation};
}

// Rises from m1 to m2 over 0..60 degrees, holds m2 up to 180, falls back to m1 by 240 and stays
// there. The same curve serves all three channels, with the hue shifted by 120 degrees for red and
// blue.
float hue_to_channel(float m1, float m2, float hue)
{
    hue = std::fmod(hue, 360.0f);
    // fmod keeps the sign of its argument, so a shifted hue can still be negative.
    if (hue < 0.0f)
        hue += 360.0f;
    if (hue < 60.0f)
        return m1 + (m2 - m1) * hue / 60.0f;
    if (hue < 180.0f)
        return m2;
    if (hue < 240.0f)
        return m1 + (m2 - m1) * (240.0f - hue) / 60.0f;
    return m1;
}

}  // namespace

void normalise(internal::image_base<float>& image, float low, float high, float target, bool clamp)
{
    normalise_samples(image, 3 * image.width, low, high, target, clamp);
}

void normalise(mono::monochrome_base<float>& image, float low, float high, float target, bool clamp)
{
    normalise_samples(image, image.width, low, high, target, clamp);
}

// Needs two passes, as the range must be known before the first sample changes. A constant image
// gives low == high and becomes all 0.
void normalise(internal::image_base<float>& image, float target)
{
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    for_each_row(image, 3 * image.width, [&](const float* samples, int count) {
        for (int i = 0; i < count; ++i) {
            low = std::min(low, samples[i]);
            high = std::max(high, samples[i]);
        }
    });
    normalise(image, low, high, target, false);
}

// std::pow gives NaN for a negative base with a fractional exponent, so such exponents need
// samples of 0 or more.
void gamma_samples(float* samples, int count, float exponent)
{
    if (std::fabs(exponent - 1.0f) < 1e-6f)
        return;
    for (int i = 0; i < count; ++i)
        samples[i] = std::pow(samples[i], exponent);
}

void saturation_pixels(float* pixels, int count, float factor)
{
    // Pixel by pixel: each pixel's HLS form is needed only for its own way back.
    for (int x = 0; x < count; ++x) {
        float* pixel = pixels + 3 * x;
        const hls colour = to_hls(pixel[0], pixel[1], pixel[2]);
        const float scaled = colour.saturation * factor;
        // Grey, or a factor of 0: the hue no longer matters.
        if (scaled == 0.0f) {
            pixel[0] = pixel[1] = pixel[2] = colour.lightness;
            continue;
        }
        // m2 and m1 become the largest and smallest channel and average to the lightness:
        // lightness 0.5 with scaled 0.3 gives 0.65 and 0.35.
        const float m2 = colour.lightness <= 0.5f ? colour.lightness * (1.0f + scaled)
                                                  : colour.lightness + scaled - colour.lightness * scaled;
        const float m1 = 2.0f * colour.lightness - m2;
        pixel[0] = hue_to_channel(m1, m2, colour.hue + 120.0f);
        pixel[1] = hue_to_channel(m1, m2, colour.hue);
        pixel[2] = hue_to_channel(m1, m2, colour.hue - 120.0f);
    }
}

void gamma(internal::image_base<float>& image, float exponent)
{
    for_each_row(image, 3 * image.width,
                 [exponent](float* samples, int count) { gamma_samples(samples, count, exponent); });
}

void saturation(internal::image_base<float>& image, float factor)
{
    // Passes the width, not 3 x width, because saturation_pixels counts whole pixels.
    for_each_row(image, image.width, [factor](float* pixels, int count) { saturation_pixels(pixels, count, factor); });
}

float lightness(unsigned short red, unsigned short green, unsigned short blue)
{
    const auto linear = [](unsigned short value) {
        const float v = value;
        // The division by 65535 is folded into the sRGB constants: 846712.2 is 12.92 x 65535, and
        // 69139.42 is 1.055 x 65535.
        return v <= 2650.0f ? v / 846712.2f : std::pow(v / 69139.42f + 0.052132703f, 2.4f);
    };
    const float y = 0.212671f * linear(red) + 0.71516f * linear(green) + 0.072169f * linear(blue);
    // Near black the cube root gives way to a straight line through 0, so black yields exactly 0.
    if (double(y) > 0.008856)
        return 116.0f * std::pow(y, 0.33333334f) - 16.0f;
    return static_cast<float>(903.3 * double(y));
}

}  // namespace lumaret
