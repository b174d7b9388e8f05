#pragma once

struct GLFWwindow;

namespace gui {

// ImGui of this version reads a key's state once a frame: a key pressed and released
// between two frames (a quick tap, or a typing program) would never be seen. Key
// events pass through here; a release that comes in the frame of its press is held
// back to the next frame.
void hold_back_quick_releases(GLFWwindow* window);

// Before each frame's events: the releases held back take effect now.
void release_held_keys(GLFWwindow* window);

}  // namespace gui
