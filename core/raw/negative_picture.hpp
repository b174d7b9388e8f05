#pragma once

#include <string>

#include "core/raw/camera_frame.hpp"
#include "core/raw/thumbnail.hpp"

namespace lumaret {

// The negative of a decoded frame as a picture to look at, for files that carry no
// embedded preview: reduced so that its longer side is at most `longest` pixels,
// each channel scaled so that the brightest film (the bare film base; light past the
// film clips) is white, then sRGB-encoded. In sensor orientation, `flip` kept.
thumbnail negative_picture(const camera_frame& frame, int longest = 1280);

// The same from the RAW file, decoded at half size; false when it cannot be decoded.
bool render_negative(const std::string& path, thumbnail& picture, int longest = 1280);

}  // namespace lumaret
