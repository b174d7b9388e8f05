#pragma once

#include <string>

#include "core/raw/camera_frame.hpp"
#include "core/raw/demosaic.hpp"

namespace lumaret {

struct decode_options {
    bool full_size = false;  // demosaiced at the sensor's resolution rather than half of it
    demosaic_method demosaic = demosaic_method::directional;
    int threads = 0;  // for our own steps; 0: one per core
    input_encoding encoding = input_encoding::automatic;  // of a scan's samples
};

// Decodes a RAW file into `frame`, at half size or demosaiced at full size, or reads
// a scan (a TIFF that is no DNG; see read_scan). Returns false with the reason in
// `failure` when the file cannot be opened as a RAW file (`not_raw` tells whether its
// name does not claim to be one either) or is a positive Lumaret wrote (`positive`
// tells, and `not_raw` is set: a folder's positives are passed over); throws
// std::runtime_error naming the file when it opens but cannot be decoded, is
// damaged or holds no image.
// A frame whose pixels already have the decoded size keeps their memory: a roll's
// frames reuse one buffer.
bool decode_frame(const std::string& path, const decode_options& options, camera_frame& frame,
                  std::string& failure, bool* not_raw = nullptr, bool* positive = nullptr);
inline bool decode_frame(const std::string& path, bool full_size, camera_frame& frame, std::string& failure,
                         bool* not_raw = nullptr)
{
    return decode_frame(path, decode_options{full_size}, frame, failure, not_raw);
}

// Whether LibRaw opens the file, or it is a scan, without decoding it; the reason
// when it does not.
bool opens_as_raw(const std::string& path, std::string& failure, bool* not_raw = nullptr);

}  // namespace lumaret
