#pragma once

#include <filesystem>
#include <string>

#include "core/settings/configuration.hpp"

namespace bench {

// Decodes a negative at half size, converts it with the "Default" set and the film
// base found on it (automatic neutral and exposure, as the settings say) and writes
// the positive to `written`. Throws std::runtime_error when no base is found.
void convert_with_own_base(const std::filesystem::path& negative, const lumaret::configuration& settings,
                           const std::string& film, const std::filesystem::path& written);

}  // namespace bench
