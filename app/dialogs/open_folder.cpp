#include "app/dialogs/open_folder.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include "app/dialogs/dialog_backends.hpp"

namespace app {

bool open_folder(const std::string& folder)
{
    const std::string program = find_program("xdg-open");
    if (program.empty())
        return false;
    // Started by a child that exits at once, so that nothing waits for the file
    // manager and no zombie stays behind.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setsid();
        if (::fork() == 0) {
            const char* arguments[] = {program.c_str(), folder.c_str(), nullptr};
            ::execv(program.c_str(), const_cast<char* const*>(arguments));
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace app
