#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tests/support/process.hpp"
#include "tests/support/virtual_display.hpp"

namespace testing_support {

// A rectangle of the window map, in window coordinates.
struct item_rectangle {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float centre_x() const { return (x0 + x1) / 2.0f; }
    float centre_y() const { return (y0 + y1) / 2.0f; }
};

// What the window showed in one frame, read from its automation map.
struct window_map {
    long long frame = 0;
    double slowest_frame_ms = 0.0;  // the slowest frame of the last second
    std::map<std::string, item_rectangle> items;
    std::map<std::string, std::string> values;
};

// The real application in its own Xvfb with a window manager (openbox), driven as a
// person would drive it: xdotool moves the mouse, clicks and types; the application's
// automation map tells where its items are. The application's search path starts
// with home/bin, where a test may put stand-ins for desktop programs.
class window_driver {
public:
    static constexpr std::chrono::seconds PATIENCE{300};

    window_driver(const std::filesystem::path& program, const std::filesystem::path& home, int width, int height);
    window_driver(const window_driver&) = delete;
    window_driver& operator=(const window_driver&) = delete;
    ~window_driver();

    window_map map() const;
    // Waits until `condition` holds for the current map; false after `timeout`, which
    // a 24 MP conversion under AddressSanitizer on a loaded two-core machine can need.
    bool wait_until(const std::function<bool(const window_map&)>& condition,
                    std::chrono::seconds timeout = PATIENCE) const;
    // Waits for the item; throws after `timeout`.
    item_rectangle wait_for(const std::string& item, std::chrono::seconds timeout = PATIENCE) const;
    bool shows(const std::string& item) const;
    std::string value(const std::string& name) const;
    // Waits until the named value is `expected` (what it is shown after an action
    // may lag the action by frames on a loaded machine); false after `timeout`.
    bool wait_for_value(const std::string& name, const std::string& expected,
                        std::chrono::seconds timeout = PATIENCE) const;

    void click(const std::string& item);
    // Presses the mouse button over the item and keeps it down until release().
    void hold(const std::string& item);
    void release();
    void click_at(float x, float y);
    // Taps a key (an X keysym name: "Escape") as quickly as xdotool can.
    void press_key(const std::string& key);
    // Selects the field's text and types over it.
    void type_into(const std::string& item, const std::string& text);
    void drag(float from_x, float from_y, float to_x, float to_y);
    // The window's contents, without the window manager's frame.
    void screenshot(const std::filesystem::path& file) const;
    // Where the window's contents lie on the screen, without the window manager's
    // frame: left, top, right, bottom.
    std::array<int, 4> screen_area() const;
    // Lets the window draw a few frames, so that input has taken effect.
    void settle(int frames = 3) const;

    std::string log() const;
    // Waits until the log, written out at least once a second, holds `text`; the log
    // then, or an empty text after `timeout`.
    std::string wait_for_log(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(30)) const;
    // Closes the window as a window manager would; the application's exit code.
    int close();

private:
    item_rectangle settled_rectangle(const std::string& item) const;
    void xdotool(const std::vector<std::string>& arguments) const;

    std::filesystem::path home;
    std::filesystem::path map_file;
    virtual_display display;
    running_process window_manager;
    running_process application;
    std::string window_id;
    bool closed = false;
};

}  // namespace testing_support
