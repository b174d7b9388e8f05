#pragma once

#include <functional>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "gui/platform.hpp"

namespace gui {

// The window and its frame loop; each frame draws the state of type T with the
// render callback.
template <typename T>
class application {
public:
    using render_callback = std::function<void(platform&, T&)>;

    application(const char* title, render_callback render, const GLFWimage* icon, int min_width, int min_height,
                int max_width, int max_height)
        : platform_(title, min_width, min_height, max_width, max_height),
          window(platform_.window.get()),
          io(&platform_.context.io()),
          render_function(std::move(render))
    {
        // X11 shows it in the title bar and the task switcher.
        if (icon != nullptr)
            glfwSetWindowIcon(window, 1, icon);
    }

    // Until the user closes the window.
    void run(T& state)
    {
        while (!glfwWindowShouldClose(window)) {
            glfwPollEvents();
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            render_function(platform_, state);
            ImGui::Render();
            glfwGetFramebufferSize(window, &display_width, &display_height);
            glViewport(0, 0, display_width, display_height);
            const ImVec4& c = platform_.clear_color;
            glClearColor(c.x * c.w, c.y * c.w, c.z * c.w, c.w);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
#ifdef IMGUI_HAS_VIEWPORT
            if (io->ConfigFlags & ImGuiConfigFlags_ViewportsEnable) {
                GLFWwindow* current = glfwGetCurrentContext();
                ImGui::UpdatePlatformWindows();
                ImGui::RenderPlatformWindowsDefault();
                glfwMakeContextCurrent(current);
            }
#endif
            glfwSwapBuffers(window);
        }
    }

    GLFWwindow* handle() const { return window; }

private:
    platform platform_;
    GLFWwindow* window;
    ImGuiIO* io;
    int display_width = 0;
    int display_height = 0;
    render_callback render_function;
};

}  // namespace gui
