/*
 * Draws the panel for the source, film stock and destination. Each path row edits a copy of the
 * stored path and returns it, whether it was typed or came from a dialog, and `paths` compares it
 * with the stored one and publishes a difference under state_mutex. The dialogs run alongside the
 * frames: a button creates one, later frames poll it, and its answer is taken over once. A new
 * source or input also resets the state, while a new film or output path does not. The input row
 * comes before the output row, which derives its file name from the input.
 */
#include <filesystem>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <spdlog/spdlog.h>

#include "app/screens/main_screen.hpp"
#include "app/state/state_edits.hpp"
#include "app/widgets/path_checks.hpp"
#include "app/widgets/shared_widgets.hpp"
#include "app/widgets/widgets.hpp"

namespace app {

namespace {

constexpr ImU32 EXISTING_FILE_COLOR = IM_COL32(255, 165, 0, 200);

// A folder dialog's answer without its trailing "/" and newline characters.
std::string trimmed_folder(std::string folder)
{
    // Strips in whatever order the characters come: "/scans/roll1/\n" becomes "/scans/roll1". A
    // cancelled dialog gives an empty string, which the callers take as no choice.
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\n' || folder.back() == '\r'))
        folder.pop_back();
    return folder;
}

bool path_input(const char* id, std::string& path, float width, ImU32 text_color, bool colored)
{
    // Edits `path` in place. The callers here ignore the result and compare the whole string
    // later, which also catches a dialog's answer.
    const bool changed = text_input(id, path, width, colored, text_color);
    name_item(id);
    return changed;
}

bool dialog_pending(const conversion_state& conversion)
{
    // A dialog pointer is set from the click on Select until its answer is read. Both Select
    // buttons are disabled meanwhile, so one dialog is open at a time.
    return conversion.input_file_dialog || conversion.input_folder_dialog || conversion.output_folder_dialog;
}

// The input field, its "Select" button and its dialogs; returns the new input path.
std::string input_path_row(application_state& state, float width)
{
    conversion_state& conversion = state.conversion;
    const bool directory = conversion.source == input_source::DIRECTORY;
    std::string input = conversion.input_path;
    // Checks the stored path, not the copy being edited, so the colour follows an edit one frame
    // later.
    const bool valid = input_valid(conversion);
    // Repeat mode locks a valid path, and the copy is set back to the stored one so that no change
    // can be returned. An invalid path can still be typed over in that mode, though Select stays
    // disabled.
    if (valid && state.mode == operation_mode::REPEAT) {
        ImGui::BeginDisabled();
        path_input("##input", input, width, 0, false);
        ImGui::EndDisabled();
        input = conversion.input_path;
        item_tooltip("Leave the Repeat mode if you wish to process a different file.");
    } else if (valid) {
        path_input("##input", input, width, 0, false);
    } else {
        path_input("##input", input, width, INVALID_TEXT_COLOR, true);
        item_tooltip(std::string("Wrong path. Click Select to choose an existing") +
                     (directory ? " directory containing RAW files." : " RAW file."));
        // Set again in each frame for as long as the path is invalid.
        state.status = stage::NONE;
    }

    ImGui::SameLine();
    ImGui::BeginDisabled(dialog_pending(conversion) || state.mode == operation_mode::REPEAT);
    if (select_button("Select##input")) {
        const std::string start = get_start_directory(conversion.input_path);
        if (directory)
            conversion.input_folder_dialog =
                std::make_unique<pfd::select_folder>("Select a folder containing input RAW files", start,
                                                     pfd::opt::force_overwrite);
        else
            conversion.input_file_dialog = std::make_unique<pfd::open_file>(
                "Select input RAW file", start, std::vector<std::string>{"RAW files", "*"}, pfd::opt::force_overwrite);
    }
    ImGui::EndDisabled();

    // Waits at most a millisecond, so an open dialog does not hold up the frame. The check must
    // come first because result() blocks until the user has answered.
    if (conversion.input_file_dialog && conversion.input_file_dialog->ready(1)) {
        const std::vector<std::string> files = conversion.input_file_dialog->result();
        spdlog::info("Select Input - open_file results: \"{}\"", fmt::join(files, "\", \""));
        // A cancelled dialog returns no files and leaves the path as it was. The dialog is
        // released either way, which enables the Select buttons again.
        if (!files.empty())
            input = files.front();
        conversion.input_file_dialog.reset();
    }
    if (conversion.input_folder_dialog && conversion.input_folder_dialog->ready(1)) {
        const std::string folder = trimmed_folder(conversion.input_folder_dialog->result());
        spdlog::info("Select Input - select_folder results: \"{}\"", folder);
        if (!folder.empty())
            input = folder;
        conversion.input_folder_dialog.reset();
    }
    return input;
}

// The output field, its "Select" button and its dialog; returns the new output path.
std::string output_path_row(conversion_state& conversion, float width)
{
    const bool directory = conversion.source == input_source::DIRECTORY;
    std::string output = conversion.output_path;
    // A problem outranks the overwrite warning. That warning is for a single file only; in
    // directory mode existing files are not pointed out here.
    if (const std::string problem = output_problem(conversion); !problem.empty()) {
        path_input("##output", output, width, INVALID_TEXT_COLOR, true);
        item_tooltip(problem);
        name_value("output problem", problem);
    } else if (!directory && file_exists(single_output_file(conversion))) {
        path_input("##output", output, width, EXISTING_FILE_COLOR, true);
        item_tooltip("File with this name exists and will be overwritten.");
    } else {
        path_input("##output", output, width, 0, false);
    }

    ImGui::SameLine();
    // Unlike the input's button, this one stays usable in Repeat mode, so a repeated run can be
    // written elsewhere.
    ImGui::BeginDisabled(dialog_pending(conversion));
    if (select_button("Select##output"))
        conversion.output_folder_dialog = std::make_unique<pfd::select_folder>(
            "Select output folder", get_start_directory(conversion.output_path), pfd::opt::force_overwrite);
    ImGui::EndDisabled();

    if (conversion.output_folder_dialog && conversion.output_folder_dialog->ready(1)) {
        const std::string folder = trimmed_folder(conversion.output_folder_dialog->result());
        spdlog::info("Select Output - select_folder results: \"{}\"", folder);
        if (!folder.empty()) {
            // A single file needs a full name, built from the folder and the input's stem: "/out"
            // and "/in/IMG_01.CR2" give "/out/IMG_01.tiff". For a directory the folder itself is
            // the output path.
            if (directory)
                output = folder;
            else
                output = (std::filesystem::path(folder) /
                          (std::filesystem::path(conversion.input_path).stem().string() + ".tiff"))
                             .string();
        }
        conversion.output_folder_dialog.reset();
    }
    return output;
}

}  // namespace

void paths(application_state& state, float width)
{
    conversion_state& conversion = state.conversion;
    separator_text("Source and destination");
    spacings(2);

    // ImGui's radio buttons write to an int, so the choice is made on a copy and published below.
    int source = int(conversion.source);
    bool source_clicked = ImGui::RadioButton("Process single RAW file", &source, int(input_source::FILE));
    name_item("Process single RAW file");
    item_tooltip("Select and process one file at a time.");
    ImGui::SameLine();
    // `|=` rather than `||`, which would skip drawing this button in the frame in which the first
    // is clicked.
    source_clicked |= ImGui::RadioButton("Process all files in a directory", &source, int(input_source::DIRECTORY));
    name_item("Process all files in a directory");
    item_tooltip("Batch process all RAW files in a directory using the same settings.");
    spacings(2);
    // A click on the source already chosen counts as well, and resets the state again.
    if (source_clicked) {
        publish(state.state_mutex, conversion.source, input_source(source));
        reset_state(state, true, true);
    }
    const bool directory = conversion.source == input_source::DIRECTORY;
    ImGui::TextUnformatted(directory ? "Input directory" : "Input RAW file");
    spacings(2);

    const std::string input = input_path_row(state, width);
    // Reset only on a real difference, since this runs every frame and would otherwise keep
    // discarding the state.
    if (input != conversion.input_path) {
        publish(state.state_mutex, conversion.input_path, input);
        reset_state(state, true, true);
    }

    spacings(2);
    ImGui::TextUnformatted("Film stock");
    const int film = select_film(state.film, state.films, 0.0f);
    if (film != state.film)
        publish(state.state_mutex, state.film, film);
    spacings(2);

    ImGui::TextUnformatted(directory ? "Output directory" : "Output TIFF file");
    const std::string output = output_path_row(conversion, width);
    if (output != conversion.output_path)
        publish(state.state_mutex, conversion.output_path, output);
}

}  // namespace app
