#pragma once

#include "core/image/image.hpp"

namespace lumaret {

// Maps [low, high] linearly onto [0, target]; with clamp, samples are first limited
// to [low, high]. When high equals low the range is empty and every sample becomes 0.
void normalise(internal::image_base<float>& image, float low, float high, float target, bool clamp);
void normalise(mono::monochrome_base<float>& image, float low, float high, float target, bool clamp);
// The same with low and high the smallest and largest sample of all three channels.
void normalise(internal::image_base<float>& image, float target);

// Raises every sample to `exponent`; an exponent within 1e-6 of 1 changes nothing.
void gamma(internal::image_base<float>& image, float exponent);

// Scales the HLS (double hexcone) saturation of every pixel by `factor`.
void saturation(internal::image_base<float>& image, float factor);

// The same for `count` samples, or `count` RGB pixels, of one row.
void gamma_samples(float* samples, int count, float exponent);
void saturation_pixels(float* pixels, int count, float factor);

// CIE L* (0..100) of a 16-bit sRGB-encoded colour.
float lightness(unsigned short red, unsigned short green, unsigned short blue);

}  // namespace lumaret
