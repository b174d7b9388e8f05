#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "core/image/orientation.hpp"

namespace lumaret {

inline constexpr const char* CONFIGURATION_FILE = "default.toml";

// How densities become colour: through normalised log exposures onto encoded sRGB
// values ("density"), or through linear exposures onto linear sRGB ("scene").
enum class color_model { density, scene };

const char* name_of(color_model model);

// How positives are compressed in their TIFF files.
enum class tiff_compression { none, deflate, lzw };

const char* name_of(tiff_compression compression);

struct configuration {
    float gamma = 1.0f;
    float saturation = 1.0f;
    float Dmin_offset = 0.0f;
    float Dmax = 4.8164735f;  // log10(65535)
    bool apply_color_correction = true;
    std::map<std::string, std::string> films;        // film name -> curves file path
    std::map<std::string, std::string> calibration;  // set name -> transform file path
    bool use_root_polynomial = true;
    int preview_height = 400;
    color_model model = color_model::density;
    std::optional<float> exposure;  // EV of the scene model's gain; none picks one per frame
    bool auto_neutral = false;      // balance each frame on its own estimate of neutral
    bool linear_output = false;     // scene model: linear-light samples with a linear profile
    tiff_compression compression = tiff_compression::none;
    bool full_size = false;  // demosaic at the sensor's resolution rather than half of it
    int rotation = 0;        // clockwise degrees, 0, 90, 180 or 270; CAMERA_ROTATION for the camera's
    bool mirror = false;     // flipped left to right before rotating (negatives scanned through the base)

    bool operator==(const configuration&) const = default;
};

// Parses and checks the file; relative file names in [films] and [calibration] are
// taken relative to the curves and calibration directories. Throws on any failure.
configuration read_configuration(const std::string& configuration_file, const std::string& curves_directory,
                                 const std::string& calibration_directory);

// Writes the record (file names only) over the file, or over the file it links to.
// The old file is replaced atomically and stays intact on any failure; returns false
// then, and also when a name cannot be written so that it reads back the same.
bool save_configuration(const configuration& configuration, const std::string& configuration_file);

// The standard string-to-number conversions, storing the result in `value`.
float from_string(const std::string& text, std::size_t* position, float& value);
double from_string(const std::string& text, std::size_t* position, double& value);

}  // namespace lumaret
