#pragma once

#include <filesystem>
#include <string>

namespace common {

// The user's home: HOME if set (even empty), else the password database, else "".
std::string get_user_home();

// The XDG base directories: the variable when it holds an absolute path, else the
// home's default (~/.config, ~/.local/share, ~/.local/state).
std::filesystem::path config_home();
std::filesystem::path data_home();
std::filesystem::path state_home();

// The user's own files, layered over the shipped data: settings and the entries of
// the films and sets the user added, and the folders of their curves and sets.
struct user_files {
    std::filesystem::path configuration;  // config_home()/lumaret/lumaret.toml
    std::filesystem::path curves;         // data_home()/lumaret/curves
    std::filesystem::path calibration;    // data_home()/lumaret/calibration
};
user_files user_data();

// state_home()/lumaret, created when missing (the home itself must exist). The
// ~/.lumaret folder of older versions is moved there the first time.
std::filesystem::path get_log_dir();

// The home joined with "Pictures" when that is a directory, else the home itself.
std::string get_output_dir();

// Fixed before main runs; only the window application has them.
extern const std::filesystem::path LOGS_PATH;
extern const std::filesystem::path OUTPUT_PATH;

// Set at build time: the build tree's data directory or the installed one.
extern const std::filesystem::path DATA_PATH;

}  // namespace common
