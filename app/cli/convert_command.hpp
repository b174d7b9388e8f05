#pragma once

#include <string>
#include <vector>

namespace app::cli {

// `lumaret-cli convert`: 0 when every input converted, 1 when some failed, 2 for a
// command line that cannot be carried out.
int run_convert_command(const std::vector<std::string>& arguments);

}  // namespace app::cli
