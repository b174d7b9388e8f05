#pragma once

#include <stdexcept>

namespace app::cli {

// A command line that cannot be carried out as written; exit code 2.
struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace app::cli
