#include "app/render.hpp"

#include <imgui.h>

namespace app {

void render(gui::platform&, application_state& state)
{
    // Textures the workers let go of are deleted here, on the thread of the OpenGL context.
    delete_retired_textures(state);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::Begin("Lumaret", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted("Lumaret converts photographs of colour negatives into positives.");
    ImGui::End();
}

}  // namespace app
