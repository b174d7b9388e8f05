/*
 * Resamples 8-bit RGB images between two sizes fixed at construction. The constructor works out
 * which source column and row each destination one takes, and process then only copies pixels
 * through those two tables. As process changes no member, one object can serve many images of the
 * same sizes.
 */
#include "core/image/resize.hpp"

#include <algorithm>
#include <stdexcept>

namespace lumaret {

namespace {

// Destination index i samples floor((i + 0.5) * source / destination), clamped to the last.
unsigned int nearest(int index, int source_size, int destination_size)
{
    // Doubling both sides keeps the half in integers, and 64-bit arithmetic keeps the product from
    // overflowing. Going from 4 to 2, index 0 takes 4 / 4 = 1 and index 1 takes 12 / 4 = 3.
    const long long position = (2LL * index + 1) * source_size / (2LL * destination_size);
    return static_cast<unsigned int>(std::min<long long>(position, source_size - 1));
}

}  // namespace

resize::resize(int source_width, int source_height, int destination_width, int destination_height)
    : source_width(source_width),
      source_height(source_height),
      destination_width(destination_width),
      destination_height(destination_height)
{
    // Comes before the tables are built, since nearest divides by the destination size.
    if (source_width <= 0 || source_height <= 0 || destination_width <= 0 || destination_height <= 0)
        throw std::runtime_error("unable to initialise resize");
    column_offsets = internal::buffer_container<unsigned int>(destination_width);
    source_rows = internal::buffer_container<unsigned int>(destination_height);
    // Column offsets count samples, hence the 3; rows stay row numbers, because the step is known
    // only from the image given to process.
    for (int x = 0; x < destination_width; ++x)
        column_offsets[x] = 3 * nearest(x, source_width, destination_width);
    for (int y = 0; y < destination_height; ++y)
        source_rows[y] = nearest(y, source_height, destination_height);
}

void resize::process(const internal::image_base<unsigned char>& source,
                     internal::image_base<unsigned char>& destination) const
{
    // The tables fit these sizes only: a smaller source would be read past its end.
    if (source.width != source_width || source.height != source_height)
        throw std::runtime_error("wrong source image size");
    if (destination.width != destination_width || destination.height != destination_height)
        throw std::runtime_error("wrong destination image size");
    for (int y = 0; y < destination_height; ++y) {
        const unsigned char* in = source.row(static_cast<int>(source_rows[y]));
        unsigned char* out = destination.row(y);
        for (int x = 0; x < destination_width; ++x) {
            const unsigned char* pixel = in + column_offsets[x];
            out[3 * x] = pixel[0];
            out[3 * x + 1] = pixel[1];
            out[3 * x + 2] = pixel[2];
        }
    }
}

}  // namespace lumaret
