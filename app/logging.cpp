#include "app/logging.hpp"

#include <spdlog/sinks/rotating_file_sink.h>
#include <chrono>

#include <spdlog/spdlog.h>

namespace app {

std::shared_ptr<spdlog::logger> open_log(const std::filesystem::path& log_file)
{
    constexpr std::size_t MAXIMUM_SIZE = 5 * 1024 * 1024;
    constexpr std::size_t ROTATED_FILES = 3;
    auto logger = spdlog::rotating_logger_mt("lumaret", log_file.string(), MAXIMUM_SIZE, ROTATED_FILES, false);
    logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e %z] [%-8t] [%-8l] %v", spdlog::pattern_time_type::local);
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::critical);
    // Someone following the log of a running window sees each line within a second.
    spdlog::flush_every(std::chrono::seconds(1));
    return logger;
}

}  // namespace app
