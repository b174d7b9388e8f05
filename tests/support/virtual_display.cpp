/*
 * Runs an Xvfb server as a child process and talks to windows on it through Xlib. The constructor
 * looks for a free display number, starts the server and returns once its socket exists; the
 * destructor stops it. The queries open a connection of their own per call, walk the window tree
 * from the root to find a title, and close the connection again, so no Xlib state is kept between
 * calls.
 */
#include "tests/support/virtual_display.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

// Searches depth first, testing the window itself before its children, and returns 0 when nothing
// matches. The recursion is needed because a window manager puts application windows inside its
// own frame windows. The title must match exactly.
Window find_window(Display* connection, Window parent, const std::string& title)
{
    char* name = nullptr;
    if (XFetchName(connection, parent, &name) != 0 && name != nullptr) {
        const bool found = title == name;
        XFree(name);
        if (found)
            return parent;
    }
    Window root = 0, parent_of = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window result = 0;
    if (XQueryTree(connection, parent, &root, &parent_of, &children, &count) != 0) {
        // The loop ends at the first match, but the child list still has to be freed below, so
        // there is no early return here.
        for (unsigned int i = 0; i < count && result == 0; ++i)
            result = find_window(connection, children[i], title);
        if (children != nullptr)
            XFree(children);
    }
    return result;
}

}  // namespace

virtual_display::virtual_display(int width, int height)
{
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Starting from the process id keeps test programs that run side by side from all trying the
    // same number first. Process 12345 starts at 90 + 145 = 235 and goes up to 399 at most.
    for (int number = 90 + int(::getpid() % 200); number < 400; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        // A socket or a lock file means that another server holds, or held, this number.
        if (std::filesystem::exists(socket) || std::filesystem::exists(lock))
            continue;
        display = std::to_string(number);
        display.insert(display.begin(), ':');
        server = ::fork();
        // The child only replaces itself with Xvfb. If that fails it leaves through _exit, which
        // skips the exit handlers and stream buffers copied from the test process.
        if (server == 0) {
            ::execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int wait = 0; wait < 100; ++wait) {
            // The socket appears when the server can be connected to, so a constructed object has
            // a display ready for clients.
            if (std::filesystem::exists(socket))
                return;
            int status = 0;
            if (::waitpid(server, &status, WNOHANG) == server)
                break;  // the number was taken after all: try the next
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    throw std::runtime_error("cannot start Xvfb");
}

virtual_display::~virtual_display()
{
    // kill treats zero and negative ids as groups of processes, so only the id of a real child may
    // reach it. Waiting afterwards keeps the server from staying behind as a zombie.
    if (server > 0) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
}

// True means that the request was sent, not that the window has closed: the application handles
// the message in its own time and may do work first.
bool virtual_display::close_window(const std::string& title) const
{
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr)
        return false;
    const Window window = find_window(connection, DefaultRootWindow(connection), title);
    if (window != 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
        // Format 32 makes the receiver read the data as longs, which is why the atom and the time
        // go into data.l.
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the X server delivers the event to the client that created the
        // window.
        XSendEvent(connection, window, False, NoEventMask, &event);
        XFlush(connection);
    }
    XCloseDisplay(connection);
    return window != 0;
}

std::array<int, 2> virtual_display::window_size(const std::string& title) const
{
    std::array<int, 2> size{0, 0};
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr)
        return size;
    const Window window = find_window(connection, DefaultRootWindow(connection), title);
    XWindowAttributes attributes{};
    if (window != 0 && XGetWindowAttributes(connection, window, &attributes) != 0)
        size = {attributes.width, attributes.height};
    XCloseDisplay(connection);
    return size;
}

}  // namespace testing_support
