#pragma once

#include <string>

#include <imgui.h>

struct GLFWwindow;

namespace gui {

// Raises every GLFW error as std::runtime_error "GLFW Error <code><description>".
void glfw_error_callback(int error, const char* description);

// The GLFW library.
class initialiser {
public:
    initialiser();
    initialiser(const initialiser&) = delete;
    initialiser& operator=(const initialiser&) = delete;
    ~initialiser();
};

// The window and its OpenGL 3.2 core context, current on the creating thread. It
// opens at least at its minimum size: without a window manager nothing enforces
// the size limits or maximises it.
class window {
public:
    window(const char* title, int min_width, int min_height, int max_width, int max_height);
    window(const window&) = delete;
    window& operator=(const window&) = delete;
    ~window();

    GLFWwindow* get() const { return handle; }
    const char* glsl_version() const { return glsl.c_str(); }

    // Keeps the size limits within the monitor's work area (the screen less its
    // panels) with the window manager's frame around the window, which is known only
    // once the window is shown: a 1280 x 720 minimum would put the bottom of the
    // window off a 1280 x 720 screen under a title bar.
    void fit_work_area();

private:
    GLFWwindow* handle = nullptr;
    std::string glsl = "#version 150";
    int wanted_min_width;
    int wanted_min_height;
    int max_width;
    int max_height;
    int limits[2] = {-1, -1};  // the minimum size set last
};

// The Dear ImGui context, with the application's font. It keeps no layout file
// unless told where: ImGui's default is the working directory of whoever started us.
class context {
public:
    context();
    context(const context&) = delete;
    context& operator=(const context&) = delete;
    ~context();

    ImGuiIO& io() const { return ImGui::GetIO(); }

    // Before the first frame: where the window layout is read from and saved to.
    void keep_layout_in(std::string path);

private:
    std::string layout_file;
    ImVector<ImWchar> glyph_ranges;  // read when the font atlas is built, after construction
};

// ImGui's GLFW and OpenGL 3 backends.
class backend {
public:
    backend(GLFWwindow* window, const char* glsl_version);
    backend(const backend&) = delete;
    backend& operator=(const backend&) = delete;
    ~backend();
};

// Everything a frame needs, built in this order and torn down in reverse.
class platform {
public:
    platform(const char* title, int min_width, int min_height, int max_width, int max_height);

    ImVec4 clear_color{0.0f, 0.0f, 0.0f, 1.0f};
    initialiser glfw;
    gui::window window;
    gui::context context;
    gui::backend backend;
};

}  // namespace gui
