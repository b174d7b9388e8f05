#include "core/roll/roll_analysis.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

#include "core/conversion/colour_chain.hpp"
#include "core/conversion/conversion.hpp"
#include "core/conversion/scene_output.hpp"
#include "core/film_base/picture_area.hpp"
#include "core/raw/frame_decoder.hpp"
#include "core/raw/reduced_frame.hpp"

namespace lumaret {

namespace {

constexpr int PREVIEW = 512;           // the longer side of the copy analysed
constexpr float CONTENT = 1.0f;        // EV of highlights that content alone explains
constexpr float SHARE = 0.5f;          // of the departure beyond that taken as exposure error
constexpr float LARGEST_OFFSET = 1.0f; // EV

struct looked_at_frame {
    std::string file;
    bool decoded = false;
    camera_frame reduced;
    image_region picture;
    std::optional<std::array<float, 2>> picture_size;  // as shares of the frame, when found surely
};

// Runs `work(i)` for every index, `threads` at a time; results land by index, so the
// outcome does not depend on the order.
template <typename Work>
void for_each_frame(std::size_t count, int threads, const Work& work)
{
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min<int>(threads, int(count)); ++t)
        pool.emplace_back(run);
    run();
    for (std::thread& worker : pool)
        worker.join();
}

float weighted_median(std::vector<std::pair<float, float>> values)
{
    std::sort(values.begin(), values.end());
    float total = 0.0f;
    for (const auto& [value, weight] : values)
        total += weight;
    float below = 0.0f;
    for (const auto& [value, weight] : values) {
        below += weight;
        if (below >= total / 2.0f)
            return value;
    }
    return values.back().first;
}

float log_departure(const density_triple& a, const density_triple& b)
{
    return std::max(std::fabs(std::log(a[0] / b[0])), std::fabs(std::log(a[2] / b[2])));
}

// The roll's neutral from its frames' sure grey axes: the weighted median in log
// gains, then the weighted mean of the frames that agree with it.
void pool_neutral(roll_solution& solution)
{
    std::vector<const frame_solution*> sure;
    for (const frame_solution& frame : solution.frames)
        if (frame.own.found && frame.own.confidence >= CONFIDENT)
            sure.push_back(&frame);
    if (sure.empty())
        return;
    density_triple centre{1.0f, 1.0f, 1.0f};
    for (const std::size_t c : {std::size_t(0), std::size_t(2)}) {
        std::vector<std::pair<float, float>> values;
        for (const frame_solution* frame : sure)
            values.emplace_back(std::log(frame->own.gains[c]), frame->own.confidence);
        centre[c] = std::exp(weighted_median(values));
    }
    const float agree = std::log(1.0f + FLAGGED);
    double sums[3] = {0.0, 0.0, 0.0}, weights = 0.0, confidence = 0.0;
    for (const frame_solution* frame : sure) {
        if (log_departure(frame->own.gains, centre) > agree)
            continue;
        for (const std::size_t c : {std::size_t(0), std::size_t(2)})
            sums[c] += frame->own.confidence * std::log(double(frame->own.gains[c]));
        weights += frame->own.confidence;
        confidence += frame->own.confidence;
        ++solution.neutral_frames;
    }
    solution.neutral = true;
    solution.gains = {float(std::exp(sums[0] / weights)), 1.0f, float(std::exp(sums[2] / weights))};
    solution.neutral_confidence = float(confidence / solution.neutral_frames);
    for (frame_solution& frame : solution.frames) {
        // Only a frame sure of its own grey axis is flagged, and it keeps its own.
        frame.flagged = frame.own.found && frame.own.confidence >= CONFIDENT &&
                        log_departure(frame.own.gains, solution.gains) > agree;
        frame.own_neutral = frame.flagged;
    }
}

// EV that brings the frame's picture highlights to where automatic exposure puts them.
float highlights_of(const looked_at_frame& frame, const conversion_recipe& recipe, const density_triple& gains)
{
    const internal::image_base<unsigned short>& pixels = frame.reduced.pixels;
    const image_region whole{0, 0, pixels.width, pixels.height};
    float minimum = 0.0f, maximum = 0.0f;
    const internal::image_base<float> image =
        internal::convert_pixels(pixels, recipe, gains, whole, &minimum, &maximum, 1);
    const image_region& picture = frame.picture;
    const float gain = automatic_exposure_gain(image, [&](int x, int y) {
        if (x < picture.left || x >= picture.right || y < picture.top || y >= picture.bottom)
            return false;
        const unsigned short* pixel = pixels.row(y) + 3 * x;
        return picture_density({recipe.lut[0][pixel[0]], recipe.lut[1][pixel[1]], recipe.lut[2][pixel[2]]});
    });
    return std::log2(gain);
}

// The roll's print exposure, the one its median frame's highlights ask for, and each
// frame's offset: what departs from it beyond what content explains.
void solve_exposure(roll_solution& solution)
{
    std::vector<float> sorted;
    for (const frame_solution& frame : solution.frames)
        sorted.push_back(frame.highlights);
    if (sorted.empty())
        return;
    std::sort(sorted.begin(), sorted.end());
    const float median = sorted[sorted.size() / 2];
    solution.print_exposure = median;
    for (frame_solution& frame : solution.frames) {
        const float departure = frame.highlights - median;
        const float beyond = std::fabs(departure) - CONTENT;
        frame.exposure_offset = beyond > 0.0f ? std::copysign(std::min(SHARE * beyond, LARGEST_OFFSET), departure)
                                              : 0.0f;
    }
}

// The picture size the frames found surely share: each side's median, from two frames on.
std::optional<std::array<float, 2>> shared_size(const std::vector<looked_at_frame*>& frames)
{
    std::array<std::vector<float>, 2> sides;
    for (const looked_at_frame* frame : frames)
        if (frame->picture_size)
            for (std::size_t side = 0; side < 2; ++side)
                sides[side].push_back((*frame->picture_size)[side]);
    if (sides[0].size() < 2)
        return std::nullopt;
    std::array<float, 2> size{};
    for (std::size_t side = 0; side < 2; ++side) {
        std::sort(sides[side].begin(), sides[side].end());
        size[side] = sides[side][sides[side].size() / 2];
    }
    return size;
}

}  // namespace

roll_analysis analyse_roll(const std::vector<std::string>& files, conversion_recipe& solved,
                           const roll_analysis_options& options)
{
    std::vector<looked_at_frame> frames(files.size());
    std::vector<frame_base> bases(files.size());
    // The cores that no other frame takes decode this one.
    const int side_by_side = std::max(1, std::min(options.threads, int(files.size())));
    const int decoding_threads = std::max(1, int(std::thread::hardware_concurrency()) / side_by_side);
    for_each_frame(files.size(), options.threads, [&](std::size_t i) {
        frames[i].file = files[i];
        bases[i].file = files[i];
        try {
            camera_frame decoded;
            std::string failure;
            const decode_options decoding{false, demosaic_method::directional, decoding_threads, options.encoding};
            if (decode_frame(files[i], decoding, decoded, failure)) {
                if (options.find_base)
                    bases[i].estimate = find_film_base(decoded);
                frames[i].reduced = reduced_frame(decoded, PREVIEW);
                frames[i].decoded = true;
                if (options.keep)
                    options.keep(files[i], std::move(decoded),
                                 options.find_base ? std::optional(bases[i].estimate) : std::nullopt);
            }
        } catch (const std::exception&) {
            // A damaged file fails where it is converted, with its reason.
        }
        if (options.looked_at)
            options.looked_at(files[i]);
    });

    roll_analysis analysis;
    if (options.find_base) {
        // A file that could not be decoded shows nothing of the base.
        std::vector<frame_base> decoded;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (frames[i].decoded)
                decoded.push_back(std::move(bases[i]));
        analysis.base = roll_base_of(std::move(decoded));
        if (!analysis.base.found)
            return analysis;
    }
    if (options.find_base)
        set_film_base(solved, analysis.base.density);
    roll_solution& solution = analysis.solution;
    solution.base = solved.base_density;

    std::vector<looked_at_frame*> seen;
    for (looked_at_frame& frame : frames)
        if (frame.decoded)
            seen.push_back(&frame);
    solution.frames.resize(seen.size());
    const colour_chain chain(solved);
    for_each_frame(seen.size(), options.threads, [&](std::size_t i) {
        looked_at_frame& frame = *seen[i];
        const picture_area area = find_picture(frame.reduced, solved.base_density);
        frame.picture = area.bounds;
        const picture_sides sides = picture_edges(frame.reduced, solved.base_density, area);
        if (sides.confidence >= SURE_SIDES)
            frame.picture_size = std::array<float, 2>{float(sides.rectangle.width / frame.reduced.pixels.width),
                                                      float(sides.rectangle.height / frame.reduced.pixels.height)};
        solution.frames[i].file = std::filesystem::path(frame.file).filename().string();
        if (options.solve_neutral)
            solution.frames[i].own = estimate_neutral(frame.reduced.pixels, solved.lut, frame.picture, chain,
                                                      frame.reduced.clip_level);
    });
    if (options.solve_neutral)
        pool_neutral(solution);
    solution.picture_size = shared_size(seen);
    if (options.solve_exposure) {
        for_each_frame(seen.size(), options.threads, [&](std::size_t i) {
            const frame_solution& frame = solution.frames[i];
            solution.frames[i].highlights =
                highlights_of(*seen[i], solved, frame.own_neutral ? frame.own.gains : solution.gains);
        });
        solve_exposure(solution);
    }
    return analysis;
}

}  // namespace lumaret
