#pragma once

#include <string>

#include "core/raw/camera_frame.hpp"
#include "core/settings/conversion_options.hpp"

namespace lumaret {

// What a file is to the scan reader, from one look at its header: none when it is not
// named .tif or .tiff, is no TIFF or is a DNG (which LibRaw reads); a positive when
// Lumaret wrote it (its Software tag and recipe); otherwise a scan, a film scanner's
// or a flatbed's file or some other TIFF.
enum class scan_kind { none, scan, positive };
scan_kind scan_kind_of(const std::string& path);

inline bool is_scan(const std::string& path)
{
    return scan_kind_of(path) != scan_kind::none;
}

// Reads a scan into `frame` as a RAW file is decoded: linear values, the file's white
// at 65535, in sensor orientation; at half size a 2 x 2 average (a scan has no mosaic
// to halve). 8- and 16-bit integer and 32-bit floating-point RGB or grey samples,
// strips or tiles, any compression libtiff reads; the first image of several, which
// `frame.note` then says. The samples' encoding is `encoding`, or with automatic:
// what the file's ICC profile says (its tone curves undone), else linear for 16-bit
// and floating-point samples (a scanner's "raw" output) and sRGB for 8-bit ones.
// Throws std::runtime_error naming the file for a file it cannot read or will not:
// damaged, cut short, larger than memory can hold, or not a scan of film at all.
void read_scan(const std::string& path, bool full_size, input_encoding encoding, camera_frame& frame);

}  // namespace lumaret
