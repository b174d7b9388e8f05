#pragma once

#include <filesystem>

#include "app/state/application_state.hpp"

namespace app {

// The window's choices of the last session, kept per user in `file` (in the XDG state
// folder), never in the configuration: input and output, film and set, film base,
// colour model and every processing option, and whether the warning of an
// uncalibrated system was dismissed for good. Written whole, replacing the file.
void remember_session(const application_state& state, const std::filesystem::path& file);

// Takes the remembered choices over the configuration's where they still apply: a
// film or set that is gone, or a value out of its range, is passed over. A missing
// or unreadable file changes nothing.
void restore_session(application_state& state, const std::filesystem::path& file);

}  // namespace app
