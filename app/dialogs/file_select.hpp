#pragma once

#include <memory>

#include "app/dialogs/file_dialogs.hpp"

namespace app {

// What a path input with a "Select" button did in one frame.
enum class filename_status { UNCHANGED = 0, VALID = 1, INVALID = 2, DIALOG = 3 };

// One pending open-file dialog and what it was opened for (the screen's own kinds).
struct file_select {
    int kind = 0;
    std::unique_ptr<pfd::open_file> dialog;
};

}  // namespace app
