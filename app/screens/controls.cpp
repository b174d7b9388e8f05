/*
 * Draws the main page's parameters and the button row under them, anew on each pass of the
 * interface. The row shown depends on the status first and the mode second: running, repeat or
 * idle. A click works by changing the shared state (status, previous, mode, view) and by sending
 * commands to the RAW and CONVERT threads; what they produce is read back from the conversion
 * under state_mutex. Handlers that call reset_state do so before they set the stages or send the
 * start of a run, so the values set here are those that stand.
 */
#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/dialogs/open_folder.hpp"
#include "app/screens/main_screen.hpp"
#include "app/widgets/path_checks.hpp"
#include "app/widgets/widgets.hpp"

namespace app {

namespace {

const ImVec4 PROGRESS_COLOR(0.137f, 0.27f, 0.427f, 1.0f);
constexpr const char* LOCKED_TOOLTIP = "Click \"Repeat\" or \"Start New Conversion\" to modify these parameters.";
constexpr const char* SELECT_FIRST = "Select Input, Film and Output first.";

// Holds the lock for this one read and releases it on return, so the callers send their commands
// without it.
bool input_textures_empty(application_state& state)
{
    const std::lock_guard lock(state.state_mutex);
    return state.conversion.input_textures.empty();
}

// The bar's fraction; a directory run's bar never moves back.
float progress_fraction(application_state& state)
{
    // state_mutex is taken first and progress_mutex inside it. Code that needs both must keep this
    // order, or two threads could wait on each other.
    const std::lock_guard lock(state.state_mutex);
    const conversion_state& conversion = state.conversion;
    float fraction = state.status == stage::COMPLETE ? 1.0f : 0.0f;
    // The counter is used just between the end of input and the end of output. Outside that span
    // the bar is full when the status is COMPLETE and empty otherwise.
    if (!conversion.input_complete || conversion.output_complete)
        return fraction;
    float part = 0.0f;
    {
        const std::lock_guard progress_lock(state.progress.progress_mutex);
        part = state.progress.complete / state.progress.total;
    }
    if (conversion.source == input_source::DIRECTORY) {
        // Finished images plus the share of the current one, over all images: with 10 inputs, 3
        // outputs and a part of 0.5 this is 3.5 / 10 = 0.35. The floor of 1 avoids a division by
        // zero while no input is listed.
        const float done = (part + float(conversion.output_textures.size())) /
                           float(std::max<std::size_t>(conversion.input_textures.size(), 1));
        // The highest value is kept in the state between passes: if the sum drops from 0.35 to
        // 0.30, the bar stays at 0.35.
        state.previous_progress = std::max(done, state.previous_progress);
        return state.previous_progress;
    }
    // For a single file a nearly full counter does not show as finished while the run goes on:
    // 0.98 is shown as it is, 0.995 as 0.
    return part > 0.99f && state.status == stage::IN_PROGRESS ? 0.0f : part;
}

bool results_complete(application_state& state)
{
    const std::lock_guard lock(state.state_mutex);
    const conversion_state& conversion = state.conversion;
    // Either each input has its output, or both ends have reported completion. The test for empty
    // input matters: without it 0 == 0 would end a run that has not yet loaded anything.
    return (!conversion.input_textures.empty() &&
            conversion.output_textures.size() == conversion.input_textures.size()) ||
           (conversion.input_complete && conversion.output_complete);
}

// The row before a first run. Both buttons stay disabled until input_verified accepts the paths
// and film, and both start the RAW thread just when no input texture exists, so images loaded for
// the preview are not asked for again by Process.
void idle_controls(application_state& state, float font_size)
{
    const bool valid = input_verified(state);
    const float spacing = state.conversion.spacing;
    ImGui::SetCursorPos(ImVec2(spacing, ImGui::GetCursorPosY() + font_size));

    ImGui::BeginDisabled(!valid);
    if (sized_button("Preview & Crop", font_size)) {
        // -1 means that no image is selected; the crop screen needs an index from 0 up to show
        // one.
        if (state.conversion.selection_index == -1)
            state.conversion.selection_index = 0;
        if (input_textures_empty(state))
            state.commands.send(thread_identifier::RAW, command::START);
        // The view changes at once, without waiting for the RAW thread. Until a first texture
        // arrives the crop screen draws its "No Image" box.
        state.view = screen::PREVIEW;
    }
    item_tooltip(valid ? "View the RAW file and select image region for conversion. \nRecommended when scanning mask "
                         "or film holder is included in the negative image."
                       : SELECT_FIRST);
    ImGui::SameLine(0.0f, spacing);

    if (sized_button("Process", font_size)) {
        // Read before the reset, so that previous records the stage this run was started from
        // whatever reset_state does to the status.
        const stage status = state.status;
        reset_state(state, false, false);
        state.previous = status;
        state.status = stage::IN_PROGRESS;
        if (input_textures_empty(state))
            state.commands.send(thread_identifier::RAW, command::START);
        state.commands.send(thread_identifier::CONVERT, command::START);
    }
    item_tooltip(valid ? "Start the conversion." : SELECT_FIRST);
    ImGui::EndDisabled();
}

// Repeat: Process sits apart from where Repeat and Start New Conversion were, so that
// a second click on either does not run the conversion again.
void repeat_controls(application_state& state, float font_size)
{
    const bool valid = input_verified(state);
    const float spacing = state.conversion.spacing;
    ImGui::SetCursorPos(ImVec2(spacing, ImGui::GetCursorPosY() + font_size));
    ImGui::BeginDisabled(!valid);
    if (sized_button("Preview & Crop", font_size)) {
        // As in idle_controls a missing selection becomes the first image, but no START goes to
        // the RAW thread from here.
        if (state.conversion.selection_index == -1)
            state.conversion.selection_index = 0;
        state.view = screen::PREVIEW;
    }
    item_tooltip("Crop, exclude frames and pick neutral regions.");
    ImGui::SameLine(0.0f, spacing);
    if (sized_button("Leave Repeat Mode", font_size)) {
        reset_state(state, true, true);
        state.status = stage::NOT_STARTED;
        state.previous = stage::COMPLETE;
    }
    item_tooltip("Click to choose a different RAW file or directory.");
    ImGui::SameLine(0.0f, 4.0f * spacing);
    if (sized_button("Process", font_size)) {
        reset_state(state, false, false);
        state.previous = stage::PREVIEWED;
        state.status = stage::IN_PROGRESS;
        // REPEAT goes to the CONVERT thread alone; the RAW thread gets no command for this run.
        state.commands.send(thread_identifier::CONVERT, command::REPEAT);
    }
    item_tooltip("Write the positive with these parameters.");
    ImGui::EndDisabled();
    ImGui::SameLine(0.0f, spacing);
    // The disabled block has ended, so the roll view and the Before button still respond while the
    // input is not valid.
    roll_view(state, font_size);

    bool live = false;
    std::string choices;
    {
        const std::lock_guard lock(state.state_mutex);
        // Both sets are needed, as the button switches between them. The flag and the text are
        // copied here so that the widgets below are drawn without the lock.
        live = !state.conversion.live_textures.empty() && !state.conversion.before_textures.empty();
        choices = state.conversion.color_choices;
    }
    if (live) {
        ImGui::SameLine(0.0f, spacing);
        sized_button("Before (hold)", font_size);
        // IsItemActive speaks of the last item, so it has to be read straight after the button.
        // The space bar is ignored while a text field has the keyboard, or typing a space would
        // flip the picture.
        const bool held = ImGui::IsItemActive() || (ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space)) &&
                                                   !ImGui::GetIO().WantTextInput);
        item_tooltip("Hold this button, or the space bar, to see the positive as last written;\nlet go for the live "
                     "preview of the parameters as they now stand.");
        // The earlier lock ended with its own block, so the mutex is not taken twice.
        const std::lock_guard lock(state.state_mutex);
        state.conversion.showing_before = held;
    }
    if (!choices.empty()) {
        ImGui::SameLine(0.0f, spacing);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(choices.c_str());
        name_value("color choices", choices);
    }
}

void running_controls(application_state& state, float width, float font_size)
{
    const float fraction = progress_fraction(state);
    std::string text;
    {
        const std::lock_guard lock(state.state_mutex);
        text = state.conversion.progress_text;
    }
    if (!text.empty())
        text = fmt::format("{}  ({:.0f} %)", text, 100.0f * fraction);
    // Zero stands for the style's own indent, not for none. The Unindent at the end must stay
    // paired with it.
    ImGui::Indent(0.0f);
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, PROGRESS_COLOR);
    // Three quarters of the width less an indent on both sides: 1000 wide with an indent of 20
    // gives 710. With a null text ImGui writes the percentage itself.
    ImGui::ProgressBar(fraction, ImVec2(0.75f * width - 2.0f * ImGui::GetStyle().IndentSpacing, 0.0f),
                       text.empty() ? nullptr : text.c_str());
    ImGui::PopStyleColor();
    name_item("progress");
    name_value("progress text", text);
    const float spacing = state.conversion.spacing;

    if (state.status == stage::IN_PROGRESS) {
        if (sized_button("Cancel", font_size)) {
            state.commands.send(thread_identifier::RAW, command::CANCEL);
            state.commands.send(thread_identifier::CONVERT, command::CANCEL);
            reset_state(state, false, false);
            state.status = stage::NOT_STARTED;
            state.previous = stage::IN_PROGRESS;
        } else if (results_complete(state)) {
            state.status = stage::COMPLETE;
        }
    } else {
        if (sized_button("Repeat", font_size)) {
            state.commands.clear();
            reset_state(state, false, false);
            state.status = stage::PREVIEWED;
            state.previous = stage::COMPLETE;
            // Once the status is no longer COMPLETE, this mode makes render_controls choose the
            // repeat row, and PREVIEWED unlocks the parameters.
            state.mode = operation_mode::REPEAT;
        }
        item_tooltip("Run again with different parameters.");
        ImGui::SameLine(0.0f, spacing);
        if (sized_button("Start New Conversion", font_size)) {
            state.commands.clear();
            // Both flags are set here and neither for Repeat; with the mode back at STANDARD the
            // idle row comes next.
            reset_state(state, true, true);
            state.status = stage::NONE;
            state.previous = stage::COMPLETE;
            state.mode = operation_mode::STANDARD;
        }
        item_tooltip("Convert a different file or directory.");
        ImGui::SameLine(0.0f, spacing);
        const std::string& output = state.conversion.output_path;
        // A directory run's output path is the folder itself; for one file it is the file's
        // parent, so "/scans/out/a.tif" gives "/scans/out".
        const std::string folder = state.conversion.source == input_source::DIRECTORY
                                       ? output
                                       : std::filesystem::path(single_output_file(state.conversion)).parent_path().string();
        // The && keeps open_folder from being called until the button is clicked; the body runs
        // just when that call reports failure.
        if (sized_button("Open Output Folder", font_size) && !open_folder(folder)) {
            spdlog::warn("Unable to show \"{}\": xdg-open is not installed or did not start", folder);
            ImGui::OpenPopup("No file manager");
        }
        item_tooltip("Show the positives' folder in the desktop's file manager (xdg-open).");
        // Asked on each pass, since a popup lives by being drawn again. The name must match the
        // one given to OpenPopup, and EndPopup belongs inside the if.
        if (ImGui::BeginPopupModal("No file manager", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            const std::string text = fmt::format(
                "The folder cannot be shown: xdg-open, which starts the desktop's file manager, is not installed or "
                "did not start.\nInstall it (sudo apt install xdg-utils), or open \"{}\" yourself.",
                folder);
            ImGui::PushTextWrapPos(wrap_width());
            ImGui::TextUnformatted(text.c_str());
            ImGui::PopTextWrapPos();
            name_value("no file manager", "shown");
            if (named_button("Close##no file manager"))
                ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        ImGui::SameLine(0.0f, spacing);
        roll_view(state, font_size);
        // What neutral balance and automatic exposure chose (for a roll: each frame's
        // on its positive), and what the sensor clipped.
        std::string choices, warnings, summary;
        {
            const std::lock_guard lock(state.state_mutex);
            const std::vector<std::string>& frames = state.conversion.frame_choices;
            choices = state.conversion.color_choices;
            // With two or more frames one line cannot hold each frame's values, so the visible
            // text points to the tooltips.
            if (frames.size() > 1) {
                choices = "Each positive's tooltip gives its frame's neutral balance and exposure.";
                name_value("frame choices", fmt::format("{}", fmt::join(frames, " | ")));
            }
            warnings = state.conversion.warnings;
            summary = state.conversion.summary;
        }
        // Beside the buttons, where it is seen without scrolling: the roll's summary first.
        const std::string beside = summary.empty() ? choices : summary + (choices.empty() ? "" : ". " + choices);
        if (!beside.empty()) {
            ImGui::SameLine(0.0f, spacing);
            ImGui::AlignTextToFramePadding();
            // Passed through "%s" so that a percent sign in the text is not read as a format.
            ImGui::TextWrapped("%s", beside.c_str());
        }
        if (!choices.empty())
            name_value("color choices", choices);
        if (!summary.empty())
            name_value("summary", summary);
        if (!warnings.empty()) {
            colored_text(WARNING_TEXT_COLOR, warnings);
            name_value("warnings", warnings);
        }
    }
    ImGui::Unindent(0.0f);
}

}  // namespace

void parameters_panel(application_state& state, float width, float height)
{
    // Editing is shut off during a run and after it, until Repeat or Start New Conversion moves
    // the status on.
    const bool locked = state.status == stage::IN_PROGRESS || state.status == stage::COMPLETE;
    ImGui::BeginDisabled(locked);
    ImGui::BeginChild("Paths", ImVec2(width, height), true);
    paths(state, 0.85f * width);
    ImGui::EndChild();
    // After EndChild the whole child counts as the last item, so the tooltip covers the panel and
    // not one field in it.
    if (locked)
        item_tooltip(LOCKED_TOOLTIP);
    ImGui::SameLine();
    ImGui::BeginChild("Processing", ImVec2(0.0f, height), true, ImGuiWindowFlags_HorizontalScrollbar);
    processing_parameters(state);
    ImGui::EndChild();
    if (locked)
        item_tooltip(LOCKED_TOOLTIP);
    // Has to end before the buttons are drawn, or Cancel and Repeat could not be clicked while the
    // parameters are locked.
    ImGui::EndDisabled();

    spacings(2);
    render_controls(state, width, ImGui::GetFontSize());
}

void render_controls(application_state& state, float width, float font_size)
{
    // The status is tested before the mode, so a repeated run shows its progress bar and Cancel
    // like a first one.
    if (state.status == stage::IN_PROGRESS || state.status == stage::COMPLETE)
        running_controls(state, width, font_size);
    else if (state.mode == operation_mode::REPEAT)
        repeat_controls(state, font_size);
    else
        idle_controls(state, font_size);
}

}  // namespace app
