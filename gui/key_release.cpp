/*
 * Stands between GLFW and ImGui's key callback: a release that follows its press within one frame
 * is queued, and release_held_keys passes the queue to ImGui before the next frame's events. The
 * callback and that function share two unlocked containers, so both belong on one thread.
 */
#include "gui/key_release.hpp"

#include <set>
#include <vector>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>

namespace gui {

namespace {

struct held_release {
    int key, scancode, mods;
};

std::set<int> pressed_this_frame;
std::vector<held_release> held;

void key_callback(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    if (action == GLFW_RELEASE && pressed_this_frame.contains(key)) {
        held.push_back({key, scancode, mods});
        return;
    }
    if (action == GLFW_PRESS)
        pressed_this_frame.insert(key);
    ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
}

}  // namespace

void hold_back_quick_releases(GLFWwindow* window)
{
    glfwSetKeyCallback(window, key_callback);
}

void release_held_keys(GLFWwindow* window)
{
    const std::vector<held_release> releases = std::move(held);
    // A moved-from vector has no promised content, hence the explicit clear.
    held.clear();
    pressed_this_frame.clear();
    for (const held_release& release : releases)
        ImGui_ImplGlfw_KeyCallback(window, release.key, release.scancode, GLFW_RELEASE, release.mods);
}

}  // namespace gui
