#pragma once

#include <string>

namespace lumaret::internal {

// Writes `bytes` to a new file beside `path` and renames it over `path`, keeping the
// old file's permissions (0644 for a new file). On any failure the old file stays as
// it was, nothing new is left behind, and the result is false.
bool replace_file(const std::string& path, const std::string& bytes);

}  // namespace lumaret::internal
