#pragma once

#include <string>
#include <vector>

#include "core/film_base/base_search.hpp"
#include "core/settings/conversion_options.hpp"

namespace lumaret {

// What one frame of a roll shows of the film base.
struct frame_base {
    std::string file;
    base_estimate estimate;
};

// The film base of a roll, found on its frames: that of the median frame, whose
// estimate lies nearest the others'.
struct roll_base {
    bool found = false;
    density_triple density{};
    std::vector<frame_base> frames;  // the frames looked at
};

// Looks for the film base on up to `sample` frames spread evenly over the roll, and
// on the others only when none of those shows any; `threads` frames at a time,
// decoded at half size (scans' samples read with `encoding`). Files that cannot be
// decoded are passed over (their conversion says why).
roll_base find_roll_base(const std::vector<std::string>& files, int threads,
                         input_encoding encoding = input_encoding::automatic, std::size_t sample = 8);

// The roll's base from its frames' estimates: the median frame's.
roll_base roll_base_of(std::vector<frame_base> frames);

// Whether a frame's own base differs from the roll's by more than 0.05 in a channel.
bool differs_from_roll(const density_triple& frame, const density_triple& roll);

}  // namespace lumaret
