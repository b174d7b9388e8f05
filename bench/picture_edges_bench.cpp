// The picture found on 24-megapixel generated scans (rebate, sprocket holes, edge
// print, holder, dust, camera noise; a holder over the rebate, a light leak) of
// several kinds of content, the strip laid
// square or turned, decoded at half and at full size: whether its sides were sure;
// each side's distance from where the generator put the picture's edge, as a share of
// the frame's shorter side; the turn's error; the search's time against the frame's
// conversion (decoding included). Prints a Markdown table and the detection rate.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "core/conversion/conversion.hpp"
#include "core/film_base/base_search.hpp"
#include "core/film_base/picture_area.hpp"
#include "core/raw/frame_decoder.hpp"
#include "core/settings/configuration.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
using lumaret::tools::target_colours;
using clock_type = std::chrono::steady_clock;

// Elapsed seconds as a double. The clock is steady, so a change of the system time during a run
// can't distort a result.
double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

}  // namespace

int main()
{
    const fs::path folder = fs::temp_directory_path() / "lumaret-picture-edges-bench";
    fs::create_directories(folder);
    const std::string resources = LUMARET_RESOURCES_PATH;
    const lumaret::configuration settings = lumaret::read_configuration(
        resources + "/default.toml", resources + "/curves", resources + "/calibration");
    // One row of the test matrix. The two flags come last and default to false, so plain contents
    // can leave them out; a new field placed before them would shift the positional values in the
    // list below.
    struct content {
        fixtures::scene_kind scene;
        target_colours colours;
        const char* name;
        bool holder_over_rebate = false;
        bool light_leak = false;
    };
    const content contents[] = {
        {fixtures::scene_kind::PICTURE, target_colours::chart, "picture"},
        {fixtures::scene_kind::COLOR_TARGET, target_colours::high_key, "high key"},
        {fixtures::scene_kind::COLOR_TARGET, target_colours::low_key, "low key"},
        {fixtures::scene_kind::COLOR_TARGET, target_colours::sunset, "sunset"},
        {fixtures::scene_kind::COLOR_TARGET, target_colours::sea_and_sky, "sea and sky"},
        {fixtures::scene_kind::PICTURE, target_colours::chart, "picture, the holder over the rebate", true, false},
        {fixtures::scene_kind::PICTURE, target_colours::chart, "picture, a light leak at its edge", false, true},
    };
    fmt::print("| content | turn | size | sure | confidence | largest side error, % of the short side | turn error, "
               "degrees | search ms | conversion ms | share |\n|---|---|---|---|---|---|---|---|---|---|\n");
    int frames = 0, sure = 0;
    for (const content& c : contents) {
        // Degrees, with both signs and the square case. Each content and tilt gives one generated
        // negative measured at two sizes, so the seven contents make 7 x 4 x 2 = 56 frames.
        for (const double tilt : {0.0, 2.5, -6.0, 9.5}) {
            fixtures::negative_parameters parameters;
            parameters.film_data = LUMARET_FILM_DATA_PATH;
            parameters.width = 6000;
            parameters.height = 4000;
            parameters.noise = 1.0;
            parameters.surround = true;
            parameters.strip_tilt = tilt;
            parameters.holder_over_rebate = c.holder_over_rebate;
            parameters.light_leak = c.light_leak;
            parameters.colours = c.colours;
            // The same name is reused, so each negative replaces the last one. It is generated
            // once per tilt, outside the size loop, so both decodes read identical film.
            const fs::path file = folder / "frame.dng";
            fixtures::make_negative(c.scene, parameters, file);
            for (const bool full_size : {false, true}) {
                // This clock covers decoding, the film base search, making the recipe and the
                // conversion. The picture search is timed apart, which makes the share printed at
                // the end search time over conversion time.
                const auto converting = clock_type::now();
                lumaret::camera_frame frame;
                std::string failure;
                // A failed decode ends the whole run with exit code 1: the comma expression prints
                // the reason, then yields 1.
                if (!lumaret::decode_frame(file.string(), full_size, frame, failure))
                    return fmt::print(stderr, "{}\n", failure), 1;
                const lumaret::base_estimate base = lumaret::find_film_base(frame);
                const lumaret::conversion_recipe recipe =
                    lumaret::make_recipe(settings, "Kodak Portra 400", "Default", base.density);
                // The positive is dropped, as only the time it takes matters here.
                lumaret::convert_frame(frame, recipe, {file.string(), {}, {}, 0});
                const double conversion = seconds_since(converting);

                // Both steps of the search count: the rough picture found first, then its edges
                // refined from it. The base density they need was already found, and paid for, in
                // the conversion time.
                const auto searching = clock_type::now();
                const lumaret::picture_sides sides =
                    lumaret::picture_edges(frame, base.density, lumaret::find_picture(frame, base.density));
                const double search = seconds_since(searching);
                // The generator turns the strip about the photograph's centre, the picture's centre.
                const double width = frame.pixels.width, height = frame.pixels.height;
                // Left, top, right and bottom as shares of the frame, so the same numbers serve
                // half and full size once multiplied by the decoded width or height.
                const auto& truth = fixtures::PICTURE_RECTANGLE;
                const lumaret::turned_rectangle& found = sides.rectangle;
                const double angle = tilt * std::numbers::pi / 180.0;
                const double dx = found.centre_x - width / 2.0, dy = found.centre_y - height / 2.0;
                // The centre's offset is turned back by the tilt, into the strip's own axes, so
                // that errors are measured square to the picture's sides. At a tilt of 0 these are
                // simply dx and dy.
                const double along = std::cos(angle) * dx + std::sin(angle) * dy;
                const double down = -std::sin(angle) * dx + std::cos(angle) * dy;
                // Half the excess size, which is how far each of two opposite sides lies outside
                // its true place when the centre is right; negative when the rectangle found is
                // too small.
                const double wider = (found.width - (truth[2] - truth[0]) * width) / 2.0;
                const double taller = (found.height - (truth[3] - truth[1]) * height) / 2.0;
                // A side's error is the centre's shift plus or minus the half excess. With a
                // centre 3 pixels too far along and a width 10 too large, the sides are off by 3 -
                // 5 = -2 and 3 + 5 = 8, so 8 counts.
                const double largest = std::max({std::abs(along - wider), std::abs(along + wider),
                                                 std::abs(down - taller), std::abs(down + taller)});
                const bool is_sure = sides.confidence >= lumaret::SURE_SIDES;
                ++frames;
                sure += is_sure ? 1 : 0;
                // The side error is a percentage of the decoded frame's shorter side, so both
                // sizes compare directly: 8 pixels on 4000 and 4 on 2000 both print 0.200.
                fmt::print("| {} | {:+.1f} | {} | {} | {:.2f} | {:.3f} | {:.3f} | {:.0f} | {:.0f} | {:.1f} % |\n",
                           c.name, tilt, full_size ? "full" : "half", is_sure ? "yes" : "no", sides.confidence,
                           100.0 * largest / std::min(width, height), std::abs(found.angle - tilt), 1000.0 * search,
                           1000.0 * conversion, 100.0 * search / conversion);
            }
        }
    }
    fmt::print("\nSure of {} of {} frames ({:.0f} %).\n", sure, frames, 100.0 * sure / frames);
    fs::remove_all(folder);
    return 0;
}
