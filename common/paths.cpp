#include "common/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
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

namespace {

// Runs before main, where no log exists yet: the user learns of the failure on stderr.
std::filesystem::path log_dir_or_exit()
{
    try {
        return get_log_dir();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Unable to prepare the log directory:\n  %s\n", error.what());
        std::exit(1);
    }
}

}  // namespace

const std::filesystem::path LOGS_PATH = log_dir_or_exit();
const std::filesystem::path OUTPUT_PATH = get_output_dir();

}  // namespace common
