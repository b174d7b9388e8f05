#pragma once

#include <string>

namespace app {

// Which desktop dialog helpers the file dialogs can run, found on the search path.
class pfd_settings {
public:
    pfd_settings();

    // One line for the start-up log.
    std::string backends() const;

    bool zenity = false;
    bool matedialog = false;
    bool qarma = false;
    bool kdialog = false;
};

// The full path of an executable `name` on the search path, or "" when there is none.
std::string find_program(const std::string& name);

}  // namespace app
