#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/conversion/recipe.hpp"
#include "core/image/density.hpp"
#include "core/image/image.hpp"
#include "core/image/region.hpp"
#include "core/raw/camera_frame.hpp"

namespace lumaret {

// Progress shared with a viewer: complete of total steps, both under the mutex.
struct progress {
    float complete = 0.0f;
    float total = 0.0f;
    mutable std::mutex progress_mutex;
};

// Moves progress on by one step; nothing without a counter.
void advance(progress* counter);

// What a roll's solution decided for one of its frames, in place of the frame's own
// automatic choices.
struct roll_choice {
    std::string roll;                      // the roll's name, recorded in the positive
    std::optional<density_triple> gains;   // the roll's neutral, or the frame's own when flagged and sure
    bool own_neutral = false;
    float confidence = 0.0f;               // of the neutral used
    std::optional<float> exposure;         // EV: the roll's print exposure and the frame's offset
    float offset = 0.0f;                   // the frame's part of it
    bool operator==(const roll_choice&) const = default;
};

// One frame's part of a run: the file it came from, what of it to convert and which
// of its regions should come out neutral, in the frame as shown.
struct conversion_request {
    std::string source;  // the RAW file, named in the positive's description
    crop_region crop;
    std::vector<crop_region> neutral_regions;
    int threads = 0;  // of the pixel conversion; 0 for one per core
    std::optional<roll_choice> roll = std::nullopt;
};

// Where a frame's neutral balance came from: none asked for, regions the user picked,
// the frame's own grey axis, or none because the frame shows no clear grey; the
// roll's neutral, or none because no frame of the roll shows a clear grey.
enum class neutral_source { none, regions, automatic, unsure, roll, roll_unsure };
const char* name_of(neutral_source source);

// What came of converting a frame.
struct conversion_result {
    internal::image_base<float> positive;  // as shown, samples 0..65535
    image_region region;                   // the pixels of the frame converted, in sensor orientation
    density_triple neutral_gains{1.0f, 1.0f, 1.0f};
    neutral_source neutral = neutral_source::none;
    float neutral_confidence = 0.0f;  // of the frame's own estimate, when one was made
    float exposure = 0.0f;  // EV of the scene model's gain
    bool roll_exposure = false;    // the roll's print exposure, with
    float exposure_offset = 0.0f;  // the frame's offset
    image_data output;      // what the positive's file records besides its pixels
    std::array<float, 3> clipped{};  // the share of the region's film samples the sensor clipped
    int bare_neutrals = 0;           // neutral regions and densities that held only film base, not used
};

// The positive of a decoded frame: the pure step that Process, Repeat and a preview
// share. Advances `counter` by CONVERSION_STEPS. Throws std::runtime_error for a
// crop that covers no pixel.
conversion_result convert_frame(const camera_frame& frame, const conversion_recipe& recipe,
                                const conversion_request& request, progress* counter = nullptr);

inline constexpr int CONVERSION_STEPS = 4;

// What neutral balance and automatic exposure chose for a frame, as "neutral balance
// gains red R, green 1, blue B (automatic, confidence 0.87); exposure +E EV", the parts
// that apply, with why there is none where the recipe or the frame decided it; empty
// when nothing was chosen.
std::string describe_color_choices(const conversion_recipe& recipe, const conversion_result& result);

// ""F": 2 neutral regions held only film base (no image) and were not used: pick grey
// parts of the picture", or empty when every region showed image.
std::string bare_neutral_warning(const std::string& file, const conversion_result& result);

namespace internal {

// The pixel chain over a region of a frame: camera values through the recipe's
// tables and matrices, with the frame's neutral gains, into a positive (exposure
// units before stretching, or linear sRGB in the scene model); minimum and maximum
// receive its extreme samples.
image_base<float> convert_pixels(const image_base<unsigned short>& frame, const conversion_recipe& recipe,
                                 const density_triple& gains, const image_region& region, float* minimum,
                                 float* maximum, int threads);

}  // namespace internal

}  // namespace lumaret
