/*
 * Searches PATH for executables and records once, at construction, which dialog helpers were
 * found, for a line in the log.
 */
#include "app/dialogs/dialog_backends.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include <fmt/format.h>

namespace app {

std::string find_program(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to the two usual folders, while an empty one yields no folder, so
    // nothing is found.
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry, as in "/usr/bin::/bin", stands for the current folder.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

pfd_settings::pfd_settings()
    : zenity(!find_program("zenity").empty()),
      matedialog(!find_program("matedialog").empty()),
      qarma(!find_program("qarma").empty()),
      kdialog(!find_program("kdialog").empty())
{
}

std::string pfd_settings::backends() const
{
    return fmt::format("portable-file-dialogs flags: {{scanned: {}, zenity: {}, matedialog: {}, qarma: {}, "
                       "kdialog: {}, vista: {}}}",
                       true, zenity, matedialog, qarma, kdialog, false);
}

}  // namespace app
