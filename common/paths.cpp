#include "common/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

namespace common {

std::string get_user_home()
{
    if (const char* home = std::getenv("HOME"))
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

std::filesystem::path get_log_dir()
{
    const std::filesystem::path directory = std::filesystem::path(get_user_home()) / ".lumaret";
    if (!std::filesystem::is_directory(directory)) {
        if (!std::filesystem::create_directory(directory))
            throw std::runtime_error(fmt::format("Unable to create directory \"{}\"", directory.string()));
    }
    return directory;
}

std::string get_output_dir()
{
    const std::filesystem::path home = get_user_home();
    const std::filesystem::path pictures = home / "Pictures";
    return std::filesystem::is_directory(pictures) ? pictures.string() : home.string();
}

}  // namespace common
