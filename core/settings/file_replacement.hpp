#pragma once

#include <string>

namespace lumaret::internal {

// Writes `bytes` to a new file beside `path` and renames it over `path`, keeping the
// old file's permissions (0644 for a new file). On any failure the old file stays as
// it was, nothing new is left behind, and the result is false.
// A path that is a symbolic link replaces the file the link names, never the link.
bool replace_file(const std::string& path, const std::string& bytes);

// The file that replacing `path` changes: symbolic links followed to the file they
// name, which need not exist yet. Throws std::runtime_error naming `path` when that
// file exists and is not a regular file (a device, a FIFO, a folder) or the links
// do not end.
std::string replacement_target(const std::string& path);

}  // namespace lumaret::internal
