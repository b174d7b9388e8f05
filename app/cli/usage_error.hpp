#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace app::cli {

// A command line that cannot be carried out as written; exit code 2.
struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value after the option at `position`, which moves past it.
inline const std::string& option_value(const std::vector<std::string>& arguments, std::size_t& position)
{
    if (position + 1 >= arguments.size())
        throw usage_error(arguments[position] + " needs a value");
    return arguments[++position];
}

}  // namespace app::cli
