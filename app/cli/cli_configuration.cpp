#include "app/cli/cli_configuration.hpp"

#include "app/cli/usage_error.hpp"
#include "common/paths.hpp"

namespace app::cli {

lumaret::configuration load_configuration(const std::optional<std::filesystem::path>& file)
{
    const std::filesystem::path path = file ? *file : common::DATA_PATH / lumaret::CONFIGURATION_FILE;
    const std::filesystem::path folder = path.parent_path();
    try {
        return lumaret::read_configuration(path.string(), (folder / "curves").string(),
                                           (folder / "calibration").string());
    } catch (const std::exception& error) {
        throw usage_error(error.what());  // the command cannot be carried out as configured
    }
}

}  // namespace app::cli
