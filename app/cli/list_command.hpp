#pragma once

#include <string>
#include <vector>

namespace app::cli {

// `lumaret-cli list`: the film stocks and calibration sets of the configuration.
int run_list_command(const std::vector<std::string>& arguments);

}  // namespace app::cli
