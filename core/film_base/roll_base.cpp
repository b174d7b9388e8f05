#include "core/film_base/roll_base.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "core/raw/frame_decoder.hpp"

namespace lumaret {

namespace {

void look_at(std::vector<frame_base>& frames, int threads)
{
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < frames.size(); i = next++) {
            camera_frame frame;
            std::string failure;
            try {
                if (decode_frame(frames[i].file, false, frame, failure))
                    frames[i].estimate = find_film_base(frame);
            } catch (const std::exception&) {
                // A damaged file fails where it is converted, with its reason.
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min<int>(threads, int(frames.size())); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& worker : pool)
        worker.join();
}

bool any_found(const std::vector<frame_base>& frames)
{
    return std::any_of(frames.begin(), frames.end(), [](const frame_base& f) { return f.estimate.found; });
}

}  // namespace

roll_base find_roll_base(const std::vector<std::string>& files, int threads, std::size_t sample)
{
    roll_base roll;
    std::vector<bool> chosen(files.size(), files.size() <= sample);
    for (std::size_t k = 0; k < sample && files.size() > sample; ++k)
        chosen[k * (files.size() - 1) / (sample - 1)] = true;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (chosen[i])
            roll.frames.push_back({files[i], {}});
    look_at(roll.frames, threads);
    if (!any_found(roll.frames)) {
        std::vector<frame_base> others;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!chosen[i])
                others.push_back({files[i], {}});
        look_at(others, threads);
        roll.frames.insert(roll.frames.end(), others.begin(), others.end());
    }

    for (std::size_t c = 0; c < 3; ++c) {
        std::vector<float> values;
        for (const frame_base& frame : roll.frames)
            if (frame.estimate.found)
                values.push_back(frame.estimate.density[c]);
        if (values.empty())
            return roll;
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        roll.density[c] = values.size() % 2 == 1 ? values[middle] : 0.5f * (values[middle - 1] + values[middle]);
    }
    roll.found = true;
    return roll;
}

bool differs_from_roll(const density_triple& frame, const density_triple& roll)
{
    for (std::size_t c = 0; c < 3; ++c)
        if (std::fabs(frame[c] - roll[c]) > 0.05f)
            return true;
    return false;
}

}  // namespace lumaret
