// lumaret-cli: the conversion without a window, for scripts and large batches.
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/cli/calibrate_command.hpp"
#include "app/cli/convert_command.hpp"
#include "app/cli/list_command.hpp"
#include "app/cli/usage_error.hpp"
#include "app/version.hpp"
#include "common/huge_pages.hpp"
#include "core/settings/file_replacement.hpp"

namespace {

const char* USAGE = R"(usage: lumaret-cli COMMAND [options]

commands:
  convert    convert RAW photographs of negatives into TIFF positives
  list       list the film stocks and calibration sets
  calibrate  fit a calibration set from a clear frame and a colour-target negative

`lumaret-cli COMMAND --help` describes a command; --version prints the version.
)";

}  // namespace

// The status is the command's own return value unless an exception arrives: a usage error gives 2
// and any other standard exception gives 1.
int main(int argc, char** argv)
{
    // This and the signal handling come before the arguments are read, so no command has begun
    // work by then.
    common::restart_with_allocator_tunables(argv, common::HUGE_PAGES_REUSED);
    lumaret::internal::remove_temporary_files_on_signals();
    // The program's own name is left out, which makes the first word the command.
    const std::vector<std::string> words(argv + 1, argv + argc);
    // Without a command the usage goes to standard error with status 2, whereas a request for help
    // prints it on standard output with status 0.
    if (words.empty()) {
        fmt::print(stderr, "{}", USAGE);
        return 2;
    }
    const std::string& command = words[0];
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    try {
        if (command == "--help" || command == "-h") {
            fmt::print("{}", USAGE);
            return 0;
        }
        if (command == "--version") {
            fmt::print("lumaret-cli {}.{}\n", app::VERSION_MAJOR, app::VERSION_MINOR);
            return 0;
        }
        if (command == "convert")
            return app::cli::run_convert_command(arguments);
        if (command == "list")
            return app::cli::run_list_command(arguments);
        if (command == "calibrate")
            return app::cli::run_calibrate_command(arguments);
        throw app::cli::usage_error("unknown command " + command);
    } catch (const app::cli::usage_error& error) {
        // The hint names the command only when it is a known one. For a mistyped word such as
        // "convrt" it points to the general help instead.
        fmt::print(stderr, "lumaret-cli: {}\n(see lumaret-cli {} --help)\n", error.what(),
                   command == "convert" || command == "list" || command == "calibrate" ? command : std::string());
        return 2;
    } catch (const std::exception& error) {
        fmt::print(stderr, "lumaret-cli: {}\n", error.what());
        return 1;
    }
}
