/*
 * Asks the file system about a path without opening it, following symbolic links, so a link counts
 * as the file it leads to.
 */
#include "core/settings/file_checks.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

namespace lumaret {

namespace fs = std::filesystem;

bool is_regular_file(const std::string& path) noexcept
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

void check_input_file(const std::string& path, const char* what, std::uintmax_t limit)
{
    std::error_code error;
    // A status that cannot be read, for lack of permission say, also counts as not existing below,
    // and the reader meets the error itself.
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
        return;
    if (!fs::is_regular_file(status))
        throw std::runtime_error(fmt::format("{} \"{}\" is not a regular file", what, path));
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > limit)
        throw std::runtime_error(
            fmt::format("{} \"{}\" is too large ({} bytes; at most {} are read)", what, path, size, limit));
}

}  // namespace lumaret
