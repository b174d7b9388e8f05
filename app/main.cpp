#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/logging.hpp"
#include "app/version.hpp"
#include "common/paths.hpp"
#include "core/configuration.hpp"

int main()
{
    const std::filesystem::path log_file = common::LOGS_PATH / "lumaret.log";
    std::shared_ptr<spdlog::logger> logger;
    try {
        logger = app::open_log(log_file);
    } catch (const std::exception& error) {
        fmt::print("Unable to open log file \"{}\":\n  {}\n", log_file.string(), error.what());
        std::exit(1);
    }

    const std::string title = fmt::format("Lumaret {}.{}", app::VERSION_MAJOR, app::VERSION_MINOR);
    spdlog::info(title);

    lumaret::configuration configuration;
    const std::string configuration_file = (common::DATA_PATH / lumaret::CONFIGURATION_FILE).string();
    const std::string curves_directory = (common::DATA_PATH / "curves").string();
    const std::string calibration_directory = (common::DATA_PATH / "calibration").string();
    spdlog::info("configuration file: \"{}\"", configuration_file);
    spdlog::info("curves directory: \"{}\"", curves_directory);
    spdlog::info("calibration directory: \"{}\"", calibration_directory);
    try {
        configuration = lumaret::read_configuration(configuration_file, curves_directory, calibration_directory);
    } catch (const std::exception& error) {
        const std::string message =
            fmt::format("Fatal error while parsing configuration file \"{}\":  \t{}", configuration_file, error.what());
        spdlog::critical(message);
        fmt::print("{}\n", message);
        std::exit(1);
    }

    spdlog::info("Application exits");
    logger->flush();
    spdlog::shutdown();
    return 0;
}
