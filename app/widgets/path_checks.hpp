#pragma once

#include <string>

#include "app/state/application_state.hpp"

namespace app {

// Whether `path` names an existing regular file; errors count as "no".
bool file_exists(std::string path);

// The input names an existing directory (DIRECTORY) or regular file (FILE).
bool input_valid(const conversion_state& conversion);

// The output names an existing directory (DIRECTORY), or a file path that is not a
// directory and lies in an existing one (FILE).
bool output_valid(const conversion_state& conversion);

// A film is chosen and both paths are usable for a conversion; takes state_mutex.
bool input_verified(application_state& state);

}  // namespace app
