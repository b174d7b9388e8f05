/*
 * Draws a one-line progress bar on standard error, redrawn in place whenever a file finishes or a
 * message is printed. Methods that worker threads call take the mutex, and draw takes none itself,
 * so it must run with the mutex held or, as in the constructor, before the object is shared.
 */
#include "app/cli/batch_progress.hpp"

#include <unistd.h>

#include <fmt/format.h>

namespace app::cli {

batch_progress::batch_progress(int total) : total(total), terminal(::isatty(STDERR_FILENO) == 1)
{
    if (terminal && total > 1)
        draw();
}

void batch_progress::finished_one(const std::string& name)
{
    const std::lock_guard lock(mutex);
    ++done;
    last = name;
    if (terminal && total > 1)
        draw();
}

void batch_progress::message(const std::string& text)
{
    const std::lock_guard lock(mutex);
    if (terminal)
        fmt::print(stderr, "\r\033[K");
    fmt::print(stderr, "{}\n", text);
    if (terminal && total > 1)
        draw();
}

void batch_progress::close()
{
    const std::lock_guard lock(mutex);
    if (terminal && total > 1)
        fmt::print(stderr, "\r\033[K");
}

void batch_progress::draw()
{
    constexpr int WIDTH = 30;
    // Integer division rounds down: 7 of 20 fills 7 * 30 / 20 = 10 cells. A total of zero fills
    // the bar instead of dividing by zero.
    const int filled = total > 0 ? done * WIDTH / total : WIDTH;
    fmt::print(stderr, "\r\033[K[{:=<{}}{: <{}}] {}/{} {}", "", filled, "", WIDTH - filled, done, total, last);
    std::fflush(stderr);
}

}  // namespace app::cli
