/*
 * Shows what the analysis of a roll decided for each frame and lets the user overrule it for the
 * next run. roll_view copies the solution, the choices and the report under state_mutex, draws the
 * popup from the copies without holding the lock, and stores the choices again only when they
 * changed. frame_row edits the choice of one frame in place, where an empty optional leaves the
 * decision to the analysis.
 */
#include <algorithm>
#include <map>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/screens/main_screen.hpp"
#include "app/state/application_state.hpp"
#include "app/widgets/widgets.hpp"
#include "core/settings/parameter_limits.hpp"

namespace app {

namespace {

// A frame's row: its name (flagged in the warning colour), its exposure offset, its
// neutral, whether the analysis looks at it and whether it keeps what it had.
void frame_row(const lumaret::roll_solution& roll, const lumaret::frame_solution& frame, roll_frame_choice& choice)
{
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    if (frame.flagged) {
        colored_text(WARNING_TEXT_COLOR, frame.file + " (flagged)");
        item_tooltip("Its own grey axis differs from the roll's: another light, or another film?");
    } else {
        ImGui::TextUnformatted(frame.file.c_str());
    }

    ImGui::TableNextColumn();
    // Greys out the exposure, neutral and left-out boxes of a locked frame. The lock's own box
    // comes after the matching EndDisabled, so it can still be unticked.
    ImGui::BeginDisabled(choice.locked.has_value());
    bool own_exposure = choice.exposure_offset.has_value();
    // Ticking starts from the analysis' offset, so the number shown does not jump; unticking
    // empties the optional and hands the frame back to the analysis.
    if (ImGui::Checkbox("##own exposure", &own_exposure))
        choice.exposure_offset = own_exposure ? std::optional<float>(frame.exposure_offset) : std::nullopt;
    name_item("own exposure " + frame.file);
    item_tooltip("Tick to give the frame an exposure offset of its own; unticked it takes the analysis'.");
    ImGui::SameLine();
    float offset = choice.exposure_offset.value_or(frame.exposure_offset);
    ImGui::BeginDisabled(!own_exposure);
    ImGui::SetNextItemWidth(7.0f * ImGui::GetFontSize());
    // Stored only for a frame with an offset of its own, and clamped, since a typed number can go
    // beyond the limits.
    if (ImGui::InputFloat("##offset", &offset, 0.1f, 0.5f, "%+.2f EV") && own_exposure)
        choice.exposure_offset = std::clamp(offset, lumaret::EXPOSURE_LOWEST, lumaret::EXPOSURE_HIGHEST);
    name_item("exposure offset " + frame.file);
    ImGui::EndDisabled();

    ImGui::TableNextColumn();
    // An explicit true or false outweighs the analysis; without one the box shows what the
    // analysis decided.
    bool own_neutral = choice.own_neutral.value_or(frame.own_neutral);
    ImGui::BeginDisabled(!frame.own.found);
    if (ImGui::Checkbox("Own##neutral", &own_neutral))
        choice.own_neutral = own_neutral;
    name_item("own neutral " + frame.file);
    ImGui::EndDisabled();
    item_tooltip(frame.own.found
                     ? fmt::format("Its own grey axis: red {:.3f}, blue {:.3f}, confidence {:.2f}. Unticked it takes "
                                   "the roll's neutral.",
                                   frame.own.gains[0], frame.own.gains[2], frame.own.confidence)
                     : std::string("The analysis did not estimate its neutral (a neutral picked, none asked for, or a "
                                   "calibrated set)."));

    ImGui::TableNextColumn();
    ImGui::Checkbox("##left out", &choice.left_out);
    name_item("left out " + frame.file);
    item_tooltip("Leave the frame out of the analysis (a frame of another film or light): it is still converted, "
                 "with the roll's choices.");
    ImGui::EndDisabled();

    ImGui::TableNextColumn();
    bool locked = choice.locked.has_value();
    // The lock holds what choice_for draws from the solved roll, so an offset edited in this row
    // but not yet processed is not part of it.
    if (ImGui::Checkbox("##locked", &locked))
        choice.locked = locked ? std::optional(lumaret::choice_for(roll, frame.file)) : std::nullopt;
    name_item("locked " + frame.file);
    item_tooltip(choice.locked ? "Locked: the frame keeps the neutral and exposure it had when you locked it, "
                                 "whatever the roll's next analysis decides."
                               : "Lock the frame's neutral and exposure as they are now.");
}

}  // namespace

void roll_view(application_state& state, float font_size)
{
    lumaret::roll_solution roll;
    std::map<std::string, roll_frame_choice> choices;
    std::string report;
    {
        // Held for the copies only, so the workers need not wait while the popup is drawn.
        const std::lock_guard lock(state.state_mutex);
        if (state.conversion.source != input_source::DIRECTORY || state.conversion.roll_solved.frames.empty())
            return;
        roll = state.conversion.roll_solved;
        choices = state.conversion.roll_choices;
        report = state.conversion.roll_report;
    }
    if (sized_button("Roll", font_size))
        ImGui::OpenPopup("Roll");
    item_tooltip("What the roll's analysis decided, frame by frame, and what you decide over it for the next run.");
    // With the popup closed the frame's work ends here; EndPopup may be called only when this
    // returned true.
    if (!ImGui::BeginPopupModal("Roll", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // Copied before the table is drawn, because the table's lookups add entries to the choices.
    const std::map<std::string, roll_frame_choice> before = choices;
    ImGui::PushTextWrapPos(wrap_width());
    ImGui::TextUnformatted(report.c_str());
    name_value("roll", report);
    ImGui::TextUnformatted("Changes apply when the roll is processed again (Repeat, then Process).");
    ImGui::PopTextWrapPos();
    constexpr ImGuiTableFlags FLAGS = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit;
    const std::vector<lumaret::frame_solution>& frames = roll.frames;
    if (ImGui::BeginTable("roll frames", 5, FLAGS)) {
        ImGui::TableSetupColumn("Frame");
        ImGui::TableSetupColumn("Exposure offset");
        ImGui::TableSetupColumn("Neutral");
        ImGui::TableSetupColumn("Left out");
        ImGui::TableSetupColumn("Locked");
        ImGui::TableHeadersRow();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // The rows share labels such as "##offset"; the index on the ID stack keeps their
            // widgets apart.
            ImGui::PushID(int(i));
            // The lookup adds a default choice for a frame that has none, which gives the row
            // something to edit.
            frame_row(roll, frames[i], choices[frames[i].file]);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // One entry per frame, such as "a.tif +0.30 flagged" or "b.tif -0.10 own neutral".
    std::vector<std::string> shown;
    for (const lumaret::frame_solution& frame : frames)
        shown.push_back(fmt::format("{} {:+.2f}{}{}", frame.file, frame.exposure_offset,
                                    frame.flagged ? " flagged" : "", frame.own_neutral ? " own neutral" : ""));
    name_value("roll frames", fmt::format("{}", fmt::join(shown, " | ")));
    // Closing does not cut the frame short: edits made in it are still stored below.
    if (named_button("Close##roll"))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();

    // Drops the entries that decide nothing, among them those the table added. Otherwise merely
    // opening the popup would count as a change.
    std::erase_if(choices, [](const auto& entry) { return entry.second == roll_frame_choice{}; });
    if (choices == before)
        return;
    const std::lock_guard lock(state.state_mutex);
    state.conversion.roll_choices = choices;
}

}  // namespace app
