#pragma once

#include <string>

#include "app/state/application_state.hpp"

namespace app {

// Whether `path` names an existing regular file; errors count as "no".
bool file_exists(std::string path);

// The input names an existing directory (DIRECTORY) or regular file (FILE).
bool input_valid(const conversion_state& conversion);

// Why the output cannot take the positives, empty when it can: it must name an
// existing directory (DIRECTORY); for a single file (FILE) a file in an existing
// directory or a directory (the positive is then NAME.tiff in it), and never the
// input file itself.
std::string output_problem(const conversion_state& conversion);
bool output_valid(const conversion_state& conversion);

// The file a single file's positive is written to: the output, or NAME.tiff in it
// when it is a directory.
std::string single_output_file(const conversion_state& conversion);

// A film is chosen and both paths are usable for a conversion; takes state_mutex.
bool input_verified(application_state& state);

}  // namespace app
