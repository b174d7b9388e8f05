/*
 * Works out the user's folders from the XDG variables and the home folder. The config, data and
 * state folders all go through base_directory(), which falls back on get_user_home(). user_data()
 * only puts paths together, while get_log_dir() also creates its folder or moves an older one into
 * place.
 */
#include "common/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

namespace common {

namespace fs = std::filesystem;

namespace {

// An unset, empty or relative value is passed over: XDG_CONFIG_HOME=conf still gives .config under
// the home folder.
fs::path base_directory(const char* variable, const char* fallback)
{
    if (const char* value = std::getenv(variable); value != nullptr && fs::path(value).is_absolute())
        return value;
    return fs::path(get_user_home()) / fallback;
}

// Moves an older version's folder to its new place, copying across file systems.
void move_folder(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (!error)
        return;
    // The old folder is removed only once the copy has succeeded, so a failed copy leaves it
    // whole.
    fs::copy(from, to, fs::copy_options::recursive, error);
    if (!error)
        fs::remove_all(from, error);
}

}  // namespace

std::string get_user_home()
{
    if (const char* home = std::getenv("HOME"))
        return home;
    // Asked only when HOME is not set at all; an empty result means that no home is known.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

fs::path config_home()
{
    return base_directory("XDG_CONFIG_HOME", ".config");
}

fs::path data_home()
{
    return base_directory("XDG_DATA_HOME", ".local/share");
}

fs::path state_home()
{
    return base_directory("XDG_STATE_HOME", ".local/state");
}

user_files user_data()
{
    return {config_home() / "lumaret" / "lumaret.toml", data_home() / "lumaret" / "curves",
            data_home() / "lumaret" / "calibration"};
}

fs::path get_log_dir()
{
    const fs::path directory = state_home() / "lumaret";
    const fs::path home = get_user_home();
    std::error_code error;
    if (fs::is_directory(directory, error))
        return directory;
    // Checked before create_directories, which would otherwise create a missing home folder along
    // with the rest.
    if (!home.empty() && !fs::is_directory(home, error))
        throw std::runtime_error(fmt::format("The home folder \"{}\" does not exist", home.string()));
    // Only the parent is made here, since the rename needs it to exist.
    fs::create_directories(directory.parent_path(), error);
    if (const fs::path older = home / ".lumaret"; !home.empty() && fs::is_directory(older, error))
        move_folder(older, directory);
    if (!fs::is_directory(directory, error) && !fs::create_directory(directory, error))
        throw std::runtime_error(
            fmt::format("Unable to create directory \"{}\": {}", directory.string(), error.message()));
    return directory;
}

std::string get_output_dir()
{
    const fs::path home = get_user_home();
    const fs::path pictures = home / "Pictures";
    return fs::is_directory(pictures) ? pictures.string() : home.string();
}

}  // namespace common
