// Scans from film scanners as input: the same generated negative as a linear DNG (no
// mosaic, as scanning software writes it), as a scanner's TIFF (16-bit linear,
// 16-bit gamma 2.2 with its ICC profile, 8-bit sRGB) and as a camera's DNG, each
// converted with the shipped settings (the film base found on the
// frame, automatic neutral and exposure), written, read back and compared patch by
// patch against the linear DNG's (mean and largest dE*ab, D65) on three stocks; then the time of reading
// and converting a 24 MP frame at half size, DNG against linear TIFF, per pixel.
// Prints Markdown tables.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/support/own_base_positive.hpp"
#include "bench/support/tiff_colours.hpp"
#include "core/settings/configuration.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
using bench::linear_rgb;
using clock_type = std::chrono::steady_clock;

const fs::path FOLDER = fs::temp_directory_path() / "lumaret-scan-input-bench";
const std::string RESOURCES = LUMARET_RESOURCES_PATH;

struct stock {
    const char* folder;
    const char* name;
};
constexpr stock STOCKS[] = {{"kodak_portra_400", "Kodak Portra 400"},
                            {"kodak_ektar_100", "Kodak Ektar 100"},
                            {"fujifilm_superia_xtra_400", "Fujifilm Superia X-tra 400"}};

// Converts and writes one negative; `seconds` receives the time it took.
fs::path convert(const fs::path& negative, const lumaret::configuration& settings, const std::string& film,
                 double& seconds)
{
    const auto started = clock_type::now();
    const fs::path written = fs::path(negative).replace_extension(".positive.tiff");
    bench::convert_with_own_base(negative, settings, film, written);
    seconds = std::chrono::duration<double>(clock_type::now() - started).count();
    return written;
}

}  // namespace

int main()
{
    fs::create_directories(FOLDER);
    const lumaret::configuration settings = lumaret::read_configuration(
        RESOURCES + "/default.toml", RESOURCES + "/curves", RESOURCES + "/calibration");
    const struct {
        const char* name;
        std::optional<fixtures::scan_encoding> encoding;
        const char* file;
    } inputs[] = {{"TIFF, 16-bit linear", fixtures::scan_encoding::LINEAR_16, "scan.tif"},
                  {"TIFF, 16-bit gamma 2.2, ICC", fixtures::scan_encoding::GAMMA_16_ICC, "scan.tif"},
                  {"TIFF, 8-bit sRGB", fixtures::scan_encoding::SRGB_8, "scan.tif"},
                  {"camera DNG (mosaic)", std::nullopt, "camera.dng"}};

    fmt::print("The same negative as a linear DNG and as another file, converted alike (dE*ab of the 24 "
               "patches against the linear DNG's):\n\n"
               "| stock | input | mean dE*ab | largest dE*ab |\n|---|---|---|---|\n");
    for (const stock& film : STOCKS) {
        fixtures::negative_parameters parameters;
        parameters.film_data = LUMARET_FILM_DATA_PATH;
        parameters.film_stock = film.folder;
        parameters.surround = true;
        parameters.noise = 1.0;
        parameters.preview = fixtures::preview_kind::NONE;
        parameters.scan = fixtures::scan_encoding::LINEAR_DNG;
        const fixtures::negative_facts facts =
            fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, FOLDER / "linear.dng");
        double seconds = 0.0;
        const std::vector<linear_rgb> reference =
            bench::patch_means(convert(FOLDER / "linear.dng", settings, film.name, seconds), facts.patch_centres);
        for (const auto& input : inputs) {
            parameters.scan = input.encoding;
            fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, FOLDER / input.file);
            const std::vector<linear_rgb> other =
                bench::patch_means(convert(FOLDER / input.file, settings, film.name, seconds), facts.patch_centres);
            double sum = 0.0, largest = 0.0;
            for (std::size_t k = 0; k < reference.size(); ++k) {
                const double apart = bench::delta_e(reference[k], other[k]);
                sum += apart;
                largest = std::max(largest, apart);
            }
            fmt::print("| {} | {} | {:.2f} | {:.2f} |\n", film.name, input.name, sum / double(reference.size()),
                       largest);
        }
    }

    // 24 MP: the DNG's half size is 3000 x 2000, as is the scan's 2 x 2 reduction.
    fixtures::negative_parameters parameters;
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    parameters.width = 6000;
    parameters.height = 4000;
    parameters.surround = true;
    parameters.noise = 1.0;
    parameters.preview = fixtures::preview_kind::NONE;
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, FOLDER / "large.dng");
    parameters.scan = fixtures::scan_encoding::LINEAR_16;
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, FOLDER / "large.tif");
    fmt::print("\nA 24 MP frame read and converted at half size (best of 3), written:\n\n"
               "| input | file size | seconds | ns per output pixel |\n|---|---|---|---|\n");
    for (const char* name : {"large.dng", "large.tif"}) {
        double best = INFINITY;
        for (int run = 0; run < 3; ++run) {
            double seconds = 0.0;
            convert(FOLDER / name, settings, "Kodak Portra 400", seconds);
            best = std::min(best, seconds);
        }
        fmt::print("| {} | {:.0f} MB | {:.2f} | {:.0f} |\n", name, double(fs::file_size(FOLDER / name)) / 1e6, best,
                   best * 1e9 / (3000.0 * 2000.0));
    }
    fs::remove_all(FOLDER);
    return 0;
}
