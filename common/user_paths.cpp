#include <cstdio>
#include <cstdlib>

#include "common/paths.hpp"

namespace common {

namespace {

// Runs before main, where no log exists yet: the user learns of the failure on stderr.
std::filesystem::path log_dir_or_exit()
{
    try {
        return get_log_dir();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Unable to prepare the log directory:\n  %s\n", error.what());
        std::exit(1);
    }
}

}  // namespace

const std::filesystem::path LOGS_PATH = log_dir_or_exit();
const std::filesystem::path OUTPUT_PATH = get_output_dir();

}  // namespace common
