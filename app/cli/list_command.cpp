#include "app/cli/list_command.hpp"

#include <optional>

#include <fmt/format.h>

#include "app/cli/cli_configuration.hpp"
#include "app/cli/usage_error.hpp"

namespace app::cli {

int run_list_command(const std::vector<std::string>& arguments)
{
    std::optional<std::filesystem::path> configuration_file;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--help" || arguments[i] == "-h") {
            fmt::print("usage: lumaret-cli list [--config FILE]\n\n"
                       "Lists the film stocks and calibration sets of the configuration.\n");
            return 0;
        }
        if (arguments[i] == "--config" && i + 1 < arguments.size())
            configuration_file = arguments[++i];
        else
            throw usage_error("unknown argument " + arguments[i]);
    }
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
