/*
 * Provides the drawing helpers the screens are built from, on top of Dear ImGui. Buttons, combo
 * entries and shown values also pass through name_item and name_value to the automation map. Since
 * name_item and item_tooltip refer to the item drawn last, they must be called directly after it.
 * Pushed styles, wrap positions and ids are popped before each helper returns, so callers find the
 * style stack as they left it.
 */
#include "app/widgets/widgets.hpp"

#include <algorithm>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/dialogs/dialog_backends.hpp"
#include "gui/automation.hpp"

namespace app {

void separator_text(const char* text)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiStyle& style = ImGui::GetStyle();
    constexpr float padding = 20.0f;  // the line before the text
    constexpr float thickness = 3.0f;
    // The last argument leaves out whatever follows "##" in the label; the text drawn below is cut
    // at the same place, so width and drawing agree.
    const ImVec2 text_size = ImGui::CalcTextSize(text, nullptr, true);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float end_x = start.x + ImGui::GetContentRegionAvail().x;
    const float height = text_size.y + 2.0f * style.FramePadding.y;
    const float line_y = start.y + height * 0.5f;
    const ImU32 line_color = ImGui::GetColorU32(ImGuiCol_Separator);
    const float text_x = start.x + padding;
    // The first line ends one item spacing before the text. With a spacing of 8 it is 12 pixels
    // long and the text starts at 20.
    window->DrawList->AddLine(ImVec2(start.x, line_y), ImVec2(text_x - style.ItemSpacing.x, line_y), line_color,
                              thickness);
    window->DrawList->AddText(ImVec2(text_x, start.y + style.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text), text,
                              ImGui::FindRenderedTextEnd(text));
    const float after_text = text_x + text_size.x + style.ItemSpacing.x;
    // A text that reaches the right edge gets no second line, which would otherwise run backwards.
    if (after_text < end_x)
        window->DrawList->AddLine(ImVec2(after_text, line_y), ImVec2(end_x, line_y), line_color, thickness);
    // Drawing into the draw list takes up no layout space; without this dummy the next widget
    // would be placed on top of the rule.
    ImGui::Dummy(ImVec2(end_x - start.x, height));
}

float wrap_width()
{
    // With a font size of 20 and a work area 1000 wide, the limits are 720 and 600, so text wraps
    // at 600.
    return std::min(36.0f * ImGui::GetFontSize(), 0.6f * ImGui::GetMainViewport()->WorkSize.x);
}

void item_tooltip(const char* text)
{
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        return;
    // A long explanation is wrapped, not run off the window.
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(wrap_width());
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool select_button(const char* label)
{
    // Looked up once, at the first call, and kept; a helper installed while the program runs is
    // noticed only after a restart.
    static const bool helper = [] {
        const pfd_settings found;
        return found.zenity || found.qarma || found.matedialog || found.kdialog;
    }();
    constexpr const char* NO_HELPER =
        "No file dialog helper is installed, so Select cannot open a dialog.\nInstall one of zenity (GNOME: "
        "sudo apt install zenity), kdialog (KDE), qarma or matedialog,\nor type or paste the path into the field.";
    const bool clicked = named_button(label);
    if (helper)
        return clicked;
    // Must come before the popup code, while the button is still the last item.
    item_tooltip(NO_HELPER);
    ImGui::PushID(label);  // each button its own popup
    // Opening and drawing the popup must both happen inside the pushed id, or the two names would
    // not match.
    if (clicked)
        ImGui::OpenPopup("No file dialog");
    if (ImGui::BeginPopupModal("No file dialog", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(NO_HELPER);
        name_value("no file dialog", "shown");
        ImGui::Spacing();
        if (named_button("Close##no file dialog"))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopID();
    // False even after a click, so the caller does not try to open a dialog that cannot appear.
    return false;
}

float stepper_width(const char* widest)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // The text with its padding on both sides, plus two square buttons, each as wide as a frame is
    // high and set off by the inner spacing.
    return ImGui::CalcTextSize(widest).x + 2.0f * style.FramePadding.x +
           2.0f * (ImGui::GetFrameHeight() + style.ItemInnerSpacing.x);
}

void spacings(int count)
{
    for (int i = 0; i < count; ++i)
        ImGui::Spacing();
}

ImVec2 button_size(const char* label, float font_size)
{
    const float size = font_size < 0.0f ? ImGui::GetFontSize() : font_size;
    const ImVec2 text = ImGui::CalcTextSize(label);
    // Half a font size on each side across and down in all but width, which gets a whole one: a
    // label of 80 by 20 at size 20 gives 120 by 40. The label is measured in the current font even
    // when another size is passed.
    return ImVec2(2.0f * size + text.x, text.y + size);
}

bool sized_button(const char* label, float font_size)
{
    return named_button(label, button_size(label, font_size));
}

bool named_button(const char* label, const ImVec2& size)
{
    const bool clicked = ImGui::Button(label, size);
    name_item(label);
    return clicked;
}

void name_item(const std::string& name)
{
    gui::automation::name_item(name);
}

void name_value(const std::string& name, const std::string& value)
{
    gui::automation::name_value(name, value);
}

int combo_entries(int index, const std::vector<std::string>& names, const std::string& automation_prefix)
{
    int result = index;
    for (int i = 0; i < int(names.size()); ++i) {
        const bool selected = i == index;
        // The loop goes on after a click, so the remaining entries are still drawn and named in
        // that frame.
        if (ImGui::Selectable(names[std::size_t(i)].c_str(), selected))
            result = i;
        name_item(automation_prefix + names[std::size_t(i)]);
        if (selected)
            ImGui::SetItemDefaultFocus();
    }
    return result;
}

bool text_input(const char* id, std::string& text, float width, bool colored, ImU32 color)
{
    if (colored)
        ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::InputText(id, &text);
    if (colored)
        ImGui::PopStyleColor();
    return changed;
}

void colored_text(ImU32 color, const std::string& text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
}

}  // namespace app
