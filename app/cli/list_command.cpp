#include "app/cli/list_command.hpp"

#include <optional>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "app/cli/cli_configuration.hpp"
#include "app/cli/usage_error.hpp"

namespace app::cli {

int run_list_command(const std::vector<std::string>& arguments)
{
    bool help = false;
    std::string configuration;
    CLI::App parser;
    parser.set_help_flag();
    parser.add_flag("-h,--help", help);
    const CLI::Option* configuration_given = parser.add_option("--config", configuration);
    parse(parser, arguments);
    if (help) {
        fmt::print("usage: lumaret-cli list [--config FILE]\n\n"
                   "Lists the film stocks and calibration sets of the configuration.\n");
        return 0;
    }
    std::optional<std::filesystem::path> configuration_file;
    if (*configuration_given)
        configuration_file = checked_path("--config", configuration);
    const lumaret::configuration settings = load_configuration(configuration_file);
    fmt::print("Films:\n");
    for (const auto& [name, file] : settings.films)
        fmt::print("  {}\n", name);
    fmt::print("Calibration sets:\n");
    for (const auto& [name, file] : settings.calibration)
        fmt::print("  {}\n", name);
    return 0;
}

}  // namespace app::cli
