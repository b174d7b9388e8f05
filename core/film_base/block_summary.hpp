#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/raw/camera_frame.hpp"

namespace lumaret {

// What a block of a few pixels of a frame holds, from a sample of its pixels.
struct block_statistics {
    std::array<float, 3> mean{};  // mean camera value of each channel
    float spread = 0.0f;          // the largest relative standard deviation of the three channels
    std::uint8_t clipped = 0;     // bit c: a sample of channel c reached its clip level
};

// A frame in blocks, enough to tell flat areas from texture and to see where the
// sensor clipped, at a small part of the cost of reading every pixel.
struct block_summary {
    int columns = 0;
    int rows = 0;
    int block = 1;  // side of a block in frame pixels
    std::vector<block_statistics> blocks;  // row by row

    const block_statistics& at(int column, int row) const { return blocks[std::size_t(row * columns + column)]; }
};

inline constexpr std::uint8_t ALL_CHANNELS_CLIPPED = 7;

// Camera values below this in a channel: the holder, or film denser than any picture.
inline constexpr float DARK = 100.0f;

// The frame's pixels in square blocks, about `longest` blocks along its longer side.
block_summary summarise_blocks(const camera_frame& frame, int longest = 256);

}  // namespace lumaret
