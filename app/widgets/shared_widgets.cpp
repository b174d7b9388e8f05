/*
 * Draws the inputs that several screens share: film-base densities, the film-stock combo, and path
 * fields with a file dialog button. They work in immediate mode: each call draws one frame, edits
 * the caller's value in place or returns the new one, and names its items for the automation map.
 * The path widgets build on each other, from the plain field with its validity colour to the field
 * with a button, and report through filename_status what happened in this frame.
 */
#include "app/widgets/shared_widgets.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/widgets/path_checks.hpp"
#include "app/widgets/widgets.hpp"
#include "common/paths.hpp"

namespace app {

namespace {

constexpr float BASE_DENSITY_LOWEST = -0.3f;
constexpr float BASE_DENSITY_HIGHEST = 4.81648f;

}  // namespace

void base_color_input(float* density, const char** labels, float indent)
{
    static const char* const ids[] = {"##red", "##green", "##blue"};
    static const char* const tooltips[] = {"log density of the red channel", "log density of the green channel",
                                           "log density of the blue channel"};
    const float h = ImGui::GetFrameHeight();
    const float w = stepper_width("0.00");
    // A density d lets through 10^-d of the light: 0 gives a full channel, 0.3 about half.
    // Negative densities give values above 1, which Dear ImGui caps when it packs the colour.
    const ImVec4 swatch(std::pow(10.0f, -density[0]), std::pow(10.0f, -density[1]), std::pow(10.0f, -density[2]),
                        1.0f);

    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent * h);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Film Base");
    item_tooltip("Use \"Preview and Crop\" to determine film base density from a RAW image");
    ImGui::SameLine();
    // The same colour for all three button states keeps the swatch from changing under the mouse.
    // The pop below must count as many colours as are pushed here.
    ImGui::PushStyleColor(ImGuiCol_Button, swatch);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, swatch);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, swatch);
    ImGui::Button("##base-color-swatch-button", ImVec2(h, h));
    ImGui::PopStyleColor(3);
    item_tooltip("color of the film base");
    for (int channel = 0; channel < 3; ++channel) {
        ImGui::SameLine(0.0f, 0.5f * h);
        ImGui::TextUnformatted(labels[channel]);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(w);
        ImGui::InputFloat(ids[channel], &density[channel], 0.01f, 0.1f, "%.2f");
        // Adding 2 skips the "##" of the id, so "##red" becomes "red_base".
        name_item(ids[channel] + 2 + std::string("_base"));
        item_tooltip(tooltips[channel]);
        // Clamped in every frame, not only after an edit, so a value set elsewhere is also brought
        // into range once the input is drawn.
        density[channel] = std::clamp(density[channel], BASE_DENSITY_LOWEST, BASE_DENSITY_HIGHEST);
    }
    name_value("film base", fmt::format("{:.3f} {:.3f} {:.3f}", density[0], density[1], density[2]));
}

int select_film(int index, const std::vector<std::string>& films, float width)
{
    // An index outside the list is treated like -1, so the lookup below cannot run past the end.
    const bool none = index < 0 || index >= int(films.size());
    const char* preview = none ? "Select film stock" : films[std::size_t(index)].c_str();
    ImGui::PushItemWidth(width);
    if (none)
        ImGui::PushStyleColor(ImGuiCol_Text, INVALID_TEXT_COLOR);
    // Every stock in view: a list that scrolls hides some of them.
    const bool open = ImGui::BeginCombo("##film_stock", preview, ImGuiComboFlags_HeightLargest);
    // Popped before the tooltip and the entries are drawn, so that only the closed combo has the
    // warning colour.
    if (none)
        ImGui::PopStyleColor();
    name_item("film_stock");
    name_value("film_stock", preview);
    if (none && ImGui::IsItemHovered())
        ImGui::SetTooltip("Please select a film stock from this dropdown box.");
    int result = index;
    if (open) {
        // The entries get their own white text, whatever text colour the surrounding screen has
        // pushed.
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
        result = combo_entries(index, films, "film:");
        ImGui::PopStyleColor();
        ImGui::EndCombo();
    }
    ImGui::PopItemWidth();
    return result;
}

std::string get_start_directory(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path directory = path;
    // A file opens its own directory, a directory opens itself, and anything else, an empty path
    // included, falls back to OUTPUT_PATH.
    if (file_exists(path))
        directory = directory.parent_path();
    std::error_code error;
    if (!fs::is_directory(directory, error))
        directory = common::OUTPUT_PATH;
    return directory.string() + "/";
}

filename_status input_filename(const char* label, std::string* path, float width, unsigned int invalid_color)
{
    // The colour is chosen from the text before this frame's edit, so it follows a change one
    // frame later; the returned status already judges the new text.
    const bool changed = text_input(label, *path, width, !file_exists(*path), invalid_color);
    name_item(label);
    if (!changed)
        return filename_status::UNCHANGED;
    return file_exists(*path) ? filename_status::VALID : filename_status::INVALID;
}

filename_status render_file_selection(bool disabled, std::string& path, float width, const std::string& tooltip,
                                      const std::string& label, const std::string& button_label, file_select& dialog,
                                      const std::string& start_path, const std::string& title,
                                      std::vector<std::string> filters)
{
    ImGui::BeginDisabled(disabled);
    filename_status status = input_filename(label.c_str(), &path, width, INVALID_TEXT_COLOR);
    item_tooltip(tooltip);
    ImGui::SameLine();
    // The button is called first in the condition so that it is drawn even when disabled.
    if (select_button(button_label.c_str()) && !disabled) {
        // The dialog starts from start_path, which may differ from the edited path. The path is
        // not changed here; DIALOG tells the caller that a choice is pending in the dialog object.
        dialog.dialog = std::make_unique<pfd::open_file>(title, get_start_directory(start_path), filters,
                                                         pfd::opt::force_overwrite);
        status = filename_status::DIALOG;
    }
    ImGui::EndDisabled();
    return status;
}

}  // namespace app
