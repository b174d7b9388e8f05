#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "core/raw/camera_frame.hpp"

namespace app {

// Frames the roll's analysis decoded at half size, kept for a conversion at half size
// to take rather than decode again, within a memory budget; safe from any thread.
class decoded_frames {
public:
    explicit decoded_frames(std::size_t budget = default_budget());

    // Keeps the frame while the budget allows; otherwise lets it go.
    void keep(const std::string& file, lumaret::camera_frame&& frame);

    // Moves the frame of that file into `into` and forgets it; false when it was not kept.
    bool take(const std::string& file, lumaret::camera_frame& into);

    // A quarter of the machine's memory, at most 1 GiB.
    static std::size_t default_budget();

private:
    std::mutex mutex;
    std::map<std::string, lumaret::camera_frame> frames;
    std::size_t budget;
    std::size_t used = 0;
};

}  // namespace app
