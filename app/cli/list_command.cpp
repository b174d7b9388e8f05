#include "app/cli/list_command.hpp"

#include <map>
#include <optional>
#include <string>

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
    // Usable entries and those whose files are missing, in one sorted list.
    const auto print = [](const char* heading, const std::map<std::string, std::string>& usable,
                          const std::map<std::string, std::string>& unusable) {
        std::map<std::string, const std::string*> names;
        for (const auto& [name, file] : usable)
            names[name] = nullptr;
        for (const auto& [name, why] : unusable)
            names[name] = &why;
        fmt::print("{}:\n", heading);
        for (const auto& [name, why] : names)
            fmt::print("  {}{}\n", name, why ? fmt::format("  (unusable: {})", *why) : std::string());
    };
    print("Films", settings.films, settings.unusable_films);
    print("Calibration sets", settings.calibration, settings.unusable_calibration);
    return 0;
}

}  // namespace app::cli
