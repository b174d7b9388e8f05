#pragma once

#include <filesystem>
#include <optional>

#include "core/settings/configuration.hpp"

namespace app::cli {

// The configuration of the data directory, or of another file whose film curves and
// calibration sets lie in the "curves" and "calibration" folders beside it.
lumaret::configuration load_configuration(const std::optional<std::filesystem::path>& file);

}  // namespace app::cli
