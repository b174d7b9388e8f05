#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/conversion/conversion.hpp"
#include "core/conversion/neutral_balance.hpp"
#include "core/image/density.hpp"

namespace lumaret {

// What the analysis of a roll found on one of its frames, and what it decided for it.
struct frame_solution {
    std::string file;             // the file's name within the roll
    neutral_estimate own;         // the frame's own grey axis
    float highlights = 0.0f;      // EV the frame's own highlights ask for, through the roll's neutral
    float exposure_offset = 0.0f; // EV added to the roll's print exposure
    bool flagged = false;         // its own neutral disagrees with the roll's: another light or film
    bool own_neutral = false;     // converted with its own neutral (flagged, and sure of it)
};

// A roll solved once: what is the film's (base, neutral, print exposure) for every
// frame, and what is each frame's (its exposure offset, its own neutral when it is
// flagged). Written beside the positives and read back to convert the roll again.
struct roll_solution {
    std::string roll;                // the roll's name: its folder's
    density_triple base{};           // camera densities of the film base
    bool neutral = false;            // the roll has a neutral of its own
    density_triple gains{1.0f, 1.0f, 1.0f};
    float neutral_confidence = 0.0f; // the pooled frames' mean
    int neutral_frames = 0;          // frames whose grey axis made the roll's neutral
    std::optional<float> print_exposure;  // EV, the scene model's; none when the user set one
    // The picture's width and height as shares of the frame's (sensor orientation):
    // the median of the frames whose picture was found surely, frames shot in one
    // holder sharing it; none when fewer than two were.
    std::optional<std::array<float, 2>> picture_size;
    std::vector<frame_solution> frames;

    // The frame of that file name, or null when the analysis did not see it.
    const frame_solution* frame(const std::string& file) const;
};

// What the solution decides for the frame of that file (a path or a name): the
// roll's neutral, or the frame's own where it is flagged and sure; the roll's print
// exposure and the frame's offset (none for a frame the analysis did not see).
roll_choice choice_for(const roll_solution& solution, const std::string& file);

// The solution as JSON text, every number as it was solved (floats round-trip).
std::string roll_solution_text(const roll_solution& solution);

// Reads a solution written by roll_solution_text; throws std::runtime_error naming
// the file and what in it is missing or wrong.
roll_solution read_roll_solution(const std::filesystem::path& file);

// Writes the solution to `file` through a temporary, so that no half file is left.
void write_roll_solution(const roll_solution& solution, const std::filesystem::path& file);

}  // namespace lumaret
