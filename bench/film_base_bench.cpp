// The automatic film base on generated scans of every shipped stock: a target inside
// the rebate with sprocket holes, edge print, the holder, a light leak and dust, at
// scanning exposures that put the base from 20 to 95 % of raw white. Its error
// against the true base, and the colour difference of positives converted with it
// and with the true base (TIFF read back, patch by patch); the same negative scanned
// a stop apart; what finding the base costs beside a half-size conversion of 24 MP.
// Prints Markdown tables.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/support/tiff_colours.hpp"
#include "core/conversion/conversion.hpp"
#include "core/conversion/positive_output.hpp"
#include "core/film_base/base_search.hpp"
#include "core/raw/frame_decoder.hpp"
#include "tools/fixtures/negative.hpp"
#include "tools/film_data/shipped_films.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;

const fs::path FOLDER = fs::temp_directory_path() / "lumaret-film-base-bench";
const std::string CONFIGURATION_FOLDER = LUMARET_RESOURCES_PATH;

lumaret::configuration shipped_settings()
{
    return lumaret::read_configuration(CONFIGURATION_FOLDER + "/default.toml", CONFIGURATION_FOLDER + "/curves",
                                       CONFIGURATION_FOLDER + "/calibration");
}

struct scan {
    lumaret::camera_frame frame;
    fixtures::negative_facts facts;
    lumaret::density_triple truth{};  // the base as decoded at the centre of the frame
};

scan make_scan(const fs::path& file, const std::string& stock, double level, fixtures::scene_kind scene,
               int width = 1600, int height = 1066)
{
    fixtures::negative_parameters parameters;
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    parameters.film_stock = stock;
    parameters.base_level = level;
    parameters.surround = true;
    parameters.noise = 1.0;
    parameters.width = width;
    parameters.height = height;
    parameters.preview = fixtures::preview_kind::NONE;
    scan made;
    made.facts = fixtures::make_negative(scene, parameters, file);
    for (std::size_t c = 0; c < 3; ++c)
        made.truth[c] = float(-std::log10(made.facts.decoded_base_value[c] / 65535.0));
    std::string failure;
    if (!lumaret::decode_frame(file.string(), false, made.frame, failure))
        throw std::runtime_error(failure);
    return made;
}

// The picture without what surrounds it, as a user crops it.
const lumaret::crop_region PICTURE{0.075f, 0.175f, 0.925f, 0.825f, false};

// The positive's patch colours, converted with the given base (of the whole frame
// or of `crop`) and written as a TIFF.
std::vector<bench::linear_rgb> patch_colours(const scan& made, const lumaret::configuration& settings,
                                             const std::string& film, const lumaret::density_triple& base,
                                             const lumaret::crop_region& crop = {})
{
    const lumaret::conversion_recipe recipe = lumaret::make_recipe(settings, film, "Default", base);
    const lumaret::conversion_result result =
        lumaret::convert_frame(made.frame, recipe, {"scan.dng", crop, {}, 0});
    const fs::path written = FOLDER / "positive.tiff";
    lumaret::write_positive(result.positive, written.string(), result.output);
    const bench::tiff_image image(written);
    std::vector<bench::linear_rgb> colours;
    const double width = crop.x1 - crop.x0, height = crop.y1 - crop.y0;
    for (const auto& patch : made.facts.patch_centres)
        colours.push_back(image.mean({(patch[0] - crop.x0) / width, (patch[1] - crop.y0) / height,
                                      (patch[2] - crop.x0) / width, (patch[3] - crop.y0) / height}));
    return colours;
}

double mean_difference(const std::vector<bench::linear_rgb>& first, const std::vector<bench::linear_rgb>& second)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < first.size(); ++k)
        sum += bench::delta_e(first[k], second[k]);
    return sum / double(first.size());
}

lumaret::configuration with_model(lumaret::configuration settings, lumaret::color_model model)
{
    settings.model = model;
    return settings;
}

void accuracy(const lumaret::configuration& settings)
{
    fmt::print("| stock | base at % of white | channel errors (auto - true) | mean dE*ab density / scene |\n");
    fmt::print("|---|---|---|---|\n");
    double worst_error = 0.0, worst_difference = 0.0;
    int found = 0, cases = 0;
    for (const auto& film : lumaret::tools::SHIPPED_FILMS)
        for (const double level : {0.2, 0.35, 0.5, 0.7, 0.95}) {
            const scan made = make_scan(FOLDER / "scan.dng", film.folder, level, fixtures::scene_kind::COLOR_TARGET);
            const lumaret::base_estimate estimate = lumaret::find_film_base(made.frame);
            ++cases;
            if (!estimate.found) {
                fmt::print("| {} | {:.0f} | not found | |\n", film.name, 100 * level);
                continue;
            }
            ++found;
            double error = 0.0;
            for (std::size_t c = 0; c < 3; ++c)
                error = std::max(error, double(std::fabs(estimate.density[c] - made.truth[c])));
            double differences[2];
            for (const lumaret::color_model model : {lumaret::color_model::density, lumaret::color_model::scene}) {
                const lumaret::configuration chosen = with_model(settings, model);
                differences[int(model)] = mean_difference(patch_colours(made, chosen, film.name, estimate.density),
                                                          patch_colours(made, chosen, film.name, made.truth));
            }
            worst_error = std::max(worst_error, error);
            worst_difference = std::max({worst_difference, differences[0], differences[1]});
            fmt::print("| {} | {:.0f} | {:+.4f} {:+.4f} {:+.4f} | {:.2f} / {:.2f} |\n", film.name, 100 * level,
                       estimate.density[0] - made.truth[0], estimate.density[1] - made.truth[1],
                       estimate.density[2] - made.truth[2], differences[0], differences[1]);
        }
    fmt::print("\nfound on {} of {} scans; largest channel error {:.4f}; largest mean dE*ab {:.2f}\n\n", found, cases,
               worst_error, worst_difference);
}

// The same negative scanned a stop apart, each finding its own base: the brighter
// scan would clip the base's red had the camera's white balance been applied. The
// whole frame, and the picture cropped from it: the holder's noise floor and the
// light through the holes move the density model's stretch and the scene model's
// automatic exposure of the whole frame a little.
void scanning_exposure(const lumaret::configuration& settings)
{
    fmt::print("| stock | mean dE*ab, scans at 45 % and 90 % of white: whole frame density / scene | picture "
               "cropped density / scene |\n|---|---|---|\n");
    double worst_whole = 0.0, worst_cropped = 0.0;
    for (const auto& film : lumaret::tools::SHIPPED_FILMS) {
        std::vector<bench::linear_rgb> colours[2][2][2];  // crop, model, exposure
        for (const int bright : {0, 1}) {
            const scan made = make_scan(FOLDER / "scan.dng", film.folder, bright ? 0.9 : 0.45,
                                        fixtures::scene_kind::COLOR_TARGET);
            const lumaret::base_estimate estimate = lumaret::find_film_base(made.frame);
            for (const int cropped : {0, 1})
                for (const lumaret::color_model model : {lumaret::color_model::density, lumaret::color_model::scene})
                    colours[cropped][int(model)][bright] =
                        patch_colours(made, with_model(settings, model), film.name, estimate.density,
                                      cropped ? PICTURE : lumaret::crop_region{});
        }
        double differences[2][2];
        for (const int cropped : {0, 1})
            for (const int model : {0, 1})
                differences[cropped][model] =
                    mean_difference(colours[cropped][model][0], colours[cropped][model][1]);
        worst_whole = std::max({worst_whole, differences[0][0], differences[0][1]});
        worst_cropped = std::max({worst_cropped, differences[1][0], differences[1][1]});
        fmt::print("| {} | {:.2f} / {:.2f} | {:.2f} / {:.2f} |\n", film.name, differences[0][0], differences[0][1],
                   differences[1][0], differences[1][1]);
    }
    fmt::print("\nlargest: whole frame {:.2f}, picture cropped {:.2f}\n\n", worst_whole, worst_cropped);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void cost(const lumaret::configuration& settings)
{
    const scan made =
        make_scan(FOLDER / "large.dng", "kodak_portra_400", 0.7, fixtures::scene_kind::PICTURE, 6000, 4000);
    using clock = std::chrono::steady_clock;
    const auto seconds = [](clock::time_point start) {
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    std::vector<double> searches, conversions;
    for (int run = 0; run < 7; ++run) {
        auto start = clock::now();
        const lumaret::base_estimate estimate = lumaret::find_film_base(made.frame);
        searches.push_back(seconds(start));

        start = clock::now();
        lumaret::camera_frame frame;
        std::string failure;
        lumaret::decode_frame((FOLDER / "large.dng").string(), false, frame, failure);
        const lumaret::conversion_recipe recipe =
            lumaret::make_recipe(settings, "Kodak Portra 400", "Default", estimate.density);
        const lumaret::conversion_result result = lumaret::convert_frame(frame, recipe, {"large.dng", {}, {}, 0});
        lumaret::write_positive(result.positive, (FOLDER / "large.tiff").string(), result.output);
        conversions.push_back(seconds(start));
    }
    const double search = median(searches), conversion = median(conversions);
    fmt::print("finding the base on a 24 MP frame: {:.1f} ms; its half-size conversion (decode, convert, write): "
               "{:.0f} ms; {:.1f} %\n",
               1000 * search, 1000 * conversion, 100 * search / conversion);
}

}  // namespace

int main()
{
    fs::create_directories(FOLDER);
    const lumaret::configuration settings = shipped_settings();
    accuracy(settings);
    scanning_exposure(settings);
    cost(settings);
    fs::remove_all(FOLDER);
    return 0;
}
