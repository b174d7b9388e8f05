/*
 * Decides which configuration files a command reads and loads them. A file given with --config
 * stands alone; otherwise the shipped data and the user's own files are layered, and a faulty file
 * is rethrown as a usage error.
 */
#include "app/cli/cli_configuration.hpp"

#include <fmt/format.h>

#include "app/cli/usage_error.hpp"
#include "common/paths.hpp"

namespace app::cli {

std::vector<lumaret::configuration_layer> configuration_layers(const std::optional<std::filesystem::path>& file)
{
    if (file)
        return lumaret::single_configuration(file->string());
    const common::user_files user = common::user_data();
    return lumaret::layered_configuration(common::DATA_PATH.string(), user.configuration.string(),
                                          user.curves.string(), user.calibration.string());
}

lumaret::configuration load_configuration(const std::optional<std::filesystem::path>& file)
{
    try {
        return lumaret::read_configuration(configuration_layers(file));
    } catch (const lumaret::configuration_error& error) {
        // The command cannot be carried out as configured; the message names the file.
        const std::string why = error.what();
        // The path is added only if the message does not contain it already, so the user sees it
        // once and not twice.
        throw usage_error(why.find(error.file) != std::string::npos
                              ? why
                              : fmt::format("configuration file \"{}\": {}", error.file, why));
    }
}

}  // namespace app::cli
