/*
 * Lays the user's choices over an analysed roll in place, matching by file name; frames without a
 * choice keep what the analysis gave them.
 */
#include "app/roll/frame_choices.hpp"

namespace app {

void apply_choices(lumaret::roll_solution& roll, const std::map<std::string, roll_frame_choice>& choices)
{
    for (lumaret::frame_solution& frame : roll.frames) {
        const auto found = choices.find(frame.file);
        if (found == choices.end())
            continue;
        const roll_frame_choice& choice = found->second;
        if (choice.locked) {
            // Its neutral as its own, and its exposure as an offset from the new print exposure.
            if (choice.locked->gains) {
                frame.own.found = true;
                frame.own.gains = *choice.locked->gains;
                frame.own.confidence = choice.locked->confidence;
            }
            // A frame locked without gains stays on the roll's neutral, even if the analysis found
            // one of its own.
            frame.own_neutral = choice.locked->gains.has_value();
            // Locked at 1.5 with a new print exposure of 1.2, the offset becomes 0.3, so the sum
            // stays 1.5.
            if (choice.locked->exposure && roll.print_exposure)
                frame.exposure_offset = *choice.locked->exposure - *roll.print_exposure;
            // A lock outranks the two choices below.
            continue;
        }
        if (choice.own_neutral)
            frame.own_neutral = *choice.own_neutral && frame.own.found;
        if (choice.exposure_offset)
            frame.exposure_offset = *choice.exposure_offset;
    }
}

}  // namespace app
