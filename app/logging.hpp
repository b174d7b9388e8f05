#pragma once

#include <filesystem>
#include <memory>

#include <spdlog/logger.h>

namespace app {

// The process-wide rotating log (5 MiB, 3 old files, appended to at start), made
// the default logger at info level, written out at once for critical messages and
// every second otherwise. Throws what the logging library throws.
std::shared_ptr<spdlog::logger> open_log(const std::filesystem::path& log_file);

}  // namespace app
