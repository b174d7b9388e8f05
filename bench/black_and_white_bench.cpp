// Black-and-white negatives: generated targets of every shipped black-and-white
// film, as a camera scans them (rebate, holes, holder, dust), with grain and sensor
// noise, shot at -1, 0, +1 and +2 stops; converted with the shipped settings (scene
// model, automatic exposure, the picture cropped), written as grey TIFFs, read back
// and compared with the patches' true lightness after matching exposure (the one
// gain that brings the positive's patches closest): mean and largest dL*. The same
// frames written as RGB (--rgb): the largest C*ab of any patch. Prints a Markdown table.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/support/own_base_positive.hpp"
#include "bench/support/tiff_colours.hpp"
#include "core/image/cie_lab.hpp"
#include "core/settings/configuration.hpp"
#include "tools/film_data/monochrome_films.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
namespace tools = lumaret::tools;
using bench::linear_rgb;

const fs::path FOLDER = fs::temp_directory_path() / "lumaret-black-and-white-bench";
const std::string RESOURCES = LUMARET_RESOURCES_PATH;
constexpr double STOPS[] = {-1.0, 0.0, 1.0, 2.0};

struct figures {
    double mean_lightness = 0.0, worst_lightness = 0.0, rgb_chroma = 0.0;
    int frames = 0;
};

double lightness(double luminance)
{
    return lumaret::lab_from_linear_srgb({luminance, luminance, luminance})[0];
}

// The mean dL* after the gain that makes it least (searched in log steps).
double matched_lightness_error(const std::vector<linear_rgb>& positive, const std::vector<linear_rgb>& truth,
                               double& worst)
{
    double best = INFINITY;
    for (double ev = -3.0; ev <= 3.0; ev += 0.005) {
        const double gain = std::exp2(ev);
        double sum = 0.0, largest = 0.0;
        for (std::size_t k = 0; k < truth.size(); ++k) {
            const double apart = std::fabs(lightness(gain * positive[k][1]) - lightness(truth[k][1]));
            sum += apart;
            largest = std::max(largest, apart);
        }
        if (sum / double(truth.size()) < best) {
            best = sum / double(truth.size());
            worst = largest;
        }
    }
    return best;
}

std::vector<linear_rgb> converted(const fs::path& negative, const fixtures::negative_facts& facts,
                                  const lumaret::configuration& settings, const std::string& film, bool rgb)
{
    lumaret::configuration chosen = settings;
    chosen.rgb_output = rgb;
    const fs::path written = FOLDER / "positive.tiff";
    bench::convert_with_own_base(negative, chosen, film, written);
    return bench::patch_means(written, facts.patch_centres);
}

figures evaluate(const tools::monochrome_film& film, const lumaret::configuration& settings)
{
    figures result;
    for (const double stops : STOPS) {
        fixtures::negative_parameters parameters;
        parameters.film_data = LUMARET_FILM_DATA_PATH;
        parameters.monochrome = film;
        parameters.surround = true;
        parameters.noise = 1.0;
        parameters.grain = 0.02;
        parameters.vignetting = 0.0;
        parameters.exposure_offset = stops * std::log10(2.0);
        parameters.preview = fixtures::preview_kind::NONE;
        const fs::path negative = FOLDER / "negative.dng";
        const fixtures::negative_facts facts =
            fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, negative);
        const std::vector<linear_rgb> truth(facts.patch_colours.begin(), facts.patch_colours.end());

        double worst = 0.0;
        result.mean_lightness += matched_lightness_error(converted(negative, facts, settings, film.name, false),
                                                         truth, worst);
        result.worst_lightness = std::max(result.worst_lightness, worst);
        for (const linear_rgb& colour : converted(negative, facts, settings, film.name, true)) {
            const lumaret::colour_triple lab = lumaret::lab_from_linear_srgb(colour);
            result.rgb_chroma = std::max(result.rgb_chroma, std::hypot(lab[1], lab[2]));
        }
        ++result.frames;
    }
    return result;
}

}  // namespace

int main()
{
    fs::create_directories(FOLDER);
    const lumaret::configuration settings = lumaret::read_configuration(
        RESOURCES + "/default.toml", RESOURCES + "/curves", RESOURCES + "/calibration");
    fmt::print("Black-and-white targets at -1, 0, +1 and +2 stops, shipped settings, exposure matched:\n\n"
               "| film | mean dL* | largest dL* | largest C*ab as RGB |\n|---|---|---|---|\n");
    for (const tools::monochrome_film& film : tools::MONOCHROME_FILMS) {
        const figures result = evaluate(film, settings);
        fmt::print("| {} | {:.2f} | {:.2f} | {:.2f} |\n", film.name, result.mean_lightness / result.frames,
                   result.worst_lightness, result.rgb_chroma);
    }
    fs::remove_all(FOLDER);
    return 0;
}
