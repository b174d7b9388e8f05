/*
 * Draws the results of a calibration with Dear ImGui: the thumbnail of the film base or target,
 * the values measured on it, and the figures of the fitted transform. render_color_checker_results
 * chooses between an error, the results and a progress note, and lays out the other tables inside
 * an outer one or below it. The figures arrive as ready-made strings in flat lists, which the
 * tables index by row and channel. Everything is submitted anew for each frame of the interface,
 * so style pushes and table begins must be balanced on every path.
 */
#include <fmt/format.h>
#include <imgui.h>

#include "app/screens/calibration_screen.hpp"
#include "app/screens/preview_panel.hpp"
#include "app/widgets/widgets.hpp"

namespace app {

namespace {

constexpr ImU32 RED_VALUE_COLOR = IM_COL32(250, 160, 160, 255);
constexpr ImU32 GREEN_VALUE_COLOR = IM_COL32(193, 225, 193, 255);
constexpr ImU32 BLUE_VALUE_COLOR = IM_COL32(167, 199, 231, 255);
// Indexed by channel in the order red, green, blue, like CHANNELS and the three channel labels of
// a patch.
constexpr ImU32 CHANNEL_COLORS[] = {RED_VALUE_COLOR, GREEN_VALUE_COLOR, BLUE_VALUE_COLOR};
constexpr const char* CHANNELS[] = {"red", "green", "blue"};
// The patch rows the layout makes room for; one header row is added to them. A longer chart
// scrolls inside its table.
constexpr float CHART_ROWS = 24.0f;
constexpr ImU32 LAB_VALUE_COLOR = IM_COL32(230, 230, 230, 255);

// Moves to the next column before drawing, so successive calls fill a row from left to right and
// wrap to a new row after the last column. A null tooltip leaves the cell without one.
void cell(ImU32 color, const std::string& text, const char* tooltip)
{
    ImGui::TableNextColumn();
    colored_text(color, text);
    if (tooltip != nullptr)
        item_tooltip(tooltip);
}

// One row of three errors, one per channel. A label that is not there yet leaves its cell blank
// instead of reading past the list.
void render_density_errors(const transform_data& transform, float cell_width, ImGuiTableFlags flags)
{
    ImGui::TextUnformatted("Root Mean Square Errors (logarithmic)");
    item_tooltip("How far the calibrated densities lie from the reference densities, per channel, in density "
                 "(log10) units: 0.01 is about 2 % of the light.");
    // Three cells plus 24 pixels: a cell width of 40 gives 144.
    if (ImGui::BeginTable("RMS Errors", 3, flags, ImVec2(3.0f * cell_width + 24.0f, 0.0f))) {
        for (const char* channel : CHANNELS)
            ImGui::TableSetupColumn(channel);
        ImGui::TableHeadersRow();
        ImGui::TableNextRow();
        for (std::size_t channel = 0; channel < 3; ++channel)
            cell(CHANNEL_COLORS[channel],
                 channel < transform.rms_errors_labels.size() ? transform.rms_errors_labels[channel] : "", nullptr);
        ImGui::EndTable();
    }
    name_item("RMS Errors");
}

// A table's header row, each column's title explained in its tooltip.
void header_row(const char* const* titles, const char* const* tooltips, int count)
{
    // Stands in for TableHeadersRow, which draws the titles in one go and leaves no place to
    // attach a tooltip to each. The caller's two arrays must hold at least `count` entries; a null
    // tooltip is passed over.
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (int column = 0; column < count; ++column) {
        ImGui::TableSetColumnIndex(column);
        ImGui::TableHeader(titles[column]);
        if (tooltips[column] != nullptr)
            item_tooltip(tooltips[column]);
    }
}

}  // namespace

// An error hides whatever results there are. Otherwise a texture means there are results to show,
// and the progress note appears only while neither exists; with no calibration running either,
// nothing is drawn.
void render_color_checker_results(const calibration_state& calibration, const color_checker_data& data)
{
    if (!data.error_message.empty()) {
        ImGui::Spacing();
        colored_text(INVALID_TEXT_COLOR, data.error_message);
        name_item("calibration error");
        ImGui::Spacing();
        return;
    }
    if (data.texture) {
        const float cell_width = calibration.cell_width;
        const bool film_base = data.identifier == FILM_BASE_IDENTIFIER;
        const preview_texture& thumbnail = *data.texture;
        // The wide padding is for the outer table; the tables inside push a tighter one of their
        // own and pop it again.
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(cell_width / 2.0f, cell_width / 10.0f));
        const std::string name = fmt::format("color checker results {}", film_base ? "film base" : "calibration target");
        // Every patch's row in sight; the screen scrolls when it must.
        const float patch_rows = (CHART_ROWS + 1.0f) * (ImGui::GetFrameHeight() + 2.0f) + cell_width;
        // A film base has no patch rows, so its thumbnail alone sets the height. For a target with
        // a frame height of 20 and a cell width of 40 the rows need 25 x 22 + 40 = 590 pixels, and
        // a taller thumbnail wins. The 2 added to each row is the patch table's cell padding, 1
        // above and 1 below.
        const float height = film_base ? float(thumbnail.height) : std::max(float(thumbnail.height), patch_rows);
        const ImVec2 size(ImGui::GetWindowContentRegionMax().x - cell_width, 1.05f * height);
        // The fit's figures go beside the patches when there is room, else below them.
        const float beside = float(thumbnail.width) + 13.0f * cell_width + 9.0f * cell_width;
        // The 13 cells are the width given to the patch table and the 9 are room for the figures:
        // a thumbnail of 400 pixels with cells of 40 needs 400 + 520 + 360 = 1280. In anything
        // narrower the figures move below. A film base has no fit and so no figures to place.
        const bool results_below = !film_base && size.x < beside;
        // The number of columns must agree with the setup calls that follow: thumbnail and values,
        // and a third one only when the figures stand beside the patches.
        if (ImGui::BeginTable(name.c_str(), film_base || results_below ? 2 : 3,
                              ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_NoSavedSettings,
                              size)) {
            ImGui::TableSetupColumn("thumbnail", ImGuiTableColumnFlags_WidthFixed);
            if (film_base) {
                ImGui::TableSetupColumn("film base", ImGuiTableColumnFlags_WidthStretch);
            } else {
                ImGui::TableSetupColumn("patches", ImGuiTableColumnFlags_WidthFixed);
                if (!results_below)
                    ImGui::TableSetupColumn("results", ImGuiTableColumnFlags_WidthStretch);
            }
            ImGui::TableNextColumn();
            ImGui::Image(thumbnail.id(),
                         ImVec2(float(thumbnail.width), float(thumbnail.height)), ZEROS, ONES, TINT_COLOR_ENABLED,
                         BORDER_COLOR);
            name_item(film_base ? "film base thumbnail" : "calibration target thumbnail");
            // The second column holds the two rows of channel means for a film base, or the patch
            // table for a target.
            ImGui::TableNextColumn();
            if (film_base) {
                render_measured_rgb(data, 13.0f * cell_width);
            } else {
                // The patch table takes the full height worked out above, and scrolls within it
                // when its rows need more.
                render_patch_values(data, 13.0f * cell_width, height);
                if (!results_below) {
                    ImGui::TableNextColumn();
                    render_transform_results(data.transform, cell_width);
                }
            }
            ImGui::EndTable();
        }
        // Drawn after the outer table has ended, so the figures have the window's width and not a
        // column's. The outer padding is still in force here and is popped just after.
        if (results_below) {
            ImGui::Spacing();
            ImGui::Indent(cell_width / 2.0f);
            render_transform_results(data.transform, cell_width);
            ImGui::Unindent(cell_width / 2.0f);
        }
        ImGui::PopStyleVar();
        if (!data.warning.empty()) {
            colored_text(WARNING_TEXT_COLOR, data.warning);
            name_value("calibration warning", data.warning);
        }
        return;
    }
    // Reached only without an error and without a texture, as both branches above return.
    if (calibration.status == stage::IN_PROGRESS) {
        ImGui::Spacing();
        ImGui::TextUnformatted("Processing ..");
        ImGui::Spacing();
    }
}

// Shows a film base's means: the labels come in threes, red, green, blue, first the normalised
// values and then their logarithms.
void render_measured_rgb(const color_checker_data& data, float width)
{
    // Returns before the style is pushed, so there is nothing to pop.
    if (data.measured_labels.empty())
        return;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3.0f, 1.0f));
    if (ImGui::BeginTable("RGB table", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders, ImVec2(width, 0.0f))) {
        ImGui::TableSetupColumn("");
        for (const char* channel : CHANNELS)
            ImGui::TableSetupColumn(channel);
        ImGui::TableHeadersRow();
        // Six labels make two rows; an incomplete group of three at the end is dropped by the
        // division, which keeps the index below within the list.
        const std::size_t rows = data.measured_labels.size() / 3;
        for (std::size_t row = 0; row < rows; ++row) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row == 0 ? "normalised" : "Log re. Full Scale");
            item_tooltip(row == 0 ? "The clear frame's mean raw value in each channel, 1 being the sensor's white: "
                                    "40 to 90 % is a good scanning exposure."
                                  : "The same as log10: the film base's density, with its sign turned, as the "
                                    "camera sees it.");
            for (std::size_t channel = 0; channel < 3; ++channel) {
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(data.measured_labels[3 * row + channel].c_str());
            }
        }
        ImGui::EndTable();
    }
    name_item("RGB table");
    ImGui::PopStyleVar();
}

// One row per patch, in one of two layouts of ten columns: densities grouped by channel, or a
// chart's camera densities followed by its published and fitted colours. The measured labels come
// in fours for a patch (the text of its tooltip, then red, green, blue), the reference and
// corrected ones in threes.
void render_patch_values(const color_checker_data& data, float width, float height)
{
    // Without a reference there is nothing to set the measurements against, so no table is drawn
    // at all.
    if (data.measured_labels.empty() || data.reference_labels.empty())
        return;
    // Densities: per channel the uncorrected, reference and calibrated values side by
    // side. A chart: the camera densities, then the chart's colour and the fitted one.
    const bool chart = is_chart(data.reference_type);
    static const char* const density_titles[] = {"", "Ur", "Rr", "Cr", "Ug", "Rg", "Cg", "Ub", "Rb", "Cb"};
    static const char* const chart_titles[] = {"", "Ur", "Ug", "Ub", "L*", "a*", "b*", "fit L*", "fit a*", "fit b*"};
    static const char* const uncorrected[] = {"uncorrected density (red)", "uncorrected density (green)",
                                              "uncorrected density (blue)"};
    static const char* const reference[] = {"reference density (red)", "reference density (green)",
                                            "reference density (blue)"};
    static const char* const calibrated[] = {"calibrated density (red)", "calibrated density (green)",
                                             "calibrated density (blue)"};
    static const char* const chart_colour[] = {"the chart's L* (D65)", "the chart's a* (D65)", "the chart's b* (D65)"};
    static const char* const fitted_colour[] = {"fitted L* (D65)", "fitted a* (D65)", "fitted b* (D65)"};
    // The reference and corrected lists may be shorter than the measured one; a missing value
    // shows as an empty cell.
    const auto label = [](const std::vector<std::string>& labels, std::size_t index) {
        return index < labels.size() ? labels[index] : std::string();
    };
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3.0f, 1.0f));
    // The identifier is part of the table's name, so ImGui keeps the column widths, order and
    // visibility of each target's table apart.
    const std::string name = fmt::format("patch values table No. {}", data.identifier);
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                  ImGuiTableFlags_Hideable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_BordersOuterV | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable(name.c_str(), 10, flags, ImVec2(width, height))) {
        // Keeps the header row in sight while the patches scroll; ImGui wants this set before the
        // first row.
        ImGui::TableSetupScrollFreeze(0, 1);
        static const char* const density_tips[] = {
            "patch",
            "U: uncorrected, the camera's red density above the film base",
            "R: reference, the red Status M density of the reference file, above its base",
            "C: calibrated, the camera's red density through the fitted transform",
            "U: uncorrected green",
            "R: reference green",
            "C: calibrated green",
            "U: uncorrected blue",
            "R: reference blue",
            "C: calibrated blue"};
        static const char* const chart_tips[] = {
            "patch",
            "the camera's red density above the film base",
            "the camera's green density above the film base",
            "the camera's blue density above the film base",
            "the chart's published colour: lightness L*",
            "the chart's published colour: a* (green to red)",
            "the chart's published colour: b* (blue to yellow)",
            "the colour the calibration gives the patch: L*",
            "the colour the calibration gives the patch: a*",
            "the colour the calibration gives the patch: b*"};
        // Both title arrays need the same length: the choice between them keeps its array type
        // only then, and the loop relies on that type for its end. The ten titles also match the
        // column count given to BeginTable.
        for (const char* title : chart ? chart_titles : density_titles)
            ImGui::TableSetupColumn(title);
        header_row(chart ? chart_titles : density_titles, chart ? chart_tips : density_tips, 10);
        // Four labels per patch, so 96 labels are 24 patches. An incomplete group at the end is
        // left out, and the unchecked reads of the measured labels below stay within the list.
        const std::size_t patches = data.measured_labels.size() / 4;
        const float swatch = ImGui::GetFrameHeight();
        // Only the rows in sight are submitted. The clipper works from one row height for the
        // whole list, which holds as long as no cell grows taller than the swatch.
        ImGuiListClipper clipper;
        clipper.Begin(int(patches));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const std::size_t k = std::size_t(row);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                // Three values per patch: row 2 reads indices 6 to 8 and so needs nine of them. A
                // patch without its values gets a black swatch.
                const bool measured = data.measured.size() >= 3 * k + 3;
                const double r = measured ? data.measured[3 * k] : 0.0;
                const double g = measured ? data.measured[3 * k + 1] : 0.0;
                const double b = measured ? data.measured[3 * k + 2] : 0.0;
                // The measured values are on a 16-bit scale and ImGui takes 0 to 1: 32768 becomes
                // about 0.5.
                const ImVec4 color(float(r / 65535.0), float(g / 65535.0), float(b / 65535.0), 1.0f);
                // The swatch is a button, so the same colour is set for its plain, hovered and
                // pressed states; otherwise it would change under the mouse. The pop below must
                // match these three pushes.
                ImGui::PushStyleColor(ImGuiCol_Button, color);
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, color);
                ImGui::PushStyleColor(ImGuiCol_ButtonActive, color);
                // Text after ## serves as the button's identity and is not displayed, so the
                // square shows nothing but its colour.
                ImGui::Button(fmt::format("##swatch-{:.0f}-{:.0f}-{:.0f}", r, g, b).c_str(), ImVec2(swatch, swatch));
                ImGui::PopStyleColor(3);
                item_tooltip(data.measured_labels[4 * k]);
                ImGui::SameLine();
                ImGui::TextUnformatted(fmt::format("{:2d}", row + 1).c_str());
                item_tooltip(data.measured_labels[4 * k]);
                if (chart) {
                    // The first of a patch's four labels is the tooltip's, hence the 1: row 2
                    // takes its channels from indices 9, 10 and 11.
                    for (std::size_t channel = 0; channel < 3; ++channel)
                        cell(CHANNEL_COLORS[channel], data.measured_labels[4 * k + 1 + channel], uncorrected[channel]);
                    for (std::size_t axis = 0; axis < 3; ++axis)
                        cell(LAB_VALUE_COLOR, label(data.reference_labels, 3 * k + axis), chart_colour[axis]);
                    for (std::size_t axis = 0; axis < 3; ++axis)
                        cell(LAB_VALUE_COLOR, label(data.corrected_labels, 3 * k + axis), fitted_colour[axis]);
                    // A chart's row is complete at nine cells after the patch; going on would add
                    // the density cells to it as well.
                    continue;
                }
                // The three values of one channel stand next to each other, in the order of
                // density_titles: for red the columns Ur, Rr, Cr. Row 2 reads its green reference
                // at index 3 x 2 + 1 = 7.
                for (std::size_t channel = 0; channel < 3; ++channel) {
                    const ImU32 text_color = CHANNEL_COLORS[channel];
                    cell(text_color, data.measured_labels[4 * k + 1 + channel], uncorrected[channel]);
                    cell(text_color, label(data.reference_labels, 3 * k + channel), reference[channel]);
                    cell(text_color, label(data.corrected_labels, 3 * k + channel), calibrated[channel]);
                }
            }
        }
        ImGui::EndTable();
    }
    name_item("patch values");
    ImGui::PopStyleVar();
}

// Draws the fit's own account of itself or the density errors, then a table of colour differences
// for both colour models. It works alike in the outer table's third column and below that table,
// as it draws in whatever place is current.
void render_transform_results(const transform_data& transform, float cell_width)
{
    const ImGuiTableFlags flags = ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_RowBg |
                                  ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersV;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(3.0f, 1.0f));
    // A chart's fit has no reference densities to miss: it tells the form it kept.
    if (!transform.fit_summary.empty()) {
        // The summary is passed as an argument and not as the format, so a percent sign in it is
        // printed as it is.
        ImGui::TextWrapped("%s", transform.fit_summary.c_str());
        name_value("fit summary", transform.fit_summary);
    } else {
        render_density_errors(transform, cell_width, flags);
    }
    spacings(2);
    // Both colour models' figures, side by side in one table.
    ImGui::TextUnformatted("Color Difference (dE*ab)");
    item_tooltip("CIE 1976 colour difference between each patch's colour and the colour the calibration gives "
                 "it: about 1 is just noticeable side by side, 2 to 3 noticeable, above 5 a different colour.\n"
                 "\"scene, left out\": each patch fitted without it, which is how well colours off the chart come "
                 "out.");
    if (ImGui::BeginTable("Color Difference", 5, flags, ImVec2(7.0f * cell_width + 24.0f, 0.0f))) {
        // Under equal stretching the other four columns weigh 1 each, so this one takes 2.2 of 6.2
        // parts, about 35 % of the width, for the longer names.
        ImGui::TableSetupColumn("model", ImGuiTableColumnFlags_WidthStretch, 2.2f);
        for (const char* title : {"min", "max", "mean", "Std. Dev."})
            ImGui::TableSetupColumn(title);
        ImGui::TableHeadersRow();
        // The lists are pointed to, not copied. Their values are placed by position, so each list
        // must hold its figures in the order min, max, mean, standard deviation.
        const std::pair<const char*, const std::vector<std::string>*> rows[] = {
            {"density", &transform.statistics_labels},
            {"scene", &transform.scene_statistics_labels},
            {"scene, left out", &transform.cross_validated_labels}};
        for (const auto& [model, labels] : rows) {
            // A model that was not fitted, or not tested with patches left out, gives no row
            // instead of a blank one.
            if (labels->empty())
                continue;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(model);
            for (const std::string& value : *labels) {
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(value.c_str());
            }
        }
        ImGui::EndTable();
    }
    name_item("Color Difference");
    // Undoes the push at the top; no path leaves the function in between.
    ImGui::PopStyleVar();
}

}  // namespace app
