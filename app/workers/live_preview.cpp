/*
 * Renders positives again from reduced copies of decoded frames, so that a changed option shows
 * without decoding the file anew. One copy is left by a finished single-file run and serves the
 * live preview; another is decoded on demand for the crop screen, which also uses it to find the
 * picture's outline. Each rendering takes the window's current options, reuses the last recipe
 * where its sources are unchanged, and publishes the image before marking the request as served.
 * Failures are stored for the window in place of a result.
 */
#include "app/workers/live_preview.hpp"

#include <chrono>
#include <cstring>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/workers/conversion_worker.hpp"
#include "core/conversion/conversion.hpp"
#include "core/film_base/base_search.hpp"
#include "core/film_base/picture_area.hpp"
#include "core/film_base/region_density.hpp"
#include "core/raw/frame_decoder.hpp"
#include "core/image/image_conversion.hpp"
#include "core/raw/reduced_frame.hpp"

namespace app {

namespace {

lumaret::internal::image_base<unsigned char> copy_of(const lumaret::internal::image_base<unsigned char>& image)
{
    // Copied row by row through row(), so nothing is assumed about how rows follow each other in
    // memory. The length presumes three one-byte channels per pixel.
    lumaret::internal::image_base<unsigned char> copy(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(copy.row(y), image.row(y), std::size_t(3 * image.width));
    return copy;
}

// The picks' camera densities, each measured on its RAW file once per orientation and
// scan encoding.
std::vector<lumaret::density_triple> neutral_densities(live_source& live, const conversion_job& job,
                                                       const lumaret::configuration& configuration)
{
    std::vector<lumaret::density_triple> densities;
    for (const neutral_pick& pick : job.neutral_picks) {
        // The key names what the measurement depends on: file, region, rotation, mirror and
        // encoding. Turning the picture or reading the scan another way therefore measures again,
        // while a change of any other option finds the stored density.
        const std::string key = fmt::format("{}|{}|{}|{}|{}", pick.path, pick.region, configuration.rotation,
                                            configuration.mirror, int(configuration.encoding));
        auto measured = live.neutrals.find(key);
        // Measuring goes back to the RAW file, which is far too slow for each move of a slider; it
        // happens only for a key not yet known.
        if (measured == live.neutrals.end())
            measured = live.neutrals
                           .emplace(key, lumaret::measure_region_density(pick.path, pick.region,
                                                                         configuration.rotation, configuration.mirror,
                                                                         configuration.encoding)
                                             .density)
                           .first;
        densities.push_back(measured->second);
    }
    return densities;
}

// The recipe for the options as they stand: made anew when a file it reads, or a
// choice that shapes what it reads, changed; otherwise the last one with the new options.
lumaret::conversion_recipe& recipe_for(live_source& live, const lumaret::configuration& configuration,
                                       const conversion_job& job, const lumaret::density_triple& base)
{
    const auto written = [](const std::string& file) {
        // The overload with an error code does not throw: a missing file yields a fixed minimum
        // time. Once the file appears its time differs, and the recipe is made anew.
        std::error_code error;
        return std::filesystem::last_write_time(file, error);
    };
    // at() throws when the configuration no longer has the chosen film or calibration, for
    // instance after an UPDATE; the callers report that as the rendering's failure.
    const std::string& curves = configuration.films.at(job.film);
    const std::string& set = configuration.calibration.at(job.calibration);
    // An option that affects what make_recipe() reads or computes has to be listed here, or
    // changing it would go on using the old recipe. Options outside this list take effect through
    // the settings alone.
    recipe_sources sources{job.film,
                           job.calibration,
                           curves,
                           set,
                           written(curves),
                           written(set),
                           configuration.model,
                           configuration.use_root_polynomial,
                           configuration.apply_color_correction,
                           configuration.neutral,
                           base};
    if (!live.recipe || live.sources != sources) {
        // Dropped first, and the sources stored last: if make_recipe() throws, no recipe is left
        // and the next call tries again instead of matching an outdated one.
        live.recipe.reset();
        live.recipe = lumaret::make_recipe(configuration, job.film, job.calibration, base);
        live.sources = std::move(sources);
    } else {
        live.recipe->settings = configuration;
    }
    // The reference points into `live` and holds until the next call. Neutral densities are not
    // renewed here, so each caller sets them afterwards.
    return *live.recipe;
}

// The crop screen's frame, decoded once (again for a scan read another way) and
// reduced, with its own film base.
void decode_for_crop_screen(live_source& frame, const std::string& path, lumaret::input_encoding encoding)
{
    // The same file read with the same encoding is already at hand; repeated renderings and the
    // search for the picture end here.
    if (frame.path == path && frame.frame && frame.encoding == encoding)
        return;
    lumaret::camera_frame decoded;
    std::string failure;
    // A failure leaves before `frame` is touched, so the frame decoded earlier stays usable.
    if (!lumaret::decode_frame(path, {false, lumaret::demosaic_method::directional, 0, encoding}, decoded, failure))
        throw std::runtime_error(failure);
    frame.encoding = encoding;
    // The base is sought on the full decoded frame, before the reduction averages or drops its
    // pixels.
    const lumaret::base_estimate own = lumaret::find_film_base(decoded);
    frame.base = own.found ? own.density : lumaret::density_triple{};
    frame.frame = lumaret::reduced_frame(decoded, LIVE_PREVIEW_SIDE);
    frame.path = path;
}

}  // namespace

void keep_for_live_preview(live_source& live, const lumaret::camera_frame& frame, bool picture_only,
                           const lumaret::conversion_recipe& recipe,
                           const lumaret::internal::image_base<unsigned char>& written, application_state& state)
{
    // Replaces what the last run left behind. This source is tied to a run and not to a file asked
    // for by path, so it carries no path.
    live.path.clear();
    live.frame = lumaret::reduced_frame(frame, LIVE_PREVIEW_SIDE);
    live.picture_only = picture_only;
    // The base the run ended up with, used by later renderings until the user types one.
    live.base = recipe.base_density;
    // Measured again after each run, since a file may have been replaced in the meantime under the
    // same name.
    live.neutrals.clear();
    // The caller still needs its thumbnail for the output list, so the "before" image is a copy.
    lumaret::internal::image_base<unsigned char> before = copy_of(written);
    state.conversion.before_images.move_back(before);
    const std::lock_guard lock(state.state_mutex);
    state.conversion.live_available = true;
    state.conversion.live_failure.clear();
}

void render_live_preview(live_source& live, lumaret::configuration& configuration, application_state& state)
{
    // Without a finished single-file run there is nothing to render from.
    if (!live.frame)
        return;
    const auto started = std::chrono::steady_clock::now();
    std::optional<render_request> request_served;
    {
        const std::lock_guard lock(state.state_mutex);
        // Read before the options are. If the window changes them in between, the rendering is
        // still marked with the older request, so the newer one does not pass for served.
        request_served = state.conversion.live_request;
    }
    conversion_job job;
    try {
        internal::populate(state, configuration, job);
        lumaret::conversion_recipe& recipe = recipe_for(live, configuration, job, job.base.value_or(live.base));
        // Set on each rendering, because recipe_for() may return a recipe that still holds the
        // densities of earlier picks.
        recipe.neutral_densities = neutral_densities(live, job, configuration);
        lumaret::conversion_request request{job.input_path, {}, {}, 0};
        {
            const std::lock_guard lock(state.state_mutex);
            // The window's crop refers to the whole frame. A frame already cut to its picture
            // would be cropped twice, so it is rendered as it is.
            if (!live.picture_only && !state.conversion.crop_regions.empty())
                request.crop = state.conversion.crop_regions[0];
        }
        const lumaret::conversion_result result = lumaret::convert_frame(*live.frame, recipe, request);
        lumaret::internal::image_base<unsigned char> picture(result.positive.width, result.positive.height);
        lumaret::convert(result.positive, picture, 8);
        // The image goes in before live_rendered is set; a window that sees its request served can
        // count on the picture being there.
        state.conversion.live_images.move_back(picture);
        const std::string choices = internal::color_choices_text(recipe, result);
        const std::lock_guard lock(state.state_mutex);
        state.conversion.color_choices = choices;
        state.conversion.exposure_used = result.exposure;
        state.conversion.live_rendered = request_served;
        state.conversion.live_failure.clear();
    } catch (const std::exception& failure) {
        // The options as they stand cannot be rendered: the window says so rather than
        // showing the last picture as if it were theirs.
        spdlog::warn("Live preview of \"{}\": {}", job.input_path, failure.what());
        const std::lock_guard lock(state.state_mutex);
        // A failed request counts as served too, which keeps the window from asking for the same
        // one over and over.
        state.conversion.live_rendered = request_served;
        state.conversion.live_failure = failure.what();
        return;
    }
    spdlog::info("Live preview of \"{}\" rendered in {} ms", job.input_path,
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                     .count());
}

void render_frame_preview(live_source& frame, lumaret::configuration& configuration, application_state& state)
{
    std::optional<render_request> request;
    {
        const std::lock_guard lock(state.state_mutex);
        request = state.conversion.frame_request;
    }
    if (!request)
        return;
    const std::string path = request->frame;
    conversion_job job;
    try {
        internal::populate(state, configuration, job);
        // Has to precede recipe_for(): it fills frame.base, which stands in when the user typed no
        // base.
        decode_for_crop_screen(frame, path, configuration.encoding);
        lumaret::conversion_recipe& recipe = recipe_for(frame, configuration, job, job.base.value_or(frame.base));
        recipe.neutral_densities = neutral_densities(frame, job, configuration);
        // The crop is left empty, since the crop screen needs the whole frame to draw its outline
        // on.
        const lumaret::conversion_result result = lumaret::convert_frame(*frame.frame, recipe, {path, {}, {}, 0});
        lumaret::internal::image_base<unsigned char> picture(result.positive.width, result.positive.height);
        lumaret::convert(result.positive, picture, 8);
        state.conversion.frame_images.move_back(picture);
        const std::lock_guard lock(state.state_mutex);
        state.conversion.frame_rendered = request;
        state.conversion.frame_failure.clear();
    } catch (const std::exception& failure) {
        spdlog::warn("Positive of \"{}\" for the crop screen: {}", path, failure.what());
        const std::lock_guard lock(state.state_mutex);
        state.conversion.frame_rendered = request;  // nothing better will come of asking again
        state.conversion.frame_failure = failure.what();
    }
}

void find_frame_picture(live_source& frame, lumaret::configuration& configuration, application_state& state)
{
    std::string path;
    {
        const std::lock_guard lock(state.state_mutex);
        path = state.conversion.picture_request;
    }
    if (path.empty())
        return;
    // Declared outside the try block, so that a failure is recorded for the path as well and is
    // not mistaken for a search still under way.
    found_picture found;
    try {
        conversion_job job;
        internal::populate(state, configuration, job);
        // Holds the typed base only; it stays empty when the frame's own base was used, so the two
        // cases can be told apart later.
        found.base = job.base;
        decode_for_crop_screen(frame, path, configuration.encoding);
        // On the reduced copy: a few of the frame's pixels are enough to show where.
        const lumaret::camera_frame& reduced = *frame.frame;
        const lumaret::density_triple base = job.base.value_or(frame.base);
        // find_picture() gives the first area, and picture_edges() works out from it the turned
        // rectangle and how far its sides can be relied on.
        const lumaret::picture_sides sides =
            lumaret::picture_edges(reduced, base, lumaret::find_picture(reduced, base));
        found.confidence = sides.confidence;
        found.sure = sides.confidence >= lumaret::SURE_SIDES;
        const lumaret::turned_rectangle& picture = sides.rectangle;
        // Horizontal and vertical lengths are both divided by the height, which keeps angles true
        // and makes the outline independent of the reduction. On a 1500 by 1000 copy, a 1200 by
        // 800 picture centred at 750, 500 becomes 1.2 by 0.8 at 0.75, 0.5, with an aspect of 1.5.
        const double unit = reduced.pixels.height;
        found.outline = {picture.centre_x / unit, picture.centre_y / unit, picture.width / unit,
                         picture.height / unit, picture.angle};
        found.aspect = double(reduced.pixels.width) / reduced.pixels.height;
        spdlog::info("Picture of \"{}\": confidence {:.2f}, turned {:.2f} degrees", path, sides.confidence,
                     picture.angle);
    } catch (const std::exception& failure) {
        spdlog::warn("Picture of \"{}\" for the crop screen: {}", path, failure.what());
        found.failure = failure.what();
    }
    const std::lock_guard lock(state.state_mutex);
    // Replaces an earlier result for the same path, for example one found with another base.
    state.conversion.found_pictures[path] = found;
}

}  // namespace app
