#pragma once

#include <string>

#include <libraw/libraw.h>

#include "core/image/region.hpp"
#include "core/raw/thumbnail.hpp"

namespace lumaret {

// The camera's embedded preview of a RAW file, padded to the full image's aspect
// ratio, and the part of it (region) that the camera's preview covers; for a file
// without one, the negative rendered from the RAW file (the whole frame). False for
// a file that is no RAW file or cannot be decoded.
bool preview(const std::string& path, thumbnail& picture, crop_region& region);

// The decoder's unpacked embedded preview as a thumbnail (JPEG or 8-bit bitmap).
bool extract_thumbnail(const LibRaw* raw, thumbnail& picture);

// Whether the aspect ratios of the full image and of its preview differ by more than threshold.
bool thumbnail_is_cropped(const LibRaw* raw, double threshold);

// Pads a preview of another aspect ratio than the image with mid-grey bands.
bool expand_cropped_thumbnail(const LibRaw* raw, thumbnail& picture, crop_region& region);

}  // namespace lumaret
