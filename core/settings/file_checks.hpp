#pragma once

#include <cstdint>
#include <string>

namespace lumaret {

// Readers open only regular files: opening a FIFO waits for a writer that may never
// come, and a device such as /dev/zero reads without end.
bool is_regular_file(const std::string& path) noexcept;

// Throws std::runtime_error naming `what` and the file when `path` exists but is not
// a regular file or is larger than `limit` bytes. A missing file passes: its reader
// reports it in its own words.
void check_input_file(const std::string& path, const char* what, std::uintmax_t limit);

}  // namespace lumaret
