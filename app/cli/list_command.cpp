/*
 * Prints the film stocks and calibration sets of the configuration, each in name order, with a
 * mark on black-and-white films and the reason beside unusable entries. Both lists go through one
 * local lambda.
 */
#include "app/cli/list_command.hpp"

#include <map>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "app/cli/cli_configuration.hpp"
#include "app/cli/usage_error.hpp"
#include "core/conversion/film_curve.hpp"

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
    // Answered before the configuration is loaded, so the help does not depend on a readable file.
    if (help) {
        fmt::print("usage: lumaret-cli list [--config FILE]\n\n"
                   "Lists the film stocks and calibration sets of the configuration.\n");
        return 0;
    }
    // Stays empty without --config, which leaves the choice of file to load_configuration.
    std::optional<std::filesystem::path> configuration_file;
    if (*configuration_given)
        configuration_file = checked_path("--config", configuration);
    const lumaret::configuration settings = load_configuration(configuration_file);
    // Usable entries and those whose files are missing, in one sorted list.
    // Black-and-white films are marked as such.
    const auto print = [](const char* heading, const std::map<std::string, std::string>& usable,
                          const std::map<std::string, std::string>& unusable, bool films) {
        std::map<std::string, std::string> names;
        // The `films` test comes first, so calibration files are never handed to
        // monochrome_curves.
        for (const auto& [name, file] : usable)
            names[name] = films && lumaret::monochrome_curves(file) ? "  (black and white)" : "";
        // Runs second, so a name found in both maps is shown once, as unusable.
        for (const auto& [name, why] : unusable)
            names[name] = fmt::format("  (unusable: {})", why);
        fmt::print("{}:\n", heading);
        for (const auto& [name, mark] : names)
            fmt::print("  {}{}\n", name, mark);
    };
    print("Films", settings.films, settings.unusable_films, true);
    print("Calibration sets", settings.calibration, settings.unusable_calibration, false);
    return 0;
}

}  // namespace app::cli
