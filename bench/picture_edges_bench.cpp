// The picture found on 24-megapixel generated scans (rebate, sprocket holes, edge
// print, holder, dust, camera noise) of several kinds of content, decoded at half
// and at full size: each side's distance from where the generator put the picture's
// edge, as a share of the frame's shorter side, and the search's time against the
// frame's conversion (decoding included). Prints a Markdown table.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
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
    struct content {
        fixtures::scene_kind scene;
        target_colours colours;
        const char* name;
    };
    const content contents[] = {{fixtures::scene_kind::PICTURE, target_colours::chart, "picture"},
                                {fixtures::scene_kind::COLOR_TARGET, target_colours::high_key, "high key"},
                                {fixtures::scene_kind::COLOR_TARGET, target_colours::low_key, "low key"},
                                {fixtures::scene_kind::COLOR_TARGET, target_colours::sunset, "sunset"},
                                {fixtures::scene_kind::COLOR_TARGET, target_colours::sea_and_sky, "sea and sky"}};
    fmt::print("| content | size | found | largest side error, % of the short side | search ms | conversion ms | "
               "share |\n|---|---|---|---|---|---|---|\n");
    for (const content& c : contents) {
        fixtures::negative_parameters parameters;
        parameters.film_data = LUMARET_FILM_DATA_PATH;
        parameters.width = 6000;
        parameters.height = 4000;
        parameters.noise = 1.0;
        parameters.surround = true;
        parameters.colours = c.colours;
        const fs::path file = folder / "frame.dng";
        fixtures::make_negative(c.scene, parameters, file);
        for (const bool full_size : {false, true}) {
            const auto converting = clock_type::now();
            lumaret::camera_frame frame;
            std::string failure;
            if (!lumaret::decode_frame(file.string(), full_size, frame, failure))
                return fmt::print(stderr, "{}\n", failure), 1;
            const lumaret::base_estimate base = lumaret::find_film_base(frame);
            const lumaret::conversion_recipe recipe =
                lumaret::make_recipe(settings, "Kodak Portra 400", "Default", base.density);
            lumaret::convert_frame(frame, recipe, {file.string(), {}, {}, 0});
            const double conversion = seconds_since(converting);

            const auto searching = clock_type::now();
            const lumaret::picture_area area =
                lumaret::picture_edges(frame, base.density, lumaret::find_picture(frame, base.density));
            const double search = seconds_since(searching);
            const double width = frame.pixels.width, height = frame.pixels.height;
            const auto& truth = fixtures::PICTURE_RECTANGLE;
            const double errors[] = {area.bounds.left - truth[0] * width, area.bounds.top - truth[1] * height,
                                     area.bounds.right - truth[2] * width, area.bounds.bottom - truth[3] * height};
            double largest = 0.0;
            for (const double error : errors)
                largest = std::max(largest, std::abs(error));
            fmt::print("| {} | {} | {} | {:.3f} | {:.0f} | {:.0f} | {:.1f} % |\n", c.name,
                       full_size ? "full" : "half", area.framed ? "yes" : "no",
                       100.0 * largest / std::min(width, height), 1000.0 * search, 1000.0 * conversion,
                       100.0 * search / conversion);
        }
    }
    fs::remove_all(folder);
    return 0;
}
