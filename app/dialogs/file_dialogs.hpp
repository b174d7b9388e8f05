#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pfd {

enum class opt : unsigned char { none = 0, multiselect = 1, force_overwrite = 2, force_path = 4 };

// A file dialog of the desktop's dialog helper (zenity, qarma, matedialog or kdialog),
// running as a child process while the frames go on. Without a helper it is ready at
// once with an empty result; the helper is killed when the dialog is destroyed.
class dialog {
public:
    dialog(const dialog&) = delete;
    dialog& operator=(const dialog&) = delete;
    virtual ~dialog();

    // Waits at most `timeout_ms` for the helper to finish.
    bool ready(int timeout_ms = 20);
    bool kill();

protected:
    dialog() = default;
    // Starts the helper with exactly these arguments (no shell in between).
    void start(const std::vector<std::string>& arguments);
    // What the helper printed, when it ended normally with exit code 0; else "".
    std::string output();

    std::string helper;   // the helper's name: "zenity", "qarma", "matedialog", "kdialog" or ""
    std::string program;  // its path

private:
    void finish();

    pid_t child = -1;
    int pipe_end = -1;
    std::string printed;
    bool accepted = false;
};

class open_file : public dialog {
public:
    // `filters` holds pairs of a name and blank-separated patterns: {"RAW files", "*"}.
    open_file(const std::string& title, const std::string& default_path = "",
              const std::vector<std::string>& filters = {"All Files", "*"}, opt options = opt::none);

    // The chosen files; empty when the user cancelled.
    std::vector<std::string> result();
};

class select_folder : public dialog {
public:
    select_folder(const std::string& title, const std::string& default_path = "", opt options = opt::none);

    // The chosen folder as the helper printed it (with its newline); empty when cancelled.
    std::string result();
};

}  // namespace pfd
