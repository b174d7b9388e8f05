#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/roll/decoded_frames.hpp"
#include "app/roll/roll_plan.hpp"
#include "core/conversion/conversion.hpp"
#include "core/film_base/base_search.hpp"
#include "core/film_base/picture_area.hpp"
#include "core/roll/roll_solution.hpp"

namespace app {

// What became of a run's frames.
struct run_tally {
    int written = 0;
    std::vector<std::filesystem::path> skipped;                        // passed over, or no RAW file
    std::vector<std::filesystem::path> positives;                      // of those, positives Lumaret wrote
    std::vector<std::pair<std::filesystem::path, std::string>> failed;  // and why
    bool stopped = false;                                              // the user stopped it before the end
};

// Where a frame's film base comes from: the recipe's, given or measured; the recipe's
// (the roll's), compared with the frame's own; or the frame's own, which the frame
// must show and which the recipe takes (frames then convert one at a time).
enum class frame_base { given, compared, own };

// What automatic crop made of a frame.
struct picture_cut {
    bool framed = false;           // a border around the picture was seen
    lumaret::picture_sides sides;  // where the picture's sides were found, and how surely
    bool sure = false;             // sure enough to crop to; the whole frame converts otherwise
    bool outlined = false;         // as outlined by hand
    bool straightened = false;     // set upright, turned back by the sides' angle
    // The roll's picture size in pixels, where this frame's disagrees with it: a side
    // found wrong, or another holder. The whole frame converts.
    std::optional<std::array<double, 2>> unlike_roll;
    lumaret::crop_region crop;     // what converts, in the frame (or the upright picture) as shown
};

// Why a frame was converted whole though asked to be cropped to its picture, naming
// it; empty for a frame cropped.
std::string uncropped_reason(const std::filesystem::path& file, const picture_cut& cut);

// What every frame of a run shares.
struct run_setup {
    lumaret::conversion_recipe& recipe;
    const lumaret::roll_solution* roll = nullptr;  // solved once; none decides frame by frame
    frame_base base = frame_base::given;
    std::function<lumaret::crop_region(const std::filesystem::path&)> crop;  // of each frame, as shown
    std::vector<lumaret::crop_region> neutral_regions;
    // Each frame cropped to its picture as found (inside the rebate, the holes and the
    // holder), inset by this share of its shorter side, unless the crop above is drawn;
    // none converts the crop above.
    std::optional<float> automatic_crop;
    // A frame's picture as outlined by hand, in place of the one found: sensor
    // orientation, measured in the frame's heights; none for a frame not outlined.
    std::function<std::optional<lumaret::turned_rectangle>(const std::filesystem::path&)> outline;
    decoded_frames* decoded = nullptr;      // half-size frames the analysis decoded
    int workers = 1;                        // frames converted side by side
    int threads = 0;                        // cores of each frame's conversion; 0 for all
    lumaret::progress* progress = nullptr;  // advanced by each frame's conversion steps
};

// What a front end hears of a run, on the thread that converts the frame: the command
// line prints it, the window publishes it.
class run_listener {
public:
    virtual ~run_listener() = default;
    // Asked before each frame: true ends the run there.
    virtual bool stopped() { return false; }
    // A frame to convert begins, the `number`th of `count` (0 for a file that is no
    // frame by its name, which may still open as one); then it is decoded.
    virtual void starting(const planned_frame&, int /*number*/, int /*count*/) {}
    // The frame as read: its note says what reading noticed (a scan's other pages).
    virtual void decoded(const planned_frame&, const lumaret::camera_frame&) {}
    // The frame's own film base, found or not; `differs` from the roll's when compared.
    virtual void own_base(const planned_frame&, const lumaret::camera_frame&, const lumaret::base_estimate&,
                          bool /*differs*/) {}
    // Why a frame that must show its own film base cannot be converted without one.
    virtual std::string no_base(const planned_frame& frame, bool blown) = 0;
    // Where the picture was found on the frame, with automatic crop, and what converts.
    virtual void picture(const planned_frame&, const picture_cut&) {}
    // A frame excluded from the run (on the crop screen) that opens as a RAW file.
    virtual void excluded(const planned_frame&) {}
    // The frame's positive, written; the frame is the one converted (a turned picture
    // set upright) and the result's region the part of it converted.
    virtual void converted(const planned_frame&, const lumaret::camera_frame&, const lumaret::conversion_recipe&,
                           const lumaret::conversion_result&) {}
    // A frame that failed: `why` for the summary, `message` (naming the file) for the log.
    virtual void failed(const planned_frame&, const std::string& /*why*/, const std::string& /*message*/) {}
};

// Converts the plan's frames in order (side by side with several workers), each with
// the run's recipe and the roll's choices for it, and writes their positives. A frame
// that fails is that frame's failure; the run goes on.
run_tally run_roll(const std::vector<planned_frame>& plan, const run_setup& setup, run_listener& listener);

}  // namespace app
