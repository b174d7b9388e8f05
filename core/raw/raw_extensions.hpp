#pragma once

#include <string>

namespace lumaret {

// Whether the file name ends in the extension of a camera RAW format (any case).
// LibRaw cannot tell a damaged RAW file from a file that is no RAW file at all; the
// name can.
bool has_raw_extension(const std::string& path);

// Whether the file name ends in ".tif" or ".tiff" (any case): a scan by its name.
bool has_scan_extension(const std::string& path);

// A RAW file's or a scan's name: a frame a folder run tries.
bool has_frame_extension(const std::string& path);

}  // namespace lumaret
