#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/state/application_state.hpp"

namespace app {

// The window's choices of the last session, kept per user in a file (in the XDG
// state folder), never in the configuration: input and output, film and set, film
// base, colour model and every processing option, and whether the warning of an
// uncalibrated system was dismissed for good.

// The session as the file holds it (JSON); takes state_mutex.
std::string session_text(application_state& state);

// Writes the session whenever it has changed, at most once a second, so that a
// crash loses little; the file is replaced whole.
class session_keeper {
public:
    explicit session_keeper(std::filesystem::path file) : file(std::move(file)) {}

    // Once a frame; `now` writes what changed without waiting for the second to pass.
    void keep(application_state& state, bool now = false);

private:
    std::filesystem::path file;
    std::string written;
    std::chrono::steady_clock::time_point last_look{};
};

// Takes the remembered choices over the configuration's where they still apply.
// Returns what was not restored, in the user's words: a film or set that is gone, a
// value out of its range or unreadable, a file that is no regular file or is too
// large to be a session. A missing file restores nothing and says nothing.
std::vector<std::string> restore_session(application_state& state, const std::filesystem::path& file);

}  // namespace app
