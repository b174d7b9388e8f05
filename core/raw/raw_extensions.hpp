#pragma once

#include <string>

namespace lumaret {

// Whether the file name ends in the extension of a camera RAW format (any case).
// LibRaw cannot tell a damaged RAW file from a file that is no RAW file at all; the
// name can.
bool has_raw_extension(const std::string& path);

}  // namespace lumaret
