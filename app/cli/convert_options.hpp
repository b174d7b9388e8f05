#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <set>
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
    std::optional<float> automatic_crop;  // --crop auto: each frame's picture, inset by this share of its short side
    // The conversion options given, each over the configuration's.
    lumaret::conversion_options settings;
    std::set<std::string> given;  // by the option's name
    std::vector<lumaret::crop_region> neutral;  // regions of each frame that should be neutral
    std::vector<std::pair<std::filesystem::path, lumaret::crop_region>> neutral_from;  // ... of other frames
    bool roll = true;  // several frames: solve the roll once (--roll auto) or each frame alone (--roll none)
    std::optional<std::filesystem::path> roll_from;  // a roll solution written before
    int jobs = 0;  // files in parallel; 0 for one per core
    std::optional<std::filesystem::path> configuration;
    bool help = false;
};

// The configuration's options with those given over them.
lumaret::conversion_options given_over(const convert_options& options, lumaret::conversion_options settings);

// Throws usage_error for anything that cannot be understood.
convert_options parse_convert_options(const std::vector<std::string>& arguments);

extern const char* CONVERT_USAGE;

}  // namespace app::cli
