#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "core/settings/configuration.hpp"

namespace app::cli {

// The layers of the configuration: another file alone (--config), whose film curves
// and calibration sets lie in the "curves" and "calibration" folders beside it, or
// the shipped data directory's with the user's own over it.
std::vector<lumaret::configuration_layer> configuration_layers(const std::optional<std::filesystem::path>& file);

// The configuration those layers make; a fault in it is a usage error.
lumaret::configuration load_configuration(const std::optional<std::filesystem::path>& file);

}  // namespace app::cli
