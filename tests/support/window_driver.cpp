/*
 * Starts openbox and the application on a private display and drives the window from outside.
 * Input goes out through xdotool, while the application's state comes back through the map file,
 * which is read afresh for every query. Input methods first find an item's rectangle in the map,
 * then send mouse or key events and let frames pass so that the next step sees their effect. The
 * constructor returns only once the window is found and shows its "Process" item; close() ends the
 * application and gives its exit code, and the destructor calls it if the test did not.
 */
#include "tests/support/window_driver.hpp"

#include <X11/Xlib.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/temporary_directory.hpp"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Command output ends in a newline, which would spoil a window id passed on as an argument or a
// title compared exactly. Leading spaces stay.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

window_driver::window_driver(const fs::path& program, const fs::path& home_path, int width, int height)
    : home(home_path), map_file(home_path / "window-map.txt"), display(width, height)
{
    window_manager = start_process("/usr/bin/openbox", {}, {{"DISPLAY", display.name()}, {"HOME", home.string()}},
                                   home);
    // The window opens maximised only once the window manager runs.
    run_process("/usr/bin/xdotool", {"search", "--sync", "--class", "openbox"}, {{"DISPLAY", display.name()}}, home);
    // Mesa's driver is unloaded before a leak check could name its allocations; the
    // sanitizers' other settings carry over.
    // Stand-ins for desktop programs (the file dialogs' helpers) may wait in home/bin.
    std::map<std::string, std::string> environment{{"HOME", home.string()},
                                                   {"PATH", (home / "bin").string() + ":/usr/bin:/bin"},
                                                   {"DISPLAY", display.name()},
                                                   {"LUMARET_AUTOMATION_FILE", map_file.string()}};
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The setting is appended because a later option overrides an earlier one: "halt_on_error=1"
    // becomes "halt_on_error=1:detect_leaks=0". With the variable unset the text merely starts
    // with a colon.
    environment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
    if (const char* ubsan = std::getenv("UBSAN_OPTIONS"))
        environment["UBSAN_OPTIONS"] = ubsan;
    application = start_process(program, {}, environment, home);
    const process_result search = run_process(
        "/usr/bin/xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Lumaret"}, {{"DISPLAY", display.name()}},
        home);
    // The search may print several ids, one to a line; the first is taken. Without a newline, find
    // gives npos and substr keeps the whole text.
    window_id = trimmed(search.output.substr(0, search.output.find('\n')));
    if (window_id.empty())
        throw std::runtime_error("the window did not appear: " + search.output);
    // A visible window need not have drawn its controls yet, so construction ends only when the
    // map lists this item.
    wait_for("Process");
}

// The application goes first, then the window manager. The X server stops last, when the display
// member is destroyed after this body, so both have their display until they end.
window_driver::~window_driver()
{
    if (!closed)
        close();
    ::kill(window_manager.pid, SIGTERM);
    // The qualified name is needed: the member wait_for, which waits for an item, hides the
    // function that waits for a process.
    testing_support::wait_for(window_manager);
}

// Parses the file line by line, the first word giving the kind. "item 10 20 110 60 Process"
// becomes the entry "Process" with its centre at (60, 40). A file that cannot be opened gives an
// empty map with frame 0, which the waiting methods simply poll past. When a name occurs twice,
// the later line wins.
window_map window_driver::map() const
{
    window_map result;
    std::ifstream in(map_file);
    std::string kind;
    while (in >> kind) {
        if (kind == "frame") {
            in >> result.frame >> result.slowest_frame_ms;
            in.ignore(1);
        } else if (kind == "item") {
            item_rectangle rectangle;
            in >> rectangle.x0 >> rectangle.y0 >> rectangle.x1 >> rectangle.y1;
            // Skips the single space after the numbers; getline then takes the rest of the line,
            // so names may contain spaces.
            in.ignore(1);
            std::string name;
            std::getline(in, name);
            result.items[name] = rectangle;
        } else if (kind == "value") {
            in.ignore(1);
            std::string name, text;
            // A tab ends the name, so both the name and the text may contain spaces, and the text
            // may be empty.
            std::getline(in, name, '\t');
            std::getline(in, text);
            result.values[name] = text;
        } else {
            // Lines of an unknown kind are skipped whole, so that their remaining words are not
            // taken for kinds.
            std::string rest;
            std::getline(in, rest);
        }
    }
    return result;
}

bool window_driver::wait_until(const std::function<bool(const window_map&)>& condition,
                               std::chrono::seconds timeout) const
{
    // The steady clock keeps the deadline right when the system time is changed. The other waits
    // on the map are built on this loop.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition(map()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

item_rectangle window_driver::wait_for(const std::string& item, std::chrono::seconds timeout) const
{
    item_rectangle found;
    if (!wait_until(
            [&](const window_map& current) {
                const auto entry = current.items.find(item);
                if (entry == current.items.end())
                    return false;
                // The rectangle is copied out of the map that satisfied the condition, because
                // that map is gone once the poll returns.
                found = entry->second;
                return true;
            },
            timeout))
    {
        std::string shown;
        // The map is read once more for the message, so the listed items may be slightly newer
        // than those of the last poll.
        for (const auto& [name, rectangle] : map().items)
            shown += " \"" + name + "\"";
        throw std::runtime_error("the window does not show \"" + item + "\"; it shows" + shown);
    }
    return found;
}

// Looks once without waiting, so it suits checks that an item is absent; after an action, settle
// first.
bool window_driver::shows(const std::string& item) const
{
    return map().items.count(item) > 0;
}

// An absent value and an empty one both give an empty string; wait_for_value tells them apart,
// since it needs the entry to exist.
std::string window_driver::value(const std::string& name) const
{
    const window_map current = map();
    const auto entry = current.values.find(name);
    return entry == current.values.end() ? std::string() : entry->second;
}

bool window_driver::wait_for_value(const std::string& name, const std::string& expected,
                                   std::chrono::seconds timeout) const
{
    return wait_until(
        [&](const window_map& current) {
            const auto entry = current.values.find(name);
            return entry != current.values.end() && entry->second == expected;
        },
        timeout);
}

// Counts frames through the map: called at frame 120 with 2, it waits for frame 122 or later.
// After ten seconds it returns all the same, without an error.
void window_driver::settle(int frames) const
{
    const long long start = map().frame;
    wait_until([&](const window_map& current) { return current.frame >= start + frames; },
               std::chrono::seconds(10));
}

std::array<int, 4> window_driver::screen_area() const
{
    std::array<int, 4> area{0, 0, 0, 0};
    Display* connection = XOpenDisplay(display.name().c_str());
    if (connection == nullptr)
        return area;
    // xdotool prints the id in decimal, as stoul reads it by default.
    const Window window = Window(std::stoul(window_id));
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    if (XGetWindowAttributes(connection, window, &attributes) != 0 &&
        XTranslateCoordinates(connection, window, DefaultRootWindow(connection), 0, 0, &x, &y, &child) != 0)
        area = {x, y, x + attributes.width, y + attributes.height};
    XCloseDisplay(connection);
    return area;
}

void window_driver::xdotool(const std::vector<std::string>& arguments) const
{
    const process_result result = run_process("/usr/bin/xdotool", arguments, {{"DISPLAY", display.name()}}, home);
    if (result.exit_code != 0)
        throw std::runtime_error("xdotool failed: " + result.output);
}

// Coordinates are relative to the window and lose their fraction. Frames pass between move, press
// and release, so that the window sees the pointer over the item before the button goes down, and
// sees the button down before it comes up.
void window_driver::click_at(float x, float y)
{
    xdotool({"mousemove", "--window", window_id, std::to_string(int(x)), std::to_string(int(y))});
    settle(2);
    xdotool({"mousedown", "1"});
    settle(2);
    xdotool({"mouseup", "1"});
    settle(2);
}

void window_driver::hold(const std::string& item)
{
    const item_rectangle rectangle = settled_rectangle(item);
    xdotool({"mousemove", "--window", window_id, std::to_string(int(rectangle.centre_x())),
             std::to_string(int(rectangle.centre_y()))});
    settle(2);
    xdotool({"mousedown", "1"});
    settle(2);
}

// Lets go wherever the pointer is now, which need not be over the item that hold() pressed.
void window_driver::release()
{
    xdotool({"mouseup", "1"});
    settle(2);
}

item_rectangle window_driver::settled_rectangle(const std::string& item) const
{
    // A popup finds its place in its second frame.
    wait_for(item);
    // The first wait only makes sure that the item exists. Its rectangle is read again after two
    // frames, since the earlier one may be out of date.
    settle(2);
    return wait_for(item);
}

void window_driver::click(const std::string& item)
{
    const item_rectangle rectangle = settled_rectangle(item);
    click_at(rectangle.centre_x(), rectangle.centre_y());
}

void window_driver::press_key(const std::string& key)
{
    // The double dash ends xdotool's options, so the key is never taken for one.
    xdotool({"key", "--", key});
    settle(2);
}

void window_driver::type_into(const std::string& item, const std::string& text)
{
    // Near the left end: a number field has its step buttons on the right.
    const item_rectangle rectangle = settled_rectangle(item);
    // At most 10 pixels in, and no more than a quarter of the width: a field 200 wide is clicked
    // at 10, one 24 wide at 6.
    click_at(rectangle.x0 + std::min(10.0f, (rectangle.x1 - rectangle.x0) / 4.0f), rectangle.centre_y());
    // Held for a few frames, as a hand would: a key pressed and released within one
    // frame is not seen by the window.
    xdotool({"keydown", "ctrl+a"});
    settle(2);
    xdotool({"keyup", "ctrl+a"});
    settle(1);
    // Everything is selected at this point, so the first character replaces the old text. The
    // double dash lets a text such as "-0.5" through as text.
    xdotool({"type", "--delay", "5", "--", text});
    settle(3);
}

// Moves in four steps with a frame after each, so that the window sees a movement and not a jump.
// From x = 100 to 200 the pointer stops at 125, 150, 175 and 200; the last step is the target
// itself, where the button is released.
void window_driver::drag(float from_x, float from_y, float to_x, float to_y)
{
    xdotool({"mousemove", "--window", window_id, std::to_string(int(from_x)), std::to_string(int(from_y))});
    settle(2);
    xdotool({"mousedown", "1"});
    settle(2);
    for (int step = 1; step <= 4; ++step) {
        const float t = float(step) / 4.0f;
        xdotool({"mousemove", "--window", window_id, std::to_string(int(from_x + t * (to_x - from_x))),
                 std::to_string(int(from_y + t * (to_y - from_y)))});
        settle(1);
    }
    xdotool({"mouseup", "1"});
    settle(3);
}

void window_driver::screenshot(const fs::path& file) const
{
    // import waits without end for a window that went away (after a failure, say).
    const process_result result = run_process("/usr/bin/timeout", {"30", "/usr/bin/import", "-window", window_id,
                                                                   file.string()},
                                              {{"DISPLAY", display.name()}}, home);
    // timeout also exits with a non-zero code when it has to stop import, so a hang ends in this
    // exception too.
    if (result.exit_code != 0)
        throw std::runtime_error("import failed: " + result.output);
}

// Empty until the application has created its log, since read_file gives an empty string for a
// missing file; wait_for_log relies on that.
std::string window_driver::log() const
{
    return read_file(home / ".local" / "state" / "lumaret" / "lumaret.log");
}

std::string window_driver::wait_for_log(const std::string& text, std::chrono::seconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The log is read before the clock is looked at, so even a timeout of zero checks once.
    do {
        if (std::string contents = log(); contents.find(text) != std::string::npos)
            return contents;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return {};
}

int window_driver::close()
{
    // Set before anything that can throw, so that the destructor does not try to close a second
    // time.
    closed = true;
    // close_window searches by title, so the current title is asked for by id on each attempt. Up
    // to 100 attempts, 100 ms apart, go on until the request has been sent.
    for (int attempt = 0; attempt < 100 && !display.close_window(
                                               trimmed(run_process("/usr/bin/xdotool", {"getwindowname", window_id},
                                                                   {{"DISPLAY", display.name()}}, home)
                                                           .output));
         ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return testing_support::wait_for(application).exit_code;
}

}  // namespace testing_support
