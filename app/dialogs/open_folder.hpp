#pragma once

#include <string>

namespace app {

// Shows the folder in the desktop's file manager through xdg-open, started with an
// argument vector (no shell) and left to run on its own. False when xdg-open is not
// installed or cannot be started.
bool open_folder(const std::string& folder);

}  // namespace app
