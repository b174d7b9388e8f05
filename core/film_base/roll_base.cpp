/*
 * Estimates the film base on a spread of frames in parallel, falls back to the remaining frames
 * when the spread shows none, and settles on the estimate that agrees best with the others.
 * Decoding and searching end before the choice begins, so roll_base_of works on plain estimates
 * and needs no files.
 */
#include "core/film_base/roll_base.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "core/raw/frame_decoder.hpp"

namespace lumaret {

namespace {

void look_at(std::vector<frame_base>& frames, int threads, input_encoding encoding)
{
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic counter hands out each index once, so no two threads write the same element
        // and the vector needs no lock; it must not be resized meanwhile.
        for (std::size_t i = next++; i < frames.size(); i = next++) {
            camera_frame frame;
            std::string failure;
            // An exception leaving a thread's function would end the program, so it stops here and
            // the frame keeps its initial estimate.
            try {
                if (decode_frame(frames[i].file, decode_options{false, demosaic_method::directional, 0, encoding},
                                 frame, failure))
                    frames[i].estimate = find_film_base(frame);
            } catch (const std::exception&) {
                // A damaged file fails where it is converted, with its reason.
            }
        }
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works too: 4 threads for 3 files start 2 more.
    for (int t = 1; t < std::min<int>(threads, int(frames.size())); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& worker : pool)
        worker.join();
}

float largest_difference(const density_triple& a, const density_triple& b)
{
    float largest = 0.0f;
    for (std::size_t c = 0; c < 3; ++c)
        largest = std::max(largest, std::fabs(a[c] - b[c]));
    return largest;
}

float area(const base_estimate& estimate)
{
    return (estimate.region.x1 - estimate.region.x0) * (estimate.region.y1 - estimate.region.y0);
}

bool any_found(const std::vector<frame_base>& frames)
{
    return std::any_of(frames.begin(), frames.end(), [](const frame_base& f) { return f.estimate.found; });
}

}  // namespace

roll_base find_roll_base(const std::vector<std::string>& files, int threads, input_encoding encoding,
                         std::size_t sample)
{
    roll_base roll;
    std::vector<bool> chosen(files.size(), files.size() <= sample);
    // Spreads the picks from first file to last: 36 files with a sample of 8 give 0, 5, 10 and so
    // on to 35.
    for (std::size_t k = 0; k < sample && files.size() > sample; ++k)
        chosen[k * (files.size() - 1) / (sample - 1)] = true;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (chosen[i])
            roll.frames.push_back({files[i], {}});
    look_at(roll.frames, threads, encoding);
    if (!any_found(roll.frames)) {
        std::vector<frame_base> others;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!chosen[i])
                others.push_back({files[i], {}});
        look_at(others, threads, encoding);
        // The fallback frames follow the sampled ones, so the list is then no longer in the order
        // of the files.
        roll.frames.insert(roll.frames.end(), others.begin(), others.end());
    }
    return roll_base_of(std::move(roll.frames));
}

roll_base roll_base_of(std::vector<frame_base> frames)
{
    roll_base roll;
    roll.frames = std::move(frames);
    // The median frame: the one whose base lies nearest the others' (the sum of the
    // largest channel differences), so that the roll takes a base some frame shows
    // rather than a mean of disagreeing ones; between equals, the larger stretch of film.
    const frame_base* median = nullptr;
    float median_distance = INFINITY;
    for (const frame_base& frame : roll.frames) {
        if (!frame.estimate.found)
            continue;
        float distance = 0.0f;
        for (const frame_base& other : roll.frames)
            if (other.estimate.found)
                distance += largest_difference(frame.estimate.density, other.estimate.density);
        // Two found frames are equally far from each other, so the larger area decides. The first
        // frame found beats INFINITY, which sets the median before its area is read.
        if (distance < median_distance - 1e-6f ||
            (distance < median_distance + 1e-6f && area(frame.estimate) > area(median->estimate))) {
            median = &frame;
            median_distance = distance;
        }
    }
    if (median == nullptr)
        return roll;
    roll.density = median->estimate.density;
    roll.found = true;
    return roll;
}

bool differs_from_roll(const density_triple& frame, const density_triple& roll)
{
    return largest_difference(frame, roll) > 0.05f;
}

}  // namespace lumaret
