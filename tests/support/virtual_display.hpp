#pragma once

#include <sys/types.h>

#include <array>
#include <string>

namespace testing_support {

// An Xvfb server of its own for the lifetime of the object (with Mesa's software
// OpenGL), so that a real window can be opened without a screen.
class virtual_display {
public:
    explicit virtual_display(int width = 1920, int height = 1080);
    virtual_display(const virtual_display&) = delete;
    virtual_display& operator=(const virtual_display&) = delete;
    ~virtual_display();

    const std::string& name() const { return display; }  // for example ":93"

    // Asks the window titled `title` to close, as a window manager would (WM_DELETE_WINDOW).
    // False when no such window exists (yet).
    bool close_window(const std::string& title) const;

    // Width and height of the window titled `title`; {0, 0} when there is none (yet).
    std::array<int, 2> window_size(const std::string& title) const;

private:
    pid_t server = -1;
    std::string display;
};

}  // namespace testing_support
