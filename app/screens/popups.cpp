#include <string>

#include "app/screens/render.hpp"
#include "app/widgets/widgets.hpp"

namespace app {

namespace {

// A centred modal with `text` and a "Close" button; true when "Close" was clicked.
bool message_popup(const char* title, const std::string& text, float font_size)
{
    ImGui::OpenPopup(title);
    const ImVec2 text_size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 close_size = button_size("Close", font_size);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(text_size.x + 8.0f * font_size,
                                    text_size.y + (close_size.y + font_size) + 4.0f * font_size),
                             ImGuiCond_Appearing);
    bool closed = false;
    if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Indent();
        spacings(2);
        ImGui::TextUnformatted(text.c_str());
        ImGui::Spacing();
        ImGui::Separator();
        spacings(2);
        closed = sized_button("Close", font_size);
        ImGui::SetItemDefaultFocus();
        ImGui::Unindent();
        if (closed)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    return closed;
}

}  // namespace

void render_critical_error(application_state& state, float font_size)
{
    std::string error;
    {
        const std::lock_guard lock(state.state_mutex);
        error = state.critical_error;
    }
    if (error.empty() || !message_popup("Critical Error", error, font_size))
        return;
    {
        // A newer error that arrived meanwhile gets its own popup.
        const std::lock_guard lock(state.state_mutex);
        if (state.critical_error == error)
            state.critical_error.clear();
    }
    if (state.status == stage::IN_PROGRESS || state.calibration.status == stage::IN_PROGRESS) {
        state.status = stage::NOT_STARTED;
        state.calibration.status = stage::NOT_STARTED;
        state.commands.send(thread_identifier::RAW, command::CANCEL);
        state.commands.send(thread_identifier::CONVERT, command::CANCEL);
        state.commands.send(thread_identifier::CALIBRATE, command::CANCEL);
    }
}

void render_calibration_warning(application_state& state, float font_size)
{
    {
        const std::lock_guard lock(state.state_mutex);
        if (!state.critical_error.empty())
            return;
    }
    if (!state.display_calibration_warning)
        return;
    if (message_popup("Warning",
                      "Your system is not calibrated. Click \"New Calibration\" to create a set of calibration\n"
                      "parameters for your camera, lens and light source using Lumaret Calibration Targets.\n"
                      "The Default settings will most likely produce unsatisfactory results.",
                      font_size))
        state.display_calibration_warning = false;
}

}  // namespace app
