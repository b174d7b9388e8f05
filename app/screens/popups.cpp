/*
 * Shows the application's modal messages in order of urgency: a critical error holds back the
 * session notice, and both hold back the calibration warning. The popup is opened anew in every
 * frame in which its condition holds, so it goes away for good only when the caller clears that
 * condition after "Close". Text shared with other threads is copied or tested under state_mutex,
 * which is released before anything is drawn. Closing an error also ends or resets the run it
 * interrupted.
 */
#include <algorithm>
#include <string>

#include "app/screens/render.hpp"
#include "app/widgets/widgets.hpp"

namespace app {

namespace {

// A centred modal with `text` and a "Close" button, and with `never_again` a box to
// tick against its showing again; true when "Close" was clicked.
bool message_popup(const char* title, const std::string& text, float font_size, bool* never_again = nullptr)
{
    ImGui::OpenPopup(title);
    // A long message wraps within the screen rather than running off it.
    const float wrap = std::max(wrap_width(), 0.5f * ImGui::GetMainViewport()->WorkSize.x);
    const ImVec2 text_size = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap);
    const ImVec2 close_size = button_size("Close", font_size);
    // Places the popup's middle on the screen's middle, and only when it appears, so it is not
    // pulled back if the user moves it.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(text_size.x + 8.0f * font_size,
                                    text_size.y + (close_size.y + font_size) + 4.0f * font_size),
                             ImGuiCond_Appearing);
    bool closed = false;
    if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Indent();
        spacings(2);
        // The wrap position counts from the window's edge, so the indented cursor is added to give
        // the text the width it was measured with.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        ImGui::Separator();
        spacings(2);
        if (never_again != nullptr) {
            ImGui::Checkbox("Do not show this again", never_again);
            name_item("Do not show this again");
            spacings(2);
        }
        closed = sized_button("Close", font_size);
        ImGui::SetItemDefaultFocus();
        ImGui::Unindent();
        if (closed)
            ImGui::CloseCurrentPopup();
        // Belongs inside the branch: ImGui allows EndPopup only after BeginPopupModal returned
        // true.
        ImGui::EndPopup();
    }
    return closed;
}

// Locks state_mutex itself, so it is called with the mutex free. A thumbnail still waiting in the
// queue counts as output too.
bool output_textures_empty(application_state& state)
{
    const std::lock_guard lock(state.state_mutex);
    return state.conversion.output_textures.empty() && state.conversion.output_thumbnails.size() == 0;
}

}  // namespace

void render_critical_error(application_state& state, float font_size)
{
    std::string error;
    {
        const std::lock_guard lock(state.state_mutex);
        error = state.critical_error;
    }
    // Nothing below runs until "Close" is clicked; up to then a run in progress is left alone. The
    // popup shows the copy, so the text stays whole if another thread replaces the error.
    if (error.empty() || !message_popup("Critical Error", error, font_size))
        return;
    {
        // A newer error that arrived meanwhile gets its own popup.
        const std::lock_guard lock(state.state_mutex);
        if (state.critical_error == error)
            state.critical_error.clear();
    }
    // A run the error ended shows no finished bar: back to the start.
    const bool nothing_written = state.status == stage::COMPLETE && output_textures_empty(state);
    if (nothing_written) {
        reset_state(state, false, false);
        state.status = stage::NOT_STARTED;
    }
    // One error ends both a conversion and a calibration, whichever is running, so all three
    // worker threads are told to cancel.
    if (state.status == stage::IN_PROGRESS || state.calibration.status == stage::IN_PROGRESS) {
        state.status = stage::NOT_STARTED;
        state.calibration.status = stage::NOT_STARTED;
        state.commands.send(thread_identifier::RAW, command::CANCEL);
        state.commands.send(thread_identifier::CONVERT, command::CANCEL);
        state.commands.send(thread_identifier::CALIBRATE, command::CANCEL);
    }
}

void render_session_notice(application_state& state, float font_size)
{
    {
        const std::lock_guard lock(state.state_mutex);
        // The block ends the lock before the popup is drawn. The notice is kept and appears once
        // the error has been closed.
        if (!state.critical_error.empty())
            return;
    }
    if (!state.session_notice.empty() && message_popup("Last session", state.session_notice, font_size))
        state.session_notice.clear();
}

void render_calibration_warning(application_state& state, float font_size)
{
    {
        const std::lock_guard lock(state.state_mutex);
        if (!state.critical_error.empty())
            return;
    }
    // Waits for the notice to be closed, so the two modals do not compete.
    if (!state.display_calibration_warning || !state.session_notice.empty())
        return;
    // The tick box writes straight into the state, apart from the flag that shows the warning,
    // which "Close" clears whether or not the box is ticked.
    if (message_popup("Warning",
                      "Your system is not calibrated. Click \"New Calibration\" to create a set of calibration\n"
                      "parameters for your camera, lens and light source using Lumaret Calibration Targets.\n"
                      "The Default settings will most likely produce unsatisfactory results.",
                      font_size, &state.calibration_warning_dismissed))
        state.display_calibration_warning = false;
}

}  // namespace app
