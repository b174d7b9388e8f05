/*
 * Runs a desktop helper as a child process and collects the path it prints through a pipe. A
 * constructor picks the helper and calls start; ready then moves output from the pipe into
 * printed, and at the pipe's end finish reaps the child and records whether it succeeded. A child
 * of -1 means nothing is running, either because no start succeeded or because the helper has been
 * reaped, so ready, output and kill can be called in either state. The result methods go through
 * output, which blocks until the helper has ended.
 */
#include "app/dialogs/file_dialogs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <tuple>
#include <utility>

#include "app/dialogs/dialog_backends.hpp"

extern char** environ;

namespace pfd {

namespace {

// The first helper on the search path, in the order of preference: its name and path.
std::pair<std::string, std::string> find_helper()
{
    for (const char* name : {"zenity", "qarma", "matedialog", "kdialog"})
        if (std::string path = app::find_program(name); !path.empty())
            return {name, path};
    return {};
}

// zenity's form of a filter pair: "RAW files | *".
std::vector<std::string> zenity_filters(const std::vector<std::string>& filters)
{
    std::vector<std::string> arguments;
    // Steps by pairs; a name left without its patterns at the end is dropped.
    for (std::size_t i = 0; i + 1 < filters.size(); i += 2)
        arguments.push_back("--file-filter=" + filters[i] + " | " + filters[i + 1]);
    return arguments;
}

// kdialog's form of all filter pairs: "* |RAW files\n*.csv |Comma Separated Values".
std::string kdialog_filter(const std::vector<std::string>& filters)
{
    std::string filter;
    for (std::size_t i = 0; i + 1 < filters.size(); i += 2)
        filter += (filter.empty() ? "" : "\n") + filters[i + 1] + " |" + filters[i];
    return filter;
}

}  // namespace

dialog::~dialog()
{
    kill();
}

void dialog::start(const std::vector<std::string>& arguments)
{
    std::vector<std::string> texts{helper};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // These point into the strings of texts, which must therefore not change until the spawn is
    // done.
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int ends[2];
    // Close-on-exec keeps the original ends out of the helper; the copy that dup2 makes on its
    // standard output stays open.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // The helpers' toolkit warnings would only clutter the terminal.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // Once our own write end is closed as well, the pipe ends when the helper's side closes; left
    // open, it would keep ready from ever seeing that end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        return;
    }
    child = pid;
    pipe_end = ends[0];
}

// Takes at most one buffer per call, so it returns false even when it has just read output; the
// end of the pipe, or a lasting read error, makes it finish. A negative timeout waits without
// limit.
bool dialog::ready(int timeout_ms)
{
    if (child < 0)
        return true;
    pollfd descriptor{pipe_end, POLLIN, 0};
    // A timeout and an interrupted poll both count as not ready yet.
    if (::poll(&descriptor, 1, timeout_ms) <= 0)
        return false;
    std::array<char, 4096> buffer;
    const ssize_t count = ::read(pipe_end, buffer.data(), buffer.size());
    if (count > 0) {
        printed.append(buffer.data(), std::size_t(count));
        return false;
    }
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return false;
    finish();
    return true;
}

// Closes the pipe and reaps the child together, so no zombie stays; waitpid blocks until the child
// has exited, not merely closed its output.
void dialog::finish()
{
    ::close(pipe_end);
    pipe_end = -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    child = -1;
    accepted = WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool dialog::kill()
{
    if (child < 0)
        return false;
    ::kill(child, SIGKILL);
    finish();
    // What was printed before the kill is not a choice, so output must return nothing.
    accepted = false;
    return true;
}

std::string dialog::output()
{
    while (!ready(-1)) {
    }
    return accepted ? printed : std::string();
}

open_file::open_file(const std::string& title, const std::string& default_path,
                     const std::vector<std::string>& filters, opt)
{
    std::tie(helper, program) = find_helper();
    if (helper == "kdialog") {
        start({"--getopenfilename", default_path, kdialog_filter(filters), "--title", title});
    } else if (!helper.empty()) {
        std::vector<std::string> arguments{"--file-selection", "--title=" + title, "--filename=" + default_path};
        for (std::string& filter : zenity_filters(filters))
            arguments.push_back(std::move(filter));
        start(arguments);
    }
}

std::vector<std::string> open_file::result()
{
    std::vector<std::string> files;
    std::string text = output();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!text.empty())
        files.push_back(text);
    return files;
}

select_folder::select_folder(const std::string& title, const std::string& default_path, opt)
{
    std::tie(helper, program) = find_helper();
    if (helper == "kdialog")
        start({"--getexistingdirectory", default_path, "--title", title});
    else if (!helper.empty())
        start({"--file-selection", "--directory", "--title=" + title, "--filename=" + default_path});
}

std::string select_folder::result()
{
    return output();
}

}  // namespace pfd
