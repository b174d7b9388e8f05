// The live preview's path on a 24 MP negative, as the window's conversion thread runs
// it for each change of an option: the recipe made from the settings (curves and
// calibration read, tone tables built), the reduced copy of the decoded frame
// converted, the positive turned into the 8-bit picture the window shows. The
// reduction itself happens once per decode and is timed apart. Prints medians and
// the slowest of 30 renders, per colour model and with the automatic neutral.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/conversion/conversion.hpp"
#include "core/image/image_conversion.hpp"
#include "core/raw/frame_decoder.hpp"
#include "core/raw/reduced_frame.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

const std::string RESOURCES = LUMARET_RESOURCES_PATH;
constexpr int LIVE_PREVIEW_SIDE = 1280;  // as the window reduces its frame
constexpr int RENDERS = 30;

double milliseconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

}  // namespace

int main()
{
    const fs::path folder = fs::temp_directory_path() / "lumaret-live-preview-bench";
    fs::create_directories(folder);
    lumaret::fixtures::negative_parameters parameters;
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    parameters.width = 6000;
    parameters.height = 4000;
    parameters.noise = 1.0;
    parameters.surround = true;
    parameters.preview = lumaret::fixtures::preview_kind::NONE;
    const fs::path negative = folder / "frame.dng";
    const lumaret::fixtures::negative_facts facts =
        lumaret::fixtures::make_negative(lumaret::fixtures::scene_kind::PICTURE, parameters, negative);

    fmt::print("| frame decoded at | reduction (once per decode) | colour model | render: median | slowest of {} |\n",
               RENDERS);
    fmt::print("|---|---|---|---|---|\n");
    for (const bool full_size : {false, true}) {
        lumaret::camera_frame frame;
        std::string failure;
        if (!lumaret::decode_frame(negative.string(), full_size, frame, failure))
            throw std::runtime_error(failure);
        const auto reducing = clock_type::now();
        const lumaret::camera_frame reduced = lumaret::reduced_frame(frame, LIVE_PREVIEW_SIDE);
        const double reduction = milliseconds_since(reducing);

        lumaret::configuration settings = lumaret::read_configuration(
            RESOURCES + "/default.toml", RESOURCES + "/curves", RESOURCES + "/calibration");
        lumaret::density_triple base;
        for (std::size_t c = 0; c < 3; ++c)
            base[c] = float(-std::log10(facts.decoded_base_value[c] / 65535.0));
        for (const auto& [label, model, neutral] :
             {std::tuple{"scene, automatic exposure and neutral", lumaret::color_model::scene, true},
              std::tuple{"scene, automatic exposure", lumaret::color_model::scene, false},
              std::tuple{"density", lumaret::color_model::density, false}}) {
            settings.model = model;
            settings.neutral = neutral ? lumaret::neutral_choice::automatic : lumaret::neutral_choice::none;
            std::vector<double> times;
            for (int render = 0; render < RENDERS; ++render) {
                settings.gamma = 1.0f + 0.01f * float(render);  // each render another option, as a drag gives
                const auto started = clock_type::now();
                const lumaret::conversion_recipe recipe =
                    lumaret::make_recipe(settings, "Kodak Portra 400", "Default", base);
                const lumaret::conversion_result result =
                    lumaret::convert_frame(reduced, recipe, {negative.string(), {}, {}, 0});
                lumaret::internal::image_base<unsigned char> picture(result.positive.width, result.positive.height);
                lumaret::convert(result.positive, picture, 8);
                times.push_back(milliseconds_since(started));
            }
            std::sort(times.begin(), times.end());
            fmt::print("| {} ({} x {}) | {:.1f} ms to {} x {} | {} | {:.1f} ms | {:.1f} ms |\n",
                       full_size ? "full size" : "half size", frame.pixels.width, frame.pixels.height, reduction,
                       reduced.pixels.width, reduced.pixels.height, label, times[times.size() / 2], times.back());
        }
    }
    fs::remove_all(folder);
    return 0;
}
