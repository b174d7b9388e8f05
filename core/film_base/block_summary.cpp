/*
 * Reduces a frame to a coarse grid of block statistics, from which the film base search works
 * instead of from pixels. Each block is sampled sparsely, its integer sums are gathered per
 * channel, and these then become means, one spread and clip bits.
 */
#include "core/film_base/block_summary.hpp"

#include <algorithm>
#include <cmath>

#include "core/film_base/sensor_clipping.hpp"

namespace lumaret {

block_summary summarise_blocks(const camera_frame& frame, int longest)
{
    const auto& pixels = frame.pixels;
    block_summary summary;
    // Rounded up, so the longer side never gives more than `longest` blocks: 6000 pixels at 256
    // give a side of 24 and 250 columns.
    summary.block = std::max(2, (std::max(pixels.width, pixels.height) + longest - 1) / longest);
    // Whole blocks only: pixels left over at the right and bottom edges are not read.
    summary.columns = pixels.width / summary.block;
    summary.rows = pixels.height / summary.block;
    summary.blocks.resize(std::size_t(summary.columns) * std::size_t(summary.rows));
    // Sixteen samples tell a block's mean and texture well enough: two rows of
    // eight, so that a quarter of the frame's rows is read at most.
    const int row_stride = std::max(1, summary.block / 2);
    // A side of 24 gives steps of 12 and 3, hence two rows of eight.
    const int column_stride = std::max(1, summary.block / 8);
    unsigned clip_at[3];
    for (int c = 0; c < 3; ++c)
        clip_at[c] = unsigned(std::ceil(CLIP_MARGIN * frame.clip_level[std::size_t(c)]));

    for (int row = 0; row < summary.rows; ++row)
        for (int column = 0; column < summary.columns; ++column) {
            // A single square can nearly fill 32 bits, so the sums need 64.
            std::uint64_t sums[3]{}, squares[3]{};
            unsigned count = 0;
            std::uint8_t clipped = 0;
            for (int y = row * summary.block; y < (row + 1) * summary.block; y += row_stride) {
                const unsigned short* pixel = pixels.row(y) + 3 * column * summary.block;
                for (int x = 0; x < summary.block; x += column_stride, pixel += 3 * column_stride) {
                    for (int c = 0; c < 3; ++c) {
                        const unsigned value = pixel[c];
                        sums[c] += value;
                        squares[c] += std::uint64_t(value) * value;
                        // One sample at the limit is enough to set the channel's bit.
                        clipped |= std::uint8_t((value >= clip_at[c]) << c);
                    }
                    ++count;
                }
            }
            block_statistics& statistics = summary.blocks[std::size_t(row * summary.columns + column)];
            statistics.clipped = clipped;
            for (int c = 0; c < 3; ++c) {
                const double mean = double(sums[c]) / count;
                // Rounding can take the difference just below zero, which the square root must not
                // see.
                const double variance = std::max(double(squares[c]) / count - mean * mean, 0.0);
                statistics.mean[std::size_t(c)] = float(mean);
                // The worst channel counts, and an all-zero channel gives 1, far from flat.
                statistics.spread =
                    std::max(statistics.spread, float(mean > 0.0 ? std::sqrt(variance) / mean : 1.0));
            }
        }
    return summary;
}

}  // namespace lumaret
