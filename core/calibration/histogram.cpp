/*
 * Counts how often levels occur and returns the most frequent, in bins per channel for 16-bit RGB
 * and level by level for 8-bit grey. A histogram is built for one window size and bin width and
 * can measure many such windows in turn. It reuses its counters, so two threads must not measure
 * with the same object at once.
 */
#include "core/calibration/histogram.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace lumaret {

histogram::histogram(int width, int height, int bin_width)
    : width(width), height(height), bin_width(bin_width)
{
    if (bin_width <= 0 || width <= 0 || height <= 0)
        throw std::runtime_error("Unable to initialise histogram");
    // Rounds up so that the bins cover all 65536 levels: a width of 100 gives 656 bins, each
    // slightly narrower than 100.
    bin_count = (65536 + bin_width - 1) / bin_width;
    for (int c = 0; c < 3; ++c) {
        counts[c] = internal::buffer_container<unsigned int>(bin_count);
        boundaries[c] = internal::buffer_container<float>(bin_count + 1);
        for (int k = 0; k <= bin_count; ++k)
            boundaries[c][k] = float(k) * 65536.0f / float(bin_count);
    }
}

void histogram::dominant_color(const unsigned short* source, int step, const std::array<int, 2>& size,
                               unsigned short* color, int n)
{
    if (n != 3)
        throw std::runtime_error("Destination array color should contain 3 elements");
    if (size[0] != width || size[1] != height || source == nullptr)
        throw std::runtime_error("Unable to calculate histogram of the image");
    // Removes the counts of the window measured before.
    for (int c = 0; c < 3; ++c)
        std::memset(counts[c].data, 0, std::size_t(bin_count) * sizeof(unsigned int));
    for (int y = 0; y < height; ++y) {
        // step is in bytes, so the row offset is added to a byte pointer.
        const auto* row = reinterpret_cast<const unsigned short*>(reinterpret_cast<const unsigned char*>(source) +
                                                                  std::ptrdiff_t(y) * step);
        // The product needs 32 unsigned bits: with 65536 bins, 65535 x 65536 still fits, while a
        // signed int would overflow.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                // bin k holds the levels v with k x 65536 / N <= v < (k + 1) x 65536 / N
                ++counts[c][int(std::uint32_t(row[3 * x + c]) * std::uint32_t(bin_count) / 65536u)];
    }
    for (int c = 0; c < 3; ++c) {
        int best = 0;
        unsigned int best_count = 0;
        for (int k = 0; k < bin_count; ++k)
            if (counts[c][k] > best_count) {
                best_count = counts[c][k];
                best = k;
            }
        // The result is the middle of the fullest bin. With a width of 16, level 1003 falls in bin
        // 62, which starts at 992, and gives 1000. On a tie the darker bin wins.
        color[c] = static_cast<unsigned short>(std::floor(boundaries[c][best] + float(bin_width) * 0.5f));
    }
}

void histogram_8u(const mono::monochrome_base<unsigned char>& image, std::vector<std::uint64_t>& counts)
{
    counts.assign(256, 0);
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* row = image.row(y);
        for (int x = 0; x < image.width; ++x)
            ++counts[row[x]];
    }
}

std::uint8_t dominant(const mono::monochrome_base<unsigned char>& image, std::uint8_t lo, std::uint8_t hi)
{
    std::vector<std::uint64_t> counts;
    histogram_8u(image, counts);
    if (hi < lo)
        return 255;
    // Also the answer when no pixel lies between lo and hi, so 255 alone does not prove that such
    // a level occurs.
    std::uint8_t level = 255;
    std::uint64_t best = 0;
    // v is an int because an 8-bit counter would wrap at hi = 255 and never end the loop.
    for (int v = lo; v <= hi; ++v)
        if (counts[std::size_t(v)] > best) {
            best = counts[std::size_t(v)];
            level = std::uint8_t(v);
        }
    return level;
}

}  // namespace lumaret
