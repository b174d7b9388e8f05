#pragma once

#include <filesystem>
#include <string>

namespace common {

// The user's home: HOME if set (even empty), else the password database, else "".
std::string get_user_home();

// The home joined with ".lumaret", created (one level) when it is not a directory.
std::filesystem::path get_log_dir();

// The home joined with "Pictures" when that is a directory, else the home itself.
std::string get_output_dir();

// Fixed before main runs; only the window application has them.
extern const std::filesystem::path LOGS_PATH;
extern const std::filesystem::path OUTPUT_PATH;

// Set at build time: the build tree's data directory or the installed one.
extern const std::filesystem::path DATA_PATH;

}  // namespace common
