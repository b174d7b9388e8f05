/*
 * Draws the conversion parameters as rows of widgets and publishes the edits to the shared state
 * in one step. processing_parameters copies the values under state_mutex, releases it, and lets
 * the row functions edit the copy. It then compares the copy with one taken before the widgets ran
 * and locks again only if they differ. Workers can therefore publish a film base or select a
 * calibration set while the panel draws, and the write-back keeps their values unless the user
 * changed the same ones. Rows run in a fixed order, so some see a choice made by an earlier row in
 * the same frame.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/screens/main_screen.hpp"
#include "app/state/reorientation.hpp"
#include "core/settings/parameter_limits.hpp"
#include "app/widgets/shared_widgets.hpp"
#include "app/widgets/widgets.hpp"

namespace app {

namespace {

// The parameters this panel edits, as one copy published at once.
struct processing_values {
    // Written back whole when anything in the struct changed, while the film base and the
    // calibration index are written back only if they changed themselves.
    lumaret::conversion_options options;
    float base_density[3];
    bool automatic_base;
    // A value below zero or past the end of the list means that no set is chosen.
    int calibration_index;

    // Compares every member, the array element by element, so a field added to the struct takes
    // part in the change test without further code.
    bool operator==(const processing_values&) const = default;
};

// Shared by the Auto Neutral and Apply Color Correction tooltips, both of which are disabled for
// such a film.
constexpr const char* NO_COLOURS =
    "A black-and-white film: its grey is read alike into every channel, with no colours to correct or balance.";

// The id has to begin with "##": ImGui then draws no label of its own, and labelled_number skips
// those two characters to get the name it reports. `lowest` must not exceed `highest`, as
// std::clamp requires.
struct number_field {
    const char* label;
    const char* id;
    const char* tooltip;
    float lowest;
    float highest;
    float step = 0.01f;  // of the - and + buttons; ten times that with Ctrl
};

// One label right-aligned in a column of `label_width`, then its input.
void labelled_number(float* value, const number_field& field, float label_width, const char* format)
{
    // Lowers the text to the baseline of the framed input that follows on the same line.
    ImGui::AlignTextToFramePadding();
    const float text_width = ImGui::CalcTextSize(field.label).x;
    // In a column 80 wide a label of 50 is moved right by 30. A label wider than the column starts
    // at its left edge and pushes the input along.
    if (text_width < label_width)
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + label_width - text_width);
    ImGui::TextUnformatted(field.label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(stepper_width("-0.00"));
    // The input accepts any number typed; the limits are applied after it. They also pull in an
    // out-of-range value that came from the state, which processing_parameters then sees as a
    // change and publishes.
    ImGui::InputFloat(field.id, value, field.step, 10.0f * field.step, format);
    name_item(field.id + 2);
    item_tooltip(field.tooltip);
    *value = std::clamp(*value, field.lowest, field.highest);
    // Formatted after the clamp and with the field's own format, so the reported value is the one
    // kept, not the one typed.
    char shown[32];
    std::snprintf(shown, sizeof shown, format, double(*value));
    name_value(field.id + 2, shown);
}

void two_value_row(float* first, float* second, const number_field& first_field, const number_field& second_field,
                   float indent, float label_width, float gap, const char* format)
{
    // Continues a line already begun, so the caller must have submitted an item first;
    // processing_parameters uses Spacing() for that.
    ImGui::SameLine(0.0f, indent);
    labelled_number(first, first_field, label_width, format);
    ImGui::SameLine(0.0f, gap);
    labelled_number(second, second_field, label_width, format);
}

int calibration_combo(int index, const std::vector<std::string>& sets)
{
    // The index can lie outside the list, for instance when no set exists. The prompt is shown
    // then, and the index comes back unchanged unless an entry is picked.
    const bool none = index < 0 || index >= int(sets.size());
    int result = index;
    const char* preview = none ? "Select calibration set" : sets[std::size_t(index)].c_str();
    name_value("calibration_set", preview);
    const bool open = ImGui::BeginCombo("##calibration_set", preview);
    name_item("calibration_set");
    item_tooltip("Select a set of calibration parameters for your camera, lens and light source.");
    // EndCombo may be called only when BeginCombo returned true.
    if (open) {
        result = combo_entries(index, sets, "calibration:");
        ImGui::EndCombo();
    }
    return result;
}

// A labelled combo of `names`; returns the index chosen. The automation map knows
// the combo as `id` and each entry as `entry_prefix` followed by its name.
int labelled_combo(const char* label, const char* id, const std::string& entry_prefix, int index,
                   const std::vector<std::string>& names, const char* tooltip)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(4.5f * ImGui::CalcTextSize("0.00").x);
    // Not checked against the size of `names`: unlike calibration_combo, this needs a valid index
    // from its caller.
    const char* preview = names[std::size_t(index)].c_str();
    name_value(id, preview);
    const bool open = ImGui::BeginCombo((std::string("##") + id).c_str(), preview);
    name_item(id);
    item_tooltip(tooltip);
    int result = index;
    if (open) {
        result = combo_entries(index, names, entry_prefix);
        ImGui::EndCombo();
    }
    return result;
}

// The colour model and the scene model's exposure, on one row.
void color_model_row(lumaret::conversion_options& values, float indent, float exposure_used)
{
    // The position in the list is cast to and from the enum, so names must stand in the order of
    // the enumerators. The same holds for the encoding, channel, compression and demosaic lists
    // below.
    static const std::vector<std::string> COLOR_MODELS{"Density", "Scene"};
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    values.model = lumaret::color_model(
        labelled_combo("Color Model", "color_model", "color model:", int(values.model), COLOR_MODELS,
                       "Density: log exposures mapped onto sRGB values, stretched to the full range.\n"
                       "Scene: linear exposures mapped onto linear sRGB, with an exposure gain; needs a "
                       "calibration set saved by this version."));
    ImGui::SameLine(0.0f, indent);
    // Tests the model as just chosen in the combo above, so the exposure becomes available in the
    // same frame.
    ImGui::BeginDisabled(values.model != lumaret::color_model::scene);
    ImGui::TextUnformatted("Exposure");
    ImGui::SameLine();
    // An empty optional is what stands for Auto; there is no separate flag.
    bool automatic = !values.exposure.has_value();
    ImGui::BeginDisabled(automatic);
    ImGui::SetNextItemWidth(stepper_width("+0.00 EV"));
    // Automatic, the field shows what the last conversion or preview applied.
    float shown = values.exposure.value_or(exposure_used);
    // Edits a local copy, because in Auto the number shown must not become a chosen exposure.
    ImGui::InputFloat("##exposure", &shown, 0.1f, 1.0f, automatic ? "%+.2f EV" : "%.1f EV");
    if (!automatic)
        values.exposure = std::clamp(shown, lumaret::EXPOSURE_LOWEST, lumaret::EXPOSURE_HIGHEST);
    name_item("exposure");
    name_value("exposure", fmt::format("{:+.2f}", shown));
    item_tooltip(automatic ? "The exposure Auto applied to the last frame, in EV; untick Auto to start from it."
                           : "The scene model's exposure in EV; 0 keeps the calibration target's own exposure.");
    // Closes only the inner disabling, so that the Auto box stays usable while the field it
    // controls is greyed out.
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Unticking starts from the exposure last applied, rounded to the field's one decimal: 0.37
    // becomes 3.7, then 4, then 0.4. Ticking empties the optional again.
    if (ImGui::Checkbox("Auto##exposure", &automatic))
        values.exposure = automatic ? std::nullopt
                                    : std::optional(std::clamp(std::round(exposure_used * 10.0f) / 10.0f,
                                                               lumaret::EXPOSURE_LOWEST, lumaret::EXPOSURE_HIGHEST));
    name_item("Auto exposure");
    item_tooltip("Pick the exposure of each frame from its own brightest tones.");
    ImGui::EndDisabled();
}

// How the roll's frames are turned and mirrored, and their size. Regions are drawn
// on previews as turned: a new turn moves them with the previews.
void orientation_row(lumaret::conversion_options& values, float indent)
{
    static const std::vector<std::string> ROTATIONS{"0", "90", "180", "270", "Camera"};
    // The camera value is not an angle, so it is tested before the division; the others map as 270
    // / 90 = 3. The assignment after the combo is the exact inverse, which keeps an untouched row
    // from counting as a change.
    const int index = values.rotation == lumaret::CAMERA_ROTATION ? 4 : values.rotation / 90;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    const int chosen = labelled_combo("Rotate", "rotate", "rotate:", index, ROTATIONS,
                                      "Turn the positives clockwise by this many degrees, or as the camera was held. "
                                      "Previews, regions and the live preview follow.");
    values.rotation = chosen == 4 ? lumaret::CAMERA_ROTATION : 90 * chosen;
    ImGui::SameLine(0.0f, indent);
    ImGui::Checkbox("Mirror", &values.mirror);
    name_item("Mirror");
    item_tooltip("Flip left to right, for negatives photographed through the film base. Previews, regions and the "
                 "live preview follow.");
    ImGui::SameLine(0.0f, indent);
    ImGui::Checkbox("Full Resolution", &values.full_size);
    name_item("Full Resolution");
    item_tooltip("Demosaic at the camera's full resolution instead of half of it (slower, four times the pixels).");
}

// How scans encode light; what a black-and-white film's grey is read from; a colour
// film's positive made grey; whether a grey positive is written as RGB.
void scan_and_grey_row(lumaret::conversion_options& values, float indent, bool black_and_white)
{
    static const std::vector<std::string> ENCODINGS{"Auto", "Linear", "sRGB", "Gamma 2.2"};
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    values.encoding = lumaret::input_encoding(labelled_combo(
        "Scan Encoding", "input_encoding", "scan encoding:", int(values.encoding), ENCODINGS,
        "How a scanner's TIFF files encode light (RAW files are always linear). Auto: as the file's ICC profile "
        "says, else linear for 16-bit files (a scanner's raw output) and sRGB for 8-bit ones."));
    static const std::vector<std::string> CHANNELS{"Luminance", "Red", "Green", "Blue"};
    // Appended to the tooltip for a colour film, to explain why the combo is disabled.
    const char* only = "\nFor black-and-white films only: the film chosen is a colour film.";
    ImGui::SameLine(0.0f, indent);
    ImGui::BeginDisabled(!black_and_white);
    // The joined tooltip is a temporary string; it lives until the whole expression ends, so the
    // pointer from c_str() holds during the call.
    values.grey = lumaret::grey_channel(labelled_combo(
        "Grey From", "grey_channel", "grey from:", int(values.grey), CHANNELS,
        (std::string("Which camera channel a black-and-white negative's densities are read from. Luminance weighs "
                     "red, green and blue 1 : 2 : 1, the least noisy mean; a single channel can hide a stain or a "
                     "colour cast of the base.") +
         (black_and_white ? "" : only))
            .c_str()));
    ImGui::EndDisabled();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    ImGui::BeginDisabled(black_and_white);
    // A black-and-white film shows the box ticked without touching grey_output, which is written
    // only on a click. The user's choice thus survives for the next colour film.
    bool grey = values.grey_output || black_and_white;
    if (ImGui::Checkbox("Grey Output", &grey))
        values.grey_output = grey;
    ImGui::EndDisabled();
    name_item("Grey Output");
    item_tooltip(black_and_white ? "A black-and-white film's positive is grey."
                                 : "Make the colour positive grey (its luminance in linear light): for chromogenic "
                                   "black-and-white film, converted with the colour stock nearest it.");
    ImGui::SameLine(0.0f, indent);
    // Uses the local `grey`, so the box is available both for a black-and-white film and for a
    // colour positive made grey.
    ImGui::BeginDisabled(!grey);
    ImGui::Checkbox("RGB Output", &values.rgb_output);
    name_item("RGB Output");
    item_tooltip("Write a grey positive as three equal channels, for programs that want RGB, rather than as one "
                 "grey channel.");
    ImGui::EndDisabled();
}

// How the TIFF files are written.
void output_row(lumaret::conversion_options& values, float indent)
{
    static const std::vector<std::string> SCHEMES{"None", "Deflate", "LZW"};
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    values.compression = lumaret::tiff_compression(
        labelled_combo("Compression", "compression", "compression:", int(values.compression), SCHEMES,
                       "TIFF compression: none, or lossless deflate or LZW (smaller files, slower to write)."));
    ImGui::SameLine(0.0f, indent);
    // Disabling keeps the stored choice: switching to the density model and back brings the tick
    // back.
    ImGui::BeginDisabled(values.model != lumaret::color_model::scene);
    ImGui::Checkbox("Linear Output", &values.linear_output);
    name_item("Linear Output");
    item_tooltip("Scene model: write linear-light values with a linear sRGB profile instead of sRGB-encoded ones.");
    ImGui::EndDisabled();
    static const std::vector<std::string> DEMOSAICS{"Directional", "AHD"};
    ImGui::SameLine(0.0f, indent);
    // orientation_row has already run in this frame, so ticking Full Resolution there enables this
    // combo at once.
    ImGui::BeginDisabled(!values.full_size);
    values.demosaic = lumaret::demosaic_method(
        labelled_combo("Demosaic", "demosaic", "demosaic:", int(values.demosaic), DEMOSAICS,
                       values.full_size ? "How full resolution gets three colours per pixel: Directional follows "
                                          "edges on every core (the fast default), AHD is LibRaw's, on one core "
                                          "(about a second more for 24 MP)."
                                        : "Only Full Resolution demosaics: half size takes each 2 x 2 block of the "
                                          "sensor as one pixel."));
    ImGui::EndDisabled();
}

// Beside the colour-correction box: automatic neutral balance and the picked regions.
// Unless chosen, it is on with an uncalibrated set and off with a calibrated one.
void neutral_options(lumaret::conversion_options& values, std::size_t neutral_picks, float indent, bool calibrated,
                     bool black_and_white)
{
    using lumaret::neutral_choice;
    // Three states sit behind one tick box. With unless_calibrated the tick follows the
    // calibration set: on for an uncalibrated one, off for a calibrated one.
    const neutral_choice choice = values.neutral;
    bool automatic = choice == neutral_choice::automatic || (choice == neutral_choice::unless_calibrated && !calibrated);
    ImGui::SameLine(0.0f, indent);
    ImGui::BeginDisabled(black_and_white);
    // A black-and-white film shows it off; the choice stays for the next colour film.
    bool shown = automatic && !black_and_white;
    // A click replaces the default by a fixed choice, after which changing the calibration set no
    // longer moves the tick. Nothing in this row restores unless_calibrated.
    if (ImGui::Checkbox("Auto Neutral", &shown))
        values.neutral = shown ? neutral_choice::automatic : neutral_choice::none;
    ImGui::EndDisabled();
    name_item("Auto Neutral");
    name_value("Auto Neutral", shown ? "on" : "off");
    // The row ends here for such a film, so the count of neutral regions is neither drawn nor
    // reported.
    if (black_and_white) {
        item_tooltip(NO_COLOURS);
        return;
    }
    item_tooltip(
        std::string("Balance each frame on its own grey axis, unless regions were picked as neutral on the crop "
                    "screen (Pick Neutral); a frame that shows no clear grey is left as it is.") +
        (choice == neutral_choice::unless_calibrated
             ? calibrated ? "\nOff by default: the calibration set renders greys grey, and an estimate from each "
                           "frame's content could only move them. Tick it for frames shot under other light."
                         : "\nOn by default with an uncalibrated set; off by default with a calibrated one."
             : ""));
    ImGui::SameLine(0.0f, indent);
    const std::string picked = fmt::format("Neutral regions picked: {}", neutral_picks);
    ImGui::TextUnformatted(picked.c_str());
    name_value("neutral regions", picked);
}

// The roll's film base: found on the frames (Auto), or typed or measured.
void film_base_row(processing_values& values, const std::string& note)
{
    const char* labels[] = {"red", "green", "blue"};
    // Greyed out rather than hidden in Auto, so the densities copied from the state stay visible.
    // The flag is read before the box below, so a click takes effect on the fields in the next
    // frame.
    ImGui::BeginDisabled(values.automatic_base);
    base_color_input(values.base_density, labels, 1.0f);
    ImGui::EndDisabled();
    ImGui::SameLine();
    // The text after "##" is not drawn but is part of the identifier; it keeps this box apart from
    // the exposure's, which is also labelled "Auto".
    ImGui::Checkbox("Auto##film base", &values.automatic_base);
    name_item("Auto film base");
    item_tooltip(std::string("Find the film base on the frames themselves: the bare film around the picture or "
                             "between frames, one base for a whole folder. Untick to type it, or measure it with "
                             "Measure Film Base on the Preview and Crop screen.") +
                 (note.empty() ? "" : "\nIn use: the film base " + note + "."));
    name_value("film base note", note);
}

}  // namespace

void density_range_input(float* dmin, float* dmax, float indent, float label_width, float gap, const char* format)
{
    // Neither field gives a step, so both use the default of 0.01, or 0.1 with Ctrl.
    two_value_row(dmin, dmax,
                  {"Offset Dmin", "##offset_dmin", "offset relative to film base+fog. Use to trim deep shadows.",
                   lumaret::DMIN_LOWEST, lumaret::DMIN_HIGHEST},
                  {"Limit Dmax", "##limit_dmax", "trim values with negative densities above Dmax", lumaret::DMAX_LOWEST,
                   lumaret::DMAX_HIGHEST},
                  indent, label_width, gap, format);
}

void gamma_saturation_input(float* gamma, float* saturation, float indent, float label_width, float gap,
                            const char* format)
{
    // The last number in each field is its step: 0.05, or 0.5 with Ctrl.
    two_value_row(gamma, saturation,
                  {"Gamma", "##gamma_factor",
                   "A power on the positive's tones before they are encoded (sRGB, or linear with Linear Output): "
                   "above 1 darkens the mid-tones, below 1 brightens them, 1 leaves them as they are.",
                   lumaret::GAMMA_LOWEST, lumaret::GAMMA_HIGHEST, 0.05f},
                  {"Saturation", "##saturation_coefficient",
                   "apply saturation correction to the inverted image. Use 0 for black-and-white. Saturation=1 "
                   "disables the correction",
                   lumaret::SATURATION_LOWEST, lumaret::SATURATION_HIGHEST, 0.05f},
                  indent, label_width, gap, format);
}

void processing_parameters(application_state& state)
{
    conversion_state& conversion = state.conversion;
    std::vector<std::string> sets;
    processing_values values{};
    std::vector<std::string> calibrated_sets;
    std::size_t neutral_picks = 0;
    bool previewed = false;
    std::string base_note;
    float exposure_used = 0.0f;
    {
        // The workers publish the film base and the exposure used, and the calibration
        // worker adds a saved set and selects it, under this lock.
        const std::lock_guard lock(state.state_mutex);
        // The initialisers follow the order of the struct's members, so reordering those means
        // reordering these.
        values = {conversion.options,
                  {conversion.base_density[0], conversion.base_density[1], conversion.base_density[2]},
                  conversion.automatic_base,
                  state.calibration_index};
        sets = state.available_calibrations;
        calibrated_sets = state.calibrated_sets;
        neutral_picks = conversion.neutral_picks.size();
        base_note = conversion.base_note;
        exposure_used = conversion.exposure_used;
        // Regions count as well as textures, because they too are laid out for the current turn
        // and have to move with it.
        previewed = !conversion.input_textures.empty() || !conversion.crop_regions.empty();
    }
    // The reference for everything at the end: whether to publish at all, whether to reorient, and
    // which single values the user changed.
    const processing_values before = values;
    // One frame height serves as the indent of the rows, and three of them as the gap between
    // paired fields.
    const float h = ImGui::GetFrameHeight();
    // Only the window's thread chooses the film.
    const bool black_and_white =
        state.film >= 0 && state.film < int(state.films.size()) &&
        std::find(state.black_and_white_films.begin(), state.black_and_white_films.end(),
                  state.films[std::size_t(state.film)]) != state.black_and_white_films.end();

    separator_text("System Calibration");
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + h, ImGui::GetCursorPosY() + 0.2f * h));
    values.calibration_index = calibration_combo(values.calibration_index, sets);
    ImGui::SameLine();
    if (named_button("New Calibration")) {
        state.view = screen::CALIBRATE;
        // The film of the roll is most likely the film of its target.
        color_checker_data& target = state.calibration.color_checkers;
        // A target whose film is already chosen, index 0 included, keeps it.
        if (target.film_index < 0)
            target.film_index = state.film;
    }
    item_tooltip(state.status == stage::IN_PROGRESS || state.status == stage::COMPLETE
                     ? "Not while a conversion runs or is shown: press Repeat or Start New Conversion first."
                     : "Calibrate your camera, lens and light source using a set of reference samples.");

    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 0.2f * h);
    separator_text("Processing options");
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 0.2f * h);
    ImGui::Spacing();  // the rows below begin on the same line as this
    // Both rows of paired fields share this column width, so their inputs line up under each
    // other.
    const float label_width = ImGui::CalcTextSize("Offset Dmin").x;
    // The density window belongs to the density model; the scene model uses the whole curves.
    lumaret::conversion_options& options = values.options;
    // Read before color_model_row draws its combo, so a change of model reaches the density window
    // in the next frame.
    const bool scene = options.model == lumaret::color_model::scene;
    ImGui::BeginDisabled(scene);
    // The group makes both fields one item, so that the single tooltip after it covers the pair.
    ImGui::BeginGroup();
    density_range_input(&options.Dmin_offset, &options.Dmax, h, label_width, 3.0f * h, "%.2f");
    ImGui::EndGroup();
    ImGui::EndDisabled();
    if (scene)
        item_tooltip("The density window belongs to the density colour model; the scene model uses the whole "
                     "curves.");
    ImGui::Spacing();
    gamma_saturation_input(&options.gamma, &options.saturation, h, label_width, 3.0f * h, "%.2f");

    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + h);
    ImGui::BeginDisabled(black_and_white);
    // The same pattern as Grey Output: the box shows unticked for a black-and-white film, and only
    // a click writes the option. With no valid film index the film counts as a colour one.
    bool correct = options.apply_color_correction && !black_and_white;
    if (ImGui::Checkbox("Apply Color Correction", &correct))
        options.apply_color_correction = correct;
    ImGui::EndDisabled();
    name_item("Apply Color Correction");
    item_tooltip(black_and_white ? NO_COLOURS
                                 : "Apply film-specific Color Correction Transform.\nUncheck if using film different "
                                   "from Calibration Target film stock.");
    // Calibrated sets are known by name, so the index is checked first and then turned into one.
    // It is the index just returned by the combo, so the Auto Neutral default follows a new choice
    // immediately.
    const bool calibrated = values.calibration_index >= 0 && values.calibration_index < int(sets.size()) &&
                            std::find(calibrated_sets.begin(), calibrated_sets.end(),
                                      sets[std::size_t(values.calibration_index)]) != calibrated_sets.end();
    neutral_options(options, neutral_picks, h, calibrated, black_and_white);
    color_model_row(options, h, exposure_used);
    orientation_row(options, h);
    output_row(options, h);
    scan_and_grey_row(options, h, black_and_white);
    film_base_row(values, base_note);

    // In a frame without edits the state is neither locked a second time nor written.
    if (values == before)
        return;
    const std::lock_guard lock(state.state_mutex);
    // The options are replaced as a whole, without the separate comparisons made for the base and
    // the calibration index.
    conversion.options = options;
    // The options already hold the new turn, so reorient_roll is given the old one to start from.
    // Without this step regions drawn on the earlier previews would no longer lie on the same part
    // of the picture.
    if (previewed && (options.rotation != before.options.rotation || options.mirror != before.options.mirror))
        reorient_roll(state, before.options.rotation, before.options.mirror);
    // A base a worker published meanwhile stays unless the user typed another.
    if (!std::equal(values.base_density, values.base_density + 3, before.base_density))
        std::copy(values.base_density, values.base_density + 3, conversion.base_density);
    conversion.automatic_base = values.automatic_base;
    // A set saved meanwhile keeps its selection unless the user chose another one.
    if (values.calibration_index != before.calibration_index)
        state.calibration_index = values.calibration_index;
}

}  // namespace app
