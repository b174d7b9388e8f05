#pragma once

#include <string>

#include "core/raw/camera_frame.hpp"

namespace lumaret {

// Decodes a RAW file into `frame`, at half size or demosaiced at full size. Returns
// false with the reason in `failure` when the file cannot be opened as a RAW file
// (`not_raw` tells whether its name does not claim to be one either); throws
// std::runtime_error naming the file when it opens but cannot be decoded, is
// damaged or holds no image.
bool decode_frame(const std::string& path, bool full_size, camera_frame& frame, std::string& failure,
                  bool* not_raw = nullptr);

// Whether LibRaw opens the file, without decoding it; the reason when it does not.
bool opens_as_raw(const std::string& path, std::string& failure, bool* not_raw = nullptr);

}  // namespace lumaret
