#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/image/density.hpp"
#include "core/image/region.hpp"
#include "core/settings/configuration.hpp"

namespace app::cli {

struct convert_options {
    std::vector<std::filesystem::path> inputs;
    std::optional<std::filesystem::path> output;
    std::string film;
    std::optional<std::string> calibration;
    std::optional<lumaret::density_triple> base_density;  // none: found on the frames themselves
    std::optional<std::filesystem::path> base_from;
    lumaret::crop_region base_region{0.25f, 0.25f, 0.75f, 0.75f, false};  // middle half of the clear frame
    lumaret::crop_region crop;
    std::optional<float> gamma, saturation, dmin, dmax;
    std::optional<bool> color_correction;
    std::optional<lumaret::color_model> model;
    std::optional<std::optional<float>> exposure;  // given: a number of EV, or none for auto
    std::optional<lumaret::neutral_choice> neutral_choice;
    std::vector<lumaret::crop_region> neutral;  // regions of each frame that should be neutral
    std::vector<std::pair<std::filesystem::path, lumaret::crop_region>> neutral_from;  // ... of other frames
    std::optional<int> rotation;  // degrees, or lumaret::CAMERA_ROTATION
    std::optional<bool> mirror;  // given: --mirror or --no-mirror, over the configuration's
    std::optional<bool> full_size;
    std::optional<lumaret::demosaic_method> demosaic;
    std::optional<bool> linear;
    std::optional<lumaret::tiff_compression> compression;
    bool roll = true;  // several frames: solve the roll once (--roll auto) or each frame alone (--roll none)
    std::optional<std::filesystem::path> roll_from;  // a roll solution written before
    int jobs = 0;  // files in parallel; 0 for one per core
    std::optional<std::filesystem::path> configuration;
    bool help = false;
};

// Throws usage_error for anything that cannot be understood.
convert_options parse_convert_options(const std::vector<std::string>& arguments);

extern const char* CONVERT_USAGE;

}  // namespace app::cli
