#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/film_base/base_search.hpp"
#include "core/raw/camera_frame.hpp"

namespace app {

// Frames the roll's analysis decoded at half size, with the film base it found on
// each, kept for a conversion at half size to take rather than decode and search
// again, within a memory budget; safe from any thread.
class decoded_frames {
public:
    explicit decoded_frames(std::size_t budget = default_budget());

    // Keeps the frame while the budget allows; otherwise lets it go.
    void keep(const std::string& file, lumaret::camera_frame&& frame,
              const std::optional<lumaret::base_estimate>& base = std::nullopt);

    // Moves the frame of that file into `into`, and the base found on it into `base`,
    // and forgets them; false when it was not kept.
    bool take(const std::string& file, lumaret::camera_frame& into,
              std::optional<lumaret::base_estimate>* base = nullptr);

    // A quarter of the machine's memory, at most 1 GiB.
    static std::size_t default_budget();

private:
    std::mutex mutex;
    struct kept_frame {
        lumaret::camera_frame frame;
        std::optional<lumaret::base_estimate> base;
    };
    std::map<std::string, kept_frame> frames;
    std::size_t budget;
    std::size_t used = 0;
};

}  // namespace app
