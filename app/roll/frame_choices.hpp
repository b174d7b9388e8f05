#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/conversion/conversion.hpp"
#include "core/roll/roll_solution.hpp"

namespace app {

// What the user decided for one frame of a roll, over the roll's analysis.
struct roll_frame_choice {
    bool left_out = false;  // not looked at by the analysis; converted with the roll's choices
    std::optional<bool> own_neutral;       // its own grey axis (where it shows one) or the roll's
    std::optional<float> exposure_offset;  // EV from the roll's print exposure
    // What it was converted with when the user locked it: its neutral and exposure stay
    // whatever the roll's next analysis decides.
    std::optional<lumaret::roll_choice> locked;
    bool operator==(const roll_frame_choice&) const = default;
};

// The user's word over the analysis', by file name: a frame's own neutral where it
// shows one, its own exposure offset, or what a locked frame had.
void apply_choices(lumaret::roll_solution& roll, const std::map<std::string, roll_frame_choice>& choices);

}  // namespace app
