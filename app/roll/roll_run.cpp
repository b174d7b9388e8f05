/*
 * Converts a plan's frames on one or more threads and tallies what became of them. Workers draw
 * indices from a shared counter, and each takes its frame through decoding, the film base, the
 * automatic crop, the conversion and the writing, telling the listener on its own thread. The
 * tally is shared under a mutex and read once the workers have been joined. The recipe is shared
 * as well, and changes during a run only when frames bring their own base, which is why that mode
 * has a single worker.
 */
#include "app/roll/roll_run.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "app/roll/roll_report.hpp"
#include "core/conversion/positive_output.hpp"
#include "core/film_base/roll_base.hpp"
#include "core/film_base/straightened_picture.hpp"
#include "core/image/orientation.hpp"
#include "core/raw/frame_decoder.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

// A picture whose width or height differs from the roll's by more than this share of
// the frame's shorter side is not the roll's size.
constexpr double UNLIKE_ROLL = 0.015;

// One run's frames, shared by its workers.
class run {
public:
    // The count uses the same test that numbers the frames in convert, so the last number given
    // out in a full run equals it.
    run(const std::vector<planned_frame>& plan, const run_setup& setup, run_listener& listener)
        : plan(plan), setup(setup), listener(listener),
          count(int(std::count_if(plan.begin(), plan.end(), is_frame_to_convert)))
    {
    }

    // One worker: each file decodes into the memory of the one before.
    void work()
    {
        // Kept outside the loop so that its memory serves the next file; each worker has its own.
        lumaret::camera_frame frame;
        // The atomic increment hands an index to one worker only, without a lock.
        for (std::size_t index = next++; index < plan.size(); index = next++) {
            // The index just drawn is given up: that frame appears in no list of the tally. Frames
            // already under way on other workers finish.
            if (listener.stopped()) {
                const std::lock_guard lock(tally_mutex);
                tally.stopped = true;
                return;
            }
            convert(plan[index], frame);
        }
    }

    // Written under tally_mutex while workers run; run_roll reads it without the lock after
    // joining them.
    run_tally tally;

private:
    // Takes one entry to its end: skipped, excluded, failed or written. Standard exceptions thrown
    // on the way become this frame's failure, so the worker goes on to its next index.
    void convert(const planned_frame& planned, lumaret::camera_frame& frame)
    {
        const std::string path = planned.input.string();
        // Tested before the problem, so an entry that is passed over is never reported as a
        // failure. A folder named by the user is not skipped here but goes on like a file.
        if (planned.passed_over || (!planned.named_by_user && is_folder(planned.input)))
            return skipped(planned);
        if (!planned.problem.empty())
            return failed(planned, planned.problem, fmt::format("\"{}\": {}", path, planned.problem));
        // Among the frames to convert, excluded ones too; 0 for a file no frame by its name.
        const int place = is_frame_to_convert(planned) ? ++number : 0;
        try {
            lumaret::conversion_request request{path, setup.crop ? setup.crop(planned.input) : lumaret::crop_region{},
                                                setup.neutral_regions, setup.threads};
            std::string failure;
            // An excluded frame is only opened, to tell a readable RAW file from a broken one;
            // nothing is decoded or written for it.
            if (request.crop.excluded) {
                if (!lumaret::opens_as_raw(path, failure))
                    return failed(planned, failure, failure);
                return listener.excluded(planned);
            }
            listener.starting(planned, place, count);
            const lumaret::configuration& settings = setup.recipe.settings;
            bool not_raw = false, positive = false;
            // A frame the roll's analysis decoded at half size is not decoded again, nor
            // its film base searched again.
            std::optional<lumaret::base_estimate> found;
            // The kept frames are at half size, so a full-size run never asks for them. On success
            // this fills the frame and, where the analysis had one, its base estimate.
            const bool kept =
                !settings.full_size && setup.decoded != nullptr && setup.decoded->take(path, frame, &found);
            if (!kept && !lumaret::decode_frame(path,
                                                {settings.full_size, settings.demosaic, setup.threads,
                                                 settings.encoding},
                                                frame, failure, &not_raw, &positive)) {
                // A damaged RAW file is a failure; a folder's other files, and the
                // positives of earlier runs, are only passed over.
                if (planned.named_by_user || !not_raw)
                    return failed(planned, failure, failure);
                return skipped(planned, positive);
            }
            listener.decoded(planned, frame);
            // With a given base there is no search. With a compared one, a frame that shows no
            // base still converts with the recipe's; only the own mode fails it.
            if (setup.base != frame_base::given) {
                const lumaret::base_estimate estimate = found ? *found : lumaret::find_film_base(frame);
                if (setup.base == frame_base::own && !estimate.found) {
                    const std::string why = listener.no_base(planned, estimate.blown_areas);
                    return failed(planned, why, fmt::format("\"{}\": {}", path, why));
                }
                listener.own_base(planned, frame, estimate,
                                  setup.base == frame_base::compared && estimate.found &&
                                      lumaret::differs_from_roll(estimate.density, setup.recipe.base_density));
                // This writes to the recipe the whole run shares, and it must come before the
                // picture is searched and converted, since both read the recipe's base.
                if (setup.base == frame_base::own)
                    lumaret::set_film_base(setup.recipe, estimate.density);
            }
            const lumaret::conversion_recipe& recipe = setup.recipe;
            // A crop drawn by hand wins over the picture found.
            lumaret::camera_frame upright;
            // The reference points at either the decoded frame or the upright one, so both have to
            // outlive the conversion and the last call to the listener.
            const lumaret::camera_frame& picture = setup.automatic_crop && request.crop == lumaret::crop_region{}
                                                       ? picture_of(planned, frame, recipe, request, upright)
                                                       : frame;
            // The roll's choices are looked up by the same path string that frames_to_convert
            // hands to the analysis; another spelling of the path would be another key.
            if (setup.roll != nullptr)
                request.roll = lumaret::choice_for(*setup.roll, path);
            const lumaret::conversion_result result =
                lumaret::convert_frame(picture, recipe, request, setup.progress);
            lumaret::write_positive(result.positive, planned.output.string(), result.output);
            {
                // The frame counts as written only once write_positive has returned, and the lock
                // is released before the listener is called.
                const std::lock_guard lock(tally_mutex);
                ++tally.written;
            }
            listener.converted(planned, picture, recipe, result);
        } catch (const std::exception& error) {
            // Named once: the reader's own messages name the file already.
            const std::string why = error.what();
            // The path is looked for with its quotes, as the messages made here write it; where it
            // is absent it is put in front.
            failed(planned, why,
                   why.find(fmt::format("\"{}\"", path)) != std::string::npos ? why
                                                                           : fmt::format("\"{}\": {}", path, why));
        }
    }

    // With automatic crop, the frame's picture inset by the margin: cut along the
    // pixels (the request's crop, in the frame as shown) or, turned, set upright into
    // `upright`. The whole frame where its picture's sides are not sure.
    const lumaret::camera_frame& picture_of(const planned_frame& planned, const lumaret::camera_frame& frame,
                                            const lumaret::conversion_recipe& recipe,
                                            lumaret::conversion_request& request, lumaret::camera_frame& upright)
    {
        const int width = frame.pixels.width, height = frame.pixels.height;
        // The roll's picture size steadies a side too thin to be seen, and tells a side found wrong.
        std::optional<std::array<double, 2>> roll;
        // Shares become pixels of this frame: 0.9 x 0.85 on 6000 x 4000 pixels is 5400 x 3400.
        if (setup.roll != nullptr && setup.roll->picture_size)
            roll = std::array<double, 2>{(*setup.roll->picture_size)[0] * width,
                                         (*setup.roll->picture_size)[1] * height};
        picture_cut cut;
        const std::optional<lumaret::turned_rectangle> outline =
            setup.outline ? setup.outline(planned.input) : std::nullopt;
        if (outline) {
            cut.framed = cut.sure = cut.outlined = true;
            // An outline is measured in frame heights along both axes, so one factor keeps its
            // proportions and angle: centre_x 0.75 on a frame 4000 pixels high is pixel 3000.
            cut.sides.rectangle = {outline->centre_x * height, outline->centre_y * height, outline->width * height,
                                   outline->height * height, outline->angle};
            cut.sides.confidence = 1.0f;
        } else {
            // The area tells whether a border was seen; the sides are then searched from it, with
            // the roll's size as a guide when there is one.
            const lumaret::picture_area area = lumaret::find_picture(frame, recipe.base_density);
            cut.framed = area.framed;
            cut.sides = lumaret::picture_edges(frame, recipe.base_density, area, roll);
            cut.sure = cut.sides.confidence >= lumaret::SURE_SIDES;
        }
        // An outline drawn by hand is taken as it is, even where its size is not the roll's.
        if (cut.sure && roll && !cut.outlined) {
            // On 6000 x 4000 pixels the tolerance is 60 pixels: a width of 5330 against the roll's
            // 5400 is 70 off, and the frame converts uncropped.
            const double tolerance = UNLIKE_ROLL * std::min(width, height);
            if (std::fabs(cut.sides.rectangle.width - (*roll)[0]) > tolerance ||
                std::fabs(cut.sides.rectangle.height - (*roll)[1]) > tolerance) {
                cut.unlike_roll = roll;
                cut.sure = false;
            }
        }
        // Also a share of the shorter side: 0.01 of 4000 is 40 pixels on each side. The caller has
        // checked that automatic_crop holds a value.
        const double margin = *setup.automatic_crop * std::min(width, height);
        const lumaret::frame_orientation orientation =
            lumaret::orientation_for(recipe.settings.rotation, recipe.settings.mirror, frame.flip);
        const lumaret::camera_frame* converted = &frame;
        if (cut.sure && lumaret::square_enough(cut.sides.rectangle)) {
            const lumaret::image_region picture = lumaret::square_bounds(cut.sides.rectangle, width, height);
            // Fractions of the sensor's picture: a left side at pixel 300 with a margin of 40 on a
            // width of 6000 starts at 340 / 6000, about 0.057.
            const lumaret::crop_region sensor{
                float((picture.left + margin) / width), float((picture.top + margin) / height),
                float((picture.right - margin) / width), float((picture.bottom - margin) / height), false};
            // A margin wider than half the picture would turn the region inside out; the crop then
            // stays at its default. Otherwise it is turned from sensor orientation to the frame as
            // shown, which the request expects.
            if (sensor.x0 < sensor.x1 && sensor.y0 < sensor.y1)
                cut.crop = lumaret::shown_region(sensor, orientation);
            request.crop = cut.crop;
        } else if (cut.sure) {
            // The margin is given to the straightening itself, so the request's crop is left alone
            // on this path.
            upright = lumaret::straightened_picture(frame, cut.sides.rectangle, margin);
            cut.straightened = true;
            // The regions picked on the frame, where they lie on the upright picture.
            for (lumaret::crop_region& region : request.neutral_regions)
                region = lumaret::shown_region(
                    lumaret::on_upright_picture(lumaret::sensor_region(region, orientation), frame,
                                                cut.sides.rectangle, upright),
                    orientation);
            converted = &upright;
        }
        // Told for uncropped frames too, so that the listener can ask uncropped_reason why.
        listener.picture(planned, cut);
        return *converted;
    }

    // A positive of an earlier run is entered in both lists, so positives is a subset of skipped.
    void skipped(const planned_frame& planned, bool positive = false)
    {
        const std::lock_guard lock(tally_mutex);
        tally.skipped.push_back(planned.input);
        if (positive)
            tally.positives.push_back(planned.input);
    }

    // The lock covers the tally alone; the listener is called after its release, so a slow one
    // does not hold up the other workers' entries.
    void failed(const planned_frame& planned, const std::string& why, const std::string& message)
    {
        {
            const std::lock_guard lock(tally_mutex);
            tally.failed.emplace_back(planned.input, why);
        }
        listener.failed(planned, why, message);
    }

    // The plan, setup and listener are borrowed and must outlive the workers, which run_roll joins
    // before it returns.
    const std::vector<planned_frame>& plan;
    const run_setup& setup;
    run_listener& listener;
    const int count;
    // The next index of the plan to draw; it runs past the end once for each worker that finishes
    // the plan.
    std::atomic<std::size_t> next{0};
    // Counts the frames to convert as they are reached, for the number shown to the user.
    std::atomic<int> number{0};
    std::mutex tally_mutex;
};

}  // namespace

// The order of the tests matters: a size unlike the roll's also clears `sure`, so it has to be
// told first, and a missing border is told before low confidence.
std::string uncropped_reason(const fs::path& file, const picture_cut& cut)
{
    const lumaret::turned_rectangle& found = cut.sides.rectangle;
    if (cut.unlike_roll)
        return fmt::format("\"{}\": its picture ({:.0f} x {:.0f} pixels) is not the size of the roll's ({:.0f} x "
                           "{:.0f}): a side found wrong, or another holder? Converted uncropped",
                           file.string(), found.width, found.height, (*cut.unlike_roll)[0], (*cut.unlike_roll)[1]);
    if (!cut.framed)
        return fmt::format("\"{}\": no border around its picture was seen; converted uncropped", file.string());
    if (!cut.sure)
        return fmt::format("\"{}\": its picture's sides were not found surely (confidence {:.2f}); converted "
                           "uncropped",
                           file.string(), cut.sides.confidence);
    return {};
}

run_tally run_roll(const std::vector<planned_frame>& plan, const run_setup& setup, run_listener& listener)
{
    run frames(plan, setup, listener);
    // More threads than entries would be idle: 8 workers for 3 entries become 3. The inner max
    // keeps the upper bound at 1 for an empty plan, since clamp needs its bounds in order.
    const int workers =
        setup.base == frame_base::own ? 1 : std::clamp(setup.workers, 1, std::max(1, int(plan.size())));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is itself a worker; with one worker no thread is
    // created.
    for (int w = 1; w < workers; ++w)
        pool.emplace_back([&] { frames.work(); });
    frames.work();
    for (std::thread& worker : pool)
        worker.join();
    // Side by side, frames finish out of order: the names are listed in the plan's.
    std::sort(frames.tally.skipped.begin(), frames.tally.skipped.end());
    // Pairs compare by path first, then by reason.
    std::sort(frames.tally.failed.begin(), frames.tally.failed.end());
    // A member is not moved from implicitly on return; without the move the lists would be copied.
    return std::move(frames.tally);
}

}  // namespace app
