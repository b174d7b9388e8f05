/*
 * Brings up what a frame needs and takes it down again: GLFW, a window with an OpenGL context, the
 * ImGui context with its font, and the backends that join them. Each step relies on the one
 * before, so the member order in platform is the order of construction, and the destructors undo
 * it backwards. Failures in the GLFW and window steps leave as exceptions from the constructors.
 */
#include "gui/platform.hpp"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>

#include "gui/key_release.hpp"
#include <backends/imgui_impl_opengl3.h>

#include "gui/embedded.hpp"

namespace gui {

void glfw_error_callback(int error, const char* description)
{
    throw std::runtime_error(fmt::format("GLFW Error {}{}", error, description));
}

initialiser::initialiser()
{
    // GLFW allows this call before glfwInit, so a failure of the initialisation itself reaches the
    // callback too.
    glfwSetErrorCallback(glfw_error_callback);
    // With the callback installed a failure throws; without a display it may only report.
    if (glfwInit() != GLFW_TRUE)
        throw std::runtime_error("Unable to initialise GLFW");
}

initialiser::~initialiser()
{
    glfwTerminate();
}

window::window(const char* title, int min_width, int min_height, int max_width, int max_height)
    : wanted_min_width(min_width), wanted_min_height(min_height), max_width(max_width), max_height(max_height)
{
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_MAXIMIZED, GLFW_TRUE);
    // A minimum of 1280 x 720 opens at that size, while one of 640 x 480 opens at 900 x 600.
    handle = glfwCreateWindow(std::max(900, min_width), std::max(600, min_height), title, nullptr, nullptr);
    if (handle == nullptr)
        throw std::runtime_error("Unable to create GLFW window");
    glfwMaximizeWindow(handle);
    fit_work_area();
    glfwMakeContextCurrent(handle);
    // The swap interval and the OpenGL loader both act on the current context, so the window has
    // to be made current first.
    glfwSwapInterval(1);
    if (gladLoadGL(glfwGetProcAddress) == 0) {
        // The destructor does not run for an object whose constructor throws, so the window is
        // destroyed by hand here.
        glfwDestroyWindow(handle);
        throw std::runtime_error("Unable to context to OpenGL");
    }
}

void window::fit_work_area()
{
    int width = wanted_min_width, height = wanted_min_height;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        int x = 0, y = 0, area_width = 0, area_height = 0;
        glfwGetMonitorWorkarea(monitor, &x, &y, &area_width, &area_height);
        int left = 0, top = 0, right = 0, bottom = 0;
        glfwGetWindowFrameSize(handle, &left, &top, &right, &bottom);
        if (area_width > 0 && area_height > 0) {
            // With a work area 690 high and a title bar of 30, a wanted minimum of 720 becomes
            // min(720, 660) = 660.
            width = std::min(width, area_width - left - right);
            height = std::min(height, area_height - top - bottom);
        }
    }
    // The frame loop calls this about once a second; unchanged limits end here, without maximising
    // the window again.
    if (width == limits[0] && height == limits[1])
        return;
    limits[0] = width;
    limits[1] = height;
    glfwSetWindowSizeLimits(handle, width, height, max_width, max_height);
    // A maximised window takes the work area anew within the new limits.
    if (glfwGetWindowAttrib(handle, GLFW_MAXIMIZED) == GLFW_TRUE)
        glfwMaximizeWindow(handle);
}

window::~window()
{
    if (handle != nullptr)
        glfwDestroyWindow(handle);
}

context::context()
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
    // Opaque lists over the panels, and disabled controls that plainly look locked.
    ImGui::GetStyle().Colors[ImGuiCol_PopupBg].w = 1.0f;
    ImGui::GetStyle().DisabledAlpha = 0.4f;
    ImGuiIO& settings = ImGui::GetIO();
    settings.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    settings.IniFilename = nullptr;
#ifdef IMGUI_HAS_DOCK
    settings.ConfigFlags |= ImGuiConfigFlags_DockingEnable;
#endif
#ifdef IMGUI_HAS_VIEWPORT
    settings.ConfigFlags |= ImGuiConfigFlags_ViewportsEnable;
    ImGui::GetStyle().WindowRounding = 0.0f;
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
#endif
    ImFontConfig font;
    // Otherwise the atlas would try to free a static array.
    font.FontDataOwnedByAtlas = false;  // the bytes are compiled in
    // File names come in every European script: Latin with its extensions (Polish,
    // Czech, Turkish...), Greek and Cyrillic, with typographic dashes and quotes.
    static constexpr ImWchar MORE_RANGES[] = {0x0100, 0x024F, 0x0370, 0x03FF, 0x2010, 0x2027, 0x20AC, 0x20AC, 0};
    ImFontGlyphRangesBuilder ranges;
    ranges.AddRanges(settings.Fonts->GetGlyphRangesCyrillic());
    ranges.AddRanges(MORE_RANGES);
    // The builder merges the overlapping ranges into one zero-terminated list. The atlas keeps a
    // pointer to it, which is why the list is a member and not a local.
    ranges.BuildRanges(&glyph_ranges);
    settings.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(embedded::roboto_regular),
                                         int(embedded::roboto_regular_size), 20.0f, &font, glyph_ranges.Data);
}

context::~context()
{
    // A layout may be saved here; layout_file is still alive, since members are destroyed after
    // this body.
    ImGui::DestroyContext();
}

void context::keep_layout_in(std::string path)
{
    layout_file = std::move(path);
    // ImGui keeps the pointer, not a copy of the text, so layout_file must stay unchanged while
    // the context lives.
    ImGui::GetIO().IniFilename = layout_file.c_str();
}

backend::backend(GLFWwindow* window, const char* glsl_version)
{
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    // The initialisation above installs ImGui's own callbacks, so this has to follow it to replace
    // the one for keys.
    hold_back_quick_releases(window);
    ImGui_ImplOpenGL3_Init(glsl_version);
}

backend::~backend()
{
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
}

// The ImGui context is not listed but is still built between the window and the backend, by its
// place in the class; the backend's initialisation needs it.
platform::platform(const char* title, int min_width, int min_height, int max_width, int max_height)
    : window(title, min_width, min_height, max_width, max_height), backend(window.get(), window.glsl_version())
{
}

}  // namespace gui
