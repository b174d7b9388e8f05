/*
 * Draws the calibration screen once per frame and hands the slow work to a worker thread. Choosing
 * files, a reference kind or a film queues a task and sends START; the worker's results and
 * thumbnails come back through queues that are emptied at the top of each frame. The film base has
 * to be measured before the target section appears, because its measured values go into the target
 * task. One file dialog serves three inputs, so the kind stored when it opens decides where the
 * chosen path goes. A finished save or a cancel resets the calibration and returns to the convert
 * screen.
 */
#include "app/screens/calibration_screen.hpp"

#include <algorithm>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <spdlog/spdlog.h>

#include "app/widgets/path_checks.hpp"
#include "app/widgets/shared_widgets.hpp"
#include "app/widgets/widgets.hpp"
#include "app/workers/calibration_worker.hpp"
#include "common/paths.hpp"
#include "core/calibration/chart_reference.hpp"
#include "core/calibration/target_calibration.hpp"

namespace app {

namespace {

// Used for log text; a kind outside the three constants, such as one not set yet, reads as NONE.
const char* kind_name(int kind)
{
    switch (kind) {
    case FILM_BASE_RAW:
        return "FILM_BASE_RAW";
    case CALIBRATION_TARGET_RAW:
        return "CALIBRATION_TARGET_RAW";
    case CALIBRATION_TARGET_CSV:
        return "CALIBRATION_TARGET_CSV";
    default:
        return "NONE";
    }
}

void queue_task(application_state& state, calibration_task& task)
{
    // The task goes into the queue before the command is sent, so it is already there when the
    // worker acts on START. The task is taken by non-const reference and handed over, so callers
    // must not use it afterwards.
    state.calibration.tasks.move_back(task);
    state.commands.send(thread_identifier::CALIBRATE, command::START);
}

// Reads the file name from the film base record and leaves old results alone, so callers run
// clear_results first.
void start_film_base(application_state& state)
{
    calibration_state& calibration = state.calibration;
    calibration.status = stage::IN_PROGRESS;
    calibration_task task;
    task.filename = calibration.film_base.filename;
    task.task = task_type::FILM_BASE;
    task.indentifier = FILM_BASE_IDENTIFIER;
    queue_task(state, task);
}

void start_color_checker(application_state& state)
{
    calibration_state& calibration = state.calibration;
    color_checker_data& target = calibration.color_checkers;
    // The file names, reference type and film index are read from the same record just below, so a
    // reset with false has to leave the inputs in place.
    reset_color_checker(target, false);
    calibration.status = stage::IN_PROGRESS;
    calibration_task task;
    task.filename = target.filename;
    task.reference_filename = target.reference_filename;
    task.reference_type = target.reference_type;
    task.film_index = target.film_index;
    // film_index is used unchecked here, so callers must test it with film_chosen first. A film
    // with no entry in film_files leaves curves_filename at its default.
    const auto curves = state.film_files.find(state.films[std::size_t(target.film_index)]);
    if (curves != state.film_files.end())
        task.curves_filename = curves->second;
    task.task = task_type::COLOR_CHECKER;
    task.indentifier = COLOR_CHECKER_IDENTIFIER;
    const std::vector<double>& base = calibration.film_base.measured;
    // Copies at most three measured values: with two measured, two are copied and the third keeps
    // the task's default. The cap stops a longer vector from writing past three elements.
    std::copy_n(base.begin(), std::min<std::size_t>(base.size(), 3), task.film_base.begin());
    queue_task(state, task);
}

// The index is signed so that a negative one can mean no choice. With 4 films, 0 to 3 pass while
// -1 and 4 fail.
bool film_chosen(const application_state& state, int index)
{
    return index >= 0 && index < int(state.films.size());
}

// Every input changes what follows it: a new film base clears both results.
void clear_results(calibration_state& calibration)
{
    reset_color_checker(calibration.film_base, false);
    reset_color_checker(calibration.color_checkers, true);
}

// Looks at state.status, which save_set raises, and not at calibration.status, which the measuring
// tasks raise. An open dialog locks the inputs too, since they share a single dialog slot.
bool inputs_locked(const application_state& state)
{
    return static_cast<bool>(state.calibration.file_selection.dialog) || state.status == stage::IN_PROGRESS;
}

// An entry's position is the integer value of its reference_kind, in both directions. Reordering
// the labels or the enum alone would select the wrong kind.
const std::vector<std::string> REFERENCE_KINDS{
    "Status M densities (CSV file)", "Chart colours, L*a*b* D50 (CSV file)",
    "ColorChecker Classic 24, after Nov. 2014 (built in)", "ColorChecker Classic 24, before Nov. 2014 (built in)"};

// The kind of the target's reference; true when it changed. A built-in chart's file
// is found at once; a file of another kind must be chosen again.
bool select_reference_kind(application_state& state, bool locked, float width)
{
    color_checker_data& target = state.calibration.color_checkers;
    const int current = int(target.reference_type);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Reference: ");
    ImGui::SameLine();
    ImGui::BeginDisabled(locked);
    ImGui::SetNextItemWidth(width);
    name_value("reference kind", REFERENCE_KINDS[std::size_t(current)]);
    const bool open = ImGui::BeginCombo("##reference kind", REFERENCE_KINDS[std::size_t(current)].c_str());
    name_item("reference kind");
    item_tooltip("What the target's reference is: the Status M densities of its patches measured with a "
                 "densitometer,\nor the colours of a chart photographed on this film, from its maker's file or "
                 "built in.");
    // Stays equal to current while the list is closed, so such a frame ends in the early return
    // below. EndCombo may be called only when BeginCombo returned true.
    int chosen = current;
    if (open) {
        chosen = combo_entries(current, REFERENCE_KINDS, "reference:");
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    if (chosen == current)
        return false;
    target.reference_type = reference_kind(chosen);
    reset_color_checker(target, false);
    // The old path belongs to the previous kind; keeping it could have a densities file read as
    // chart colours, or the reverse.
    target.reference_filename.clear();
    if (chosen == int(reference_kind::COLORCHECKER) || chosen == int(reference_kind::COLORCHECKER_BEFORE_2014)) {
        // Turns the kind into an index into the built-in charts. By the label order above
        // COLORCHECKER is 2 and the older chart 3, so choosing the older one gives 3 - 2 = 1. The
        // two enum values must stay adjacent and in the order of that table.
        const char* name = lumaret::BUILT_IN_CHARTS[chosen - int(reference_kind::COLORCHECKER)].name;
        try {
            // The folder of the front configuration layer is listed ahead of the common data
            // folder. There must be at least one layer, as front() on an empty container is
            // undefined.
            target.reference_filename =
                lumaret::built_in_chart_file(
                    name, {std::filesystem::path(state.configuration_layers.front().file).parent_path(),
                           common::DATA_PATH})
                    .string();
        } catch (const lumaret::calibration_input_error& missing) {
            // Set after the reset above, so the reset cannot wipe it. The path stays cleared and
            // the function still returns true, because the kind did change.
            target.error_message = missing.what();
        }
    }
    spdlog::info("Calibration target reference changed to {}: \"{}\"", to_string(target.reference_type),
                 target.reference_filename);
    return true;
}

}  // namespace

bool color_checker_input_valid(const color_checker_data& data)
{
    return file_exists(data.filename) && file_exists(data.reference_filename);
}

// Handles logging, resets and the dialog kind only; starting the task is left to
// render_color_checker, which sees all inputs together. An UNCHANGED status touches nothing, so
// the second call in a frame does not overwrite the kind set by the first.
void update(const filename_status& status, calibration_state& calibration, bool is_raw)
{
    switch (status) {
    case filename_status::DIALOG:
        calibration.file_selection.kind = is_raw ? CALIBRATION_TARGET_RAW : CALIBRATION_TARGET_CSV;
        spdlog::info("Color checker created dialog {}", kind_name(calibration.file_selection.kind));
        break;
    case filename_status::INVALID:
        reset_color_checker(calibration.color_checkers, false);
        break;
    case filename_status::VALID:
        spdlog::info("Calibration target input changed. RAW filename: \"{}\"; CSV filename:  \"{}\"",
                     calibration.color_checkers.filename, calibration.color_checkers.reference_filename);
        break;
    case filename_status::UNCHANGED:
        break;
    }
}

bool render_name(application_state& state, float width)
{
    calibration_state& calibration = state.calibration;
    // Has no matching Unindent here: it stays in force for what is drawn later in the child window
    // opened by render_calibrate.
    ImGui::Indent();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Name");
    ImGui::SameLine();
    const bool changed =
        text_input("##calibration name", calibration.name, width, !calibration.name_is_unique, INVALID_TEXT_COLOR);
    name_item("calibration name");
    // Uniqueness is worked out only after an edit, not every frame. name_taken_popup relies on
    // this: the false it stores lasts until the user types.
    if (changed) {
        // The calibration worker adds saved sets under this lock.
        const std::lock_guard lock(state.state_mutex);
        const auto& sets = state.available_calibrations;
        calibration.name_is_unique = std::find(sets.begin(), sets.end(), calibration.name) == sets.end();
    }
    // Tested before uniqueness, because an empty name matches no saved set and would otherwise
    // pass as unique.
    if (calibration.name.empty()) {
        item_tooltip("Provide a descriptive name for this calibration.\nIt is a good idea to include camera, lens and "
                     "light source in the name,\ne.g. \"Sony A7RIV - FE 90 mm - Raleno\"");
        return false;
    }
    if (calibration.name_is_unique)
        return true;
    item_tooltip("Calibration set with this name already exists.\nYou might want to include date in the name to "
                 "differentiate between similar calibrations.");
    return false;
}

void render_film_base(application_state& state, float width)
{
    calibration_state& calibration = state.calibration;
    ImGui::TextUnformatted("Image of the clear frame");
    const filename_status status = render_file_selection(
        inputs_locked(state), calibration.film_base.filename, 0.333f * width,
        "Select a RAW file containing an image of a clear film frame\nfrom the set of calibration negatives.",
        "##film base file", "Select##film-base", calibration.file_selection, state.conversion.input_path,
        "Select RAW file with an image of clear film frame", {"RAW files", "*"});
    switch (status) {
    // A typed path that is valid starts measuring at once; a path picked in the dialog arrives
    // through process_file_dialog instead.
    case filename_status::VALID:
        spdlog::info("Film Base File changed to: \"{}\"", calibration.film_base.filename);
        clear_results(calibration);
        start_film_base(state);
        break;
    case filename_status::INVALID:
        calibration.status = stage::NONE;
        clear_results(calibration);
        break;
    // Results are dropped as soon as the dialog opens, so cancelling it does not bring them back.
    // The kind is recorded for process_file_dialog, which runs on later frames until the dialog is
    // done.
    case filename_status::DIALOG:
        clear_results(calibration);
        calibration.status = stage::NONE;
        calibration.file_selection.kind = FILM_BASE_RAW;
        break;
    case filename_status::UNCHANGED:
        break;
    }
    ImGui::Spacing();
    render_color_checker_results(calibration, calibration.film_base);
}

void render_color_checker(application_state& state, float width)
{
    calibration_state& calibration = state.calibration;
    color_checker_data& target = calibration.color_checkers;
    // The identifier stops being NO_IDENTIFIER once process_results has moved a film base result
    // in. Without this check a target task could be queued with no measured base.
    if (calibration.film_base.identifier == NO_IDENTIFIER)
        return;
    spacings(3);
    separator_text("Calibration Target");
    // Read once for all rows, so a dialog opened by the first row locks the others from the next
    // frame on.
    const bool locked = inputs_locked(state);

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Raw: ");
    ImGui::SameLine();
    const filename_status raw = render_file_selection(
        locked, target.filename, width,
        "Select a RAW file containing an image of a color checker negative\nfrom the set of calibration negatives.",
        "##calibration target", "Select##calibration_target", calibration.file_selection, state.conversion.input_path,
        "Select RAW file with an image of color checker", {"RAW files", "*"});
    // Comes before the reference row so that a new kind changes that row's label and prompts
    // within the same frame.
    const bool kind_changed = select_reference_kind(state, locked, width);
    filename_status csv = filename_status::UNCHANGED;
    // Built-in charts get their path from select_reference_kind, so they have no file row and csv
    // stays UNCHANGED.
    if (target.reference_type == reference_kind::DENSITIES || target.reference_type == reference_kind::CHART_FILE) {
        const bool densities = target.reference_type == reference_kind::DENSITIES;
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(densities ? "Densities: " : "Colours: ");
        ImGui::SameLine();
        csv = render_file_selection(
            locked, target.reference_filename, width,
            densities ? "Select the CSV file containing reference Status M densities for the calibration negative"
                      : "Select the CSV file of the chart's 24 colours as CIE L*, a*, b* (D50) in chart order,\n"
                        "as the chart's maker publishes them (X, Y, Z columns under a header X,Y,Z also do)",
            "##calibration target reference", "Select##calibration target reference", calibration.file_selection,
            state.conversion.input_path,
            densities ? "Select CSV file with Status M densities of the calibration negative"
                      : "Select CSV file with the colours of the chart's patches",
            {"Comma Separated Values", "*.csv"});
    }
    update(raw, calibration, true);
    update(csv, calibration, false);

    ImGui::Spacing();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Film Stock: ");
    ImGui::SameLine();
    const int film = select_film(target.film_index, state.films, width);
    // Compared before the new index is stored; after the assignment the two would always be equal.
    const bool film_changed = film != target.film_index;
    target.film_index = film;
    ImGui::Spacing();

    // A change is required as well as complete input; otherwise a new task would be queued on
    // every frame. For example, with both files set and a film picked last, only film_changed is
    // true and the task starts once.
    const bool input_changed =
        raw == filename_status::VALID || csv == filename_status::VALID || film_changed || kind_changed;
    if (input_changed && color_checker_input_valid(target) && film_chosen(state, target.film_index)) {
        spdlog::info("render_color_checker: Input of calibration target complete.");
        start_color_checker(state);
    }
    render_color_checker_results(calibration, target);
}

void process_file_dialog(application_state& state)
{
    calibration_state& calibration = state.calibration;
    file_select& selection = calibration.file_selection;
    // Polls the dialog and returns while it is still open, so the screen keeps drawing.
    if (!selection.dialog || !selection.dialog->ready(1))
        return;
    const std::vector<std::string> files = selection.dialog->result();
    // The paths are copied out before the dialog is destroyed. This happens for a cancelled dialog
    // too, since inputs_locked would otherwise keep the inputs locked.
    selection.dialog.reset();
    spdlog::info("open_file results: \"{}\"", fmt::join(files, "\", \""));
    if (files.empty())
        return;
    color_checker_data& target = calibration.color_checkers;
    switch (selection.kind) {
    case FILM_BASE_RAW:
        clear_results(calibration);
        calibration.film_base.filename = files.front();
        start_film_base(state);
        spdlog::info("process_file_dialog: Input of film base complete.");
        // Returns rather than breaks, so a new film base does not also start a target task from
        // the files already chosen.
        return;
    case CALIBRATION_TARGET_RAW:
        target.filename = files.front();
        break;
    case CALIBRATION_TARGET_CSV:
        target.reference_filename = files.front();
        break;
    default:
        return;
    }
    // The same completeness test as in render_color_checker. If something is still missing, the
    // path is kept and the later choice that completes the input starts the task.
    if (color_checker_input_valid(target) && film_chosen(state, target.film_index)) {
        start_color_checker(state);
        spdlog::info("process_file_dialog: Calibration target input complete.");
    }
}

int process_results(application_state& state)
{
    calibration_state& calibration = state.calibration;
    color_checker_data result;
    while (calibration.results.pop(result)) {
        // The worker refused the save because the name exists. reference_filename holds the set's
        // name here, as save_set put it there. Clearing the status allows another save, and the
        // non-empty taken_name makes the popup appear.
        if (result.identifier == SAVE_IDENTIFIER && result.name_taken) {
            calibration.taken_name = result.reference_filename;
            state.status = stage::NONE;
            continue;
        }
        // Leaves at once, with any later results still queued; the caller resets the calibration
        // after a finished save.
        if (result.identifier == SAVE_IDENTIFIER)
            return SAVE_IDENTIFIER;
        // Moving a result in replaces the whole record, inputs and texture included. Any
        // identifier other than the film base's goes to the target.
        if (result.identifier == FILM_BASE_IDENTIFIER)
            calibration.film_base = std::move(result);
        else
            calibration.color_checkers = std::move(result);
    }
    return NO_IDENTIFIER;
}

// Has to run after process_results within a frame, as a result arriving later would overwrite the
// texture stored here.
void process_thumnails(application_state& state)
{
    calibration_state& calibration = state.calibration;
    lumaret::thumbnail thumbnail;
    while (calibration.thumbnails.pop(thumbnail)) {
        auto texture = std::make_unique<preview_texture>(thumbnail);
        if (thumbnail.index == FILM_BASE_IDENTIFIER)
            calibration.film_base.texture = std::move(texture);
        else
            calibration.color_checkers.texture = std::move(texture);
        // The stage becomes COMPLETE when a thumbnail arrives, not when the measured values do.
        calibration.status = stage::COMPLETE;
    }
}

namespace {

// Sends the set to be saved under the name typed, replacing one of that name when asked.
void save_set(application_state& state, bool replace)
{
    calibration_state& calibration = state.calibration;
    const transform_data& transform = calibration.color_checkers.transform;
    calibration_task task;
    // For a save these two fields change meaning: filename is the configuration file to write to
    // and reference_filename is the name of the set.
    task.filename = state.configuration_file;
    task.reference_filename = calibration.name;
    task.reference_type = calibration.color_checkers.reference_type;
    task.task = task_type::SAVE_TRANSFORM;
    task.indentifier = SAVE_IDENTIFIER;
    // The matrices are copied, not moved, so they are still there if the name turns out to be
    // taken and the user chooses Replace.
    task.transform_linear = transform.transform_linear;
    task.transform_polynomial = transform.transform_polynomial;
    task.cct_linear = transform.cct_linear;
    task.cct_polynomial = transform.cct_polynomial;
    task.scene_linear = transform.scene_linear;
    task.scene_polynomial = transform.scene_polynomial;
    task.replace = replace;
    // Logged before queueing, because queue_task gives the task away.
    spdlog::info("sending SAVE_TRANSFORM task {}", task);
    // Blocks a second save and locks the file inputs until process_results reports a taken name or
    // render_calibrate leaves the screen.
    state.status = stage::IN_PROGRESS;
    queue_task(state, task);
}

// A set of the name typed was saved meanwhile (from the command line, say): replace
// it, or go back and type another name.
void name_taken_popup(application_state& state)
{
    calibration_state& calibration = state.calibration;
    // A non-empty taken_name is what keeps the popup open: it is opened again each frame until a
    // button clears the name.
    if (calibration.taken_name.empty())
        return;
    ImGui::OpenPopup("Name taken");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Name taken", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    const std::string text = fmt::format("A calibration set \"{}\" has been saved since this calibration began.\n"
                                         "Replace it with this one, or give this one another name?",
                                         calibration.taken_name);
    ImGui::TextUnformatted(text.c_str());
    name_value("name taken", calibration.taken_name);
    spacings(2);
    if (named_button("Replace##name taken", button_size("Replace", ImGui::GetFontSize()))) {
        // Cleared before the new save, or the popup would open again on the next frame.
        calibration.taken_name.clear();
        ImGui::CloseCurrentPopup();
        save_set(state, true);
    }
    ImGui::SameLine();
    if (named_button("Rename##name taken", button_size("Rename", ImGui::GetFontSize()))) {
        calibration.taken_name.clear();
        // Marks the name as taken without searching the list, which keeps saving disabled until
        // the user edits it.
        calibration.name_is_unique = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

void render_calibrate(application_state& state, float width)
{
    calibration_state& calibration = state.calibration;
    // Runs on the first frame only. std::thread copies its arguments, so std::ref is needed to
    // share the one state, which must outlive the thread. The cell width is measured here because
    // text size needs a current ImGui font.
    if (!calibration.worker) {
        calibration.worker = std::make_unique<std::thread>(run_calibration, std::ref(state),
                                                           thread_identifier::CALIBRATE);
        calibration.cell_width = ImGui::CalcTextSize("+00.000").x;
    }
    const int result = process_results(state);
    process_thumnails(state);

    separator_text("System calibration");
    // The inputs and results scroll on a small screen; the buttons stay in sight below them.
    const float footer = calibration.cell_width / 2.0f + button_size("Save and Continue##calibration").y +
                         ImGui::GetStyle().ItemSpacing.y;
    ImGui::BeginChild("calibration inputs", ImVec2(0.0f, -footer));
    const bool ok = render_name(state, width / 3.0f);
    // Begins after the name field, so the name can still be edited while everything below waits
    // for a valid one.
    ImGui::BeginDisabled(!ok);
    spacings(3);
    separator_text("Film Base");
    render_film_base(state, width);
    render_color_checker(state, 0.333f * width);
    // Being inside the disabled block affects widgets only; a finished dialog is still taken in
    // when the name is invalid.
    process_file_dialog(state);
    ImGui::EndDisabled();
    ImGui::EndChild();

    // This is the half cell width already counted in footer; change both together or the buttons
    // no longer fit.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + calibration.cell_width / 2.0f);
    ImGui::Indent();
    // A non-empty linear transform shows that a target result has arrived. Cancel has no such
    // condition and works during a running task too.
    const bool can_save = !calibration.color_checkers.transform.transform_linear.empty() && ok &&
                          state.status != stage::IN_PROGRESS;
    ImGui::BeginDisabled(!can_save);
    const bool save = sized_button("Save and Continue##calibration");
    ImGui::EndDisabled();
    item_tooltip("Save calibration results and continue.");
    ImGui::SameLine();
    const bool cancel = sized_button("Cancel##calibration");
    item_tooltip("Cancel calibration and return to the main window.");
    ImGui::Unindent();

    // Acted on after drawing, so the records are not reset while the widgets above still use them.
    // The status is cleared because save_set left it IN_PROGRESS.
    if (result == SAVE_IDENTIFIER || cancel) {
        state.commands.send(thread_identifier::CALIBRATE, command::CANCEL);
        reset_calibration(state);
        state.view = screen::CONVERT;
        state.status = stage::NONE;
    } else if (save && can_save) {
        save_set(state, false);
    }
    // Drawn outside the child window and its disabled block, so its buttons work whatever the
    // state of the name.
    name_taken_popup(state);
}

}  // namespace app
