/*
 * Draws one frame of the window on the thread of the OpenGL context. Retired textures go first,
 * then a root window covering the whole work area shows the screen that state.view selects, and
 * the large view and the popups follow outside it. Everything is laid out anew from the state on
 * each call, so switching screens takes no more than a new value in state.view.
 */
#include "app/screens/render.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app/screens/calibration_screen.hpp"
#include "app/screens/crop_screen.hpp"
#include "app/screens/large_view.hpp"
#include "app/screens/main_screen.hpp"
#include "app/screens/preview_panel.hpp"
#include "app/widgets/widgets.hpp"

namespace app {

void render(gui::platform&, application_state& state)
{
    // Textures the workers let go of are deleted here, on the thread of the OpenGL context.
    delete_retired_textures(state);

    // At 1440 x 900 the ratios are 0.9 and 1.0 and the smaller one sets the scale, 0.9; at 1920 x
    // 1080 both are 1.2 and the clamp holds it at 1.0.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Smaller screens get smaller type, down to 16 pixels on a 1280 x 720 laptop.
    ImGui::GetIO().FontGlobalScale =
        std::clamp(std::min(viewport->WorkSize.x / 1600.0f, viewport->WorkSize.y / 900.0f), 0.8f, 1.0f);
    name_value("window size", fmt::format("{:.0f} {:.0f}", viewport->WorkSize.x, viewport->WorkSize.y));
    ImGui::SetNextWindowPos(viewport->WorkPos, ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(viewport->WorkSize);
#ifdef IMGUI_HAS_VIEWPORT
    ImGui::SetNextWindowViewport(viewport->ID);
#endif
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("lumaret", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float font_size = ImGui::GetFontSize();
    switch (state.view) {
    case screen::CONVERT:
        request_live_preview(state);
        // Sized in type heights, so the panel shrinks with the scale: type of 16 pixels makes it
        // 368 pixels high.
        ImGui::BeginChild("parameters", ImVec2(avail.x, 23.0f * font_size), true,
                          ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
        parameters_panel(state, avail.x / 2.0f, 18.0f * font_size);
        ImGui::EndChild();
        preview_panel(state);
        break;
    case screen::PREVIEW:
        render_crop(state, avail, font_size);
        break;
    case screen::CALIBRATE:
        render_calibrate(state, avail.x);
        break;
    case screen::NONE:
        break;
    }
    ImGui::End();
    render_large_view(state, font_size);
    ImGui::PopStyleVar();

    // Drawn after the pop, so that the popups keep the rounding of the style.
    render_critical_error(state, font_size);
    render_session_notice(state, font_size);
    render_calibration_warning(state, font_size);
}

}  // namespace app
