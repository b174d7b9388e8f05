/*
 * Turns float images into 8-bit ones of the same size. Both overloads check the dimensions and
 * then hand the raw rows to one shared loop, which scales, rounds and saturates each sample.
 * Colour and grey differ there only in the samples per row, three per pixel against one.
 */
#include "core/image/image_conversion.hpp"

#include <cmath>
#include <stdexcept>

#include "core/image/rounding.hpp"

namespace lumaret {

namespace {

// Steps are in bytes, so the source arrives as a byte pointer and is read as float only once the
// row's start is found.
void convert_rows(const unsigned char* source_data, int source_step, unsigned char* destination_data,
                  int destination_step, int samples_per_row, int rows, int scale)
{
    // With scale 8 the factor is 1/256, so a sample of 640 becomes 2.5 and is stored as 3.
    const float factor = std::ldexp(1.0f, -scale);
    for (int y = 0; y < rows; ++y) {
        const auto* in = reinterpret_cast<const float*>(source_data + std::ptrdiff_t(y) * source_step);
        unsigned char* out = destination_data + std::ptrdiff_t(y) * destination_step;
        for (int i = 0; i < samples_per_row; ++i)
            out[i] = static_cast<unsigned char>(internal::round_saturate(in[i] * factor, 255.0f));
    }
}

}  // namespace

void convert(const internal::image_base<float>& source, internal::image_base<unsigned char>& destination, int scale)
{
    if (source.width != destination.width || source.height != destination.height)
        throw std::runtime_error("Dimensions of the source and destination images do not match");
    // Two default-constructed images are both 0 x 0 and pass the size check, so they end here.
    if (source.data == nullptr)
        return;
    convert_rows(reinterpret_cast<const unsigned char*>(source.data), source.step, destination.data,
                 destination.step, 3 * source.width, source.height, scale);
}

void convert(const mono::monochrome_base<float>& source, mono::monochrome_base<unsigned char>& destination, int scale)
{
    if (source.width != destination.width || source.height != destination.height)
        throw std::runtime_error("Dimensions of the source and destination images do not match.");
    if (source.data == nullptr)
        return;
    convert_rows(reinterpret_cast<const unsigned char*>(source.data), source.step, destination.data,
                 destination.step, source.width, source.height, scale);
}

}  // namespace lumaret
