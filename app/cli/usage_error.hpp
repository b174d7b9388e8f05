#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace app::cli {

// A command line that cannot be carried out as written; exit code 2.
struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses a command's arguments (in their order) with `parser`; every parse error,
// an unknown option included, becomes a usage_error.
void parse(CLI::App& parser, const std::vector<std::string>& arguments);

// A path given as `option`'s value: not empty, and not longer than a path can be.
std::filesystem::path checked_path(const std::string& option, const std::string& text);

}  // namespace app::cli
