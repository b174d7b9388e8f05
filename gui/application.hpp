#pragma once

#include <chrono>
#include <functional>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "gui/automation.hpp"
#include "gui/key_release.hpp"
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

    // Until the user closes the window. Input wakes the loop at once; without input
    // the frames slow down to 20 a second, enough for progress, so that without a
    // display's vertical sync the window does not take a whole core from the workers.
    void run(T& state)
    {
        using clock = std::chrono::steady_clock;
        using seconds = std::chrono::duration<double>;
        constexpr seconds busy_period(1.0 / 60.0);
        constexpr seconds idle_period(1.0 / 20.0);
        constexpr seconds busy_after_input(1.0);
        auto frame_start = clock::now();
        auto last_input = frame_start;
        auto last_fit = frame_start;
        while (!glfwWindowShouldClose(window)) {
            // The window manager's frame, and the screen, may change: a look a second.
            if (clock::now() - last_fit > seconds(1.0)) {
                platform_.window.fit_work_area();
                last_fit = clock::now();
            }
            const seconds period = clock::now() - last_input < busy_after_input ? busy_period : idle_period;
            const seconds rest = period - (clock::now() - frame_start);
            release_held_keys(window);
            if (rest.count() > 0.0) {
                const auto wait_start = clock::now();
                glfwWaitEventsTimeout(rest.count());
                if (clock::now() - wait_start < rest)
                    last_input = clock::now();
            } else {
                glfwPollEvents();
            }
            frame_start = clock::now();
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
            automation::end_frame(std::chrono::duration<double, std::milli>(clock::now() - frame_start).count());
        }
    }

    GLFWwindow* handle() const { return window; }

    // Where the window layout is kept (by default nowhere); before run.
    void keep_layout_in(std::string path) { platform_.context.keep_layout_in(std::move(path)); }

private:
    platform platform_;
    GLFWwindow* window;
    ImGuiIO* io;
    int display_width = 0;
    int display_height = 0;
    render_callback render_function;
};

}  // namespace gui
