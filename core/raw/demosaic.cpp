#include "core/raw/demosaic.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/image/row_bands.hpp"

namespace lumaret {

namespace internal {

namespace {

// Mirrors an index outside 0..size-1 back into it, which keeps the mosaic's pattern
// (held at the ends when the image is smaller than the reach).
int mirrored(int i, int size)
{
    if (i < 0)
        i = -i;
    if (i >= size)
        i = 2 * (size - 1) - i;
    return std::clamp(i, 0, size - 1);
}

unsigned short clamped(int value)
{
    return static_cast<unsigned short>(std::clamp(value, 0, 65535));
}

// Green where red or blue was sampled: interpolated along the direction in which
// green and the sampled colour's curvature change least, the curvature correcting
// the average (Hamilton and Adams), and held between the two greens it came from:
// the correction overshoots fine detail by up to a quarter, and every such error of
// green becomes false colour in red and blue. Both directions averaged where they
// tie. `n(dy, dx)` reads the mosaic around the pixel.
template <typename Neighbour>
int green_at(const Neighbour& n)
{
    const int centre = n(0, 0);
    const int horizontal_curvature = 2 * centre - n(0, -2) - n(0, 2);
    const int vertical_curvature = 2 * centre - n(-2, 0) - n(2, 0);
    const int horizontal_change = std::abs(n(0, -1) - n(0, 1)) + std::abs(horizontal_curvature);
    const int vertical_change = std::abs(n(-1, 0) - n(1, 0)) + std::abs(vertical_curvature);
    const int horizontal = 2 * (n(0, -1) + n(0, 1)) + horizontal_curvature;  // 4 x the estimate
    const int vertical = 2 * (n(-1, 0) + n(1, 0)) + vertical_curvature;
    const auto within = [](int estimate, int a, int b) {
        return std::clamp(estimate, std::min(a, b), std::max(a, b));
    };
    const int along_row = within(horizontal / 4, n(0, -1), n(0, 1));
    const int along_column = within(vertical / 4, n(-1, 0), n(1, 0));
    if (horizontal_change < vertical_change)
        return along_row;
    if (vertical_change < horizontal_change)
        return along_column;
    return (along_row + along_column) / 2;
}

// Pass 1: each pixel's own sample, and green everywhere. Rows and columns beyond
// the border are read mirrored; only the outer two columns need the slow way.
void sampled_and_green(const bayer_mosaic& mosaic, image_base<unsigned short>& rgb, int first_row, int end_row)
{
    const int width = mosaic.width;
    for (int y = first_row; y < end_row; ++y) {
        const unsigned short* rows[5];
        for (int dy = -2; dy <= 2; ++dy)
            rows[dy + 2] = mosaic.samples.data() + std::size_t(mirrored(y + dy, mosaic.height)) * std::size_t(width);
        unsigned short* out = rgb.row(y);
        const auto pixel = [&](int x, auto column) {
            const int colour = mosaic.colour[y & 1][x & 1];
            out[3 * x + colour] = rows[2][x];
            if (colour != 1)
                out[3 * x + 1] = clamped(green_at([&](int dy, int dx) { return int(rows[dy + 2][column(x + dx)]); }));
        };
        const auto inside = [](int x) { return x; };
        const auto outside = [width](int x) { return mirrored(x, width); };
        const int edge = std::min(2, width);
        for (int x = 0; x < edge; ++x)
            pixel(x, outside);
        for (int x = 2; x < width - 2; ++x)
            pixel(x, inside);
        for (int x = std::max(edge, width - 2); x < width; ++x)
            pixel(x, outside);
    }
}

// Pass 2: red and blue from their differences to green, which vary slowly across
// an edge where the colours themselves jump: along the row or column that holds
// the colour at a green pixel, from the four diagonals at a pixel of the other one.
void colour_differences(const bayer_mosaic& mosaic, image_base<unsigned short>& rgb, int first_row, int end_row)
{
    const int width = mosaic.width;
    for (int y = first_row; y < end_row; ++y) {
        const unsigned short* rows[3] = {rgb.row(mirrored(y - 1, mosaic.height)), rgb.row(y),
                                         rgb.row(mirrored(y + 1, mosaic.height))};
        unsigned short* out = rgb.row(y);
        const auto pixel = [&](int x, auto column) {
            const auto difference = [&](int dy, int dx, int colour) {
                const unsigned short* near = rows[dy + 1] + 3 * column(x + dx);
                return int(near[colour]) - int(near[1]);
            };
            const int own = mosaic.colour[y & 1][x & 1];
            unsigned short* here = out + 3 * x;
            const int green = here[1];
            if (own == 1) {
                const int across = mosaic.colour[y & 1][(x + 1) & 1];  // the colour beside it in its row
                const int along = 2 - across;                          // ... and above and below it
                here[across] = clamped(green + (difference(0, -1, across) + difference(0, 1, across)) / 2);
                here[along] = clamped(green + (difference(-1, 0, along) + difference(1, 0, along)) / 2);
            } else {
                const int other = 2 - own;
                here[other] = clamped(green + (difference(-1, -1, other) + difference(-1, 1, other) +
                                               difference(1, -1, other) + difference(1, 1, other)) /
                                                  4);
            }
        };
        const auto inside = [](int x) { return x; };
        const auto outside = [width](int x) { return mirrored(x, width); };
        pixel(0, outside);
        for (int x = 1; x < width - 1; ++x)
            pixel(x, inside);
        if (width > 1)
            pixel(width - 1, outside);
    }
}

}  // namespace

void demosaic_directional(const bayer_mosaic& mosaic, image_base<unsigned short>& rgb, int threads)
{
    // Red and blue need the green of the rows around them: all green first.
    in_bands(mosaic.height, threads, [&](int first, int end) { sampled_and_green(mosaic, rgb, first, end); });
    in_bands(mosaic.height, threads, [&](int first, int end) { colour_differences(mosaic, rgb, first, end); });
}

}  // namespace internal

}  // namespace lumaret
