// How each way of decoding a full-size frame renders fine detail, against half size
// (each 2 x 2 block one pixel, no demosaicing). A scene drawn at the sensor's pixels
// (4 x 4 samples per pixel) is sampled through an RGGB mosaic into a DNG and decoded
// as the conversion decodes it:
// - a grey edge slanted by 5 degrees: MTF50 from the edge's profile (ISO 12233's
//   slanted-edge method), in line widths per picture height, so that sizes compare;
//   the zipper along it (the mean second difference along the edge, % of the step);
// - the grey edge and grey fine detail (a zone plate up to the sensor's Nyquist
//   frequency): false colour, the mean of |R - G| and |B - G| in % of the grey;
// - flat grey with film grain (2 % per pixel): the grain left, and its colour;
// - a red-blue edge: colour fringes, the share of pixels whose colour lies outside
//   the two sides' colours by more than 5 %.
// Then, through the whole conversion and read back from the TIFFs, the colours of
// the generated picture negative's flat areas at full size against half size
// (mean CIE dE*ab, full size averaged over 2 x 2 blocks).
#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/support/tiff_colours.hpp"
#include "core/conversion/conversion.hpp"
#include "core/conversion/positive_output.hpp"
#include "core/film_base/base_search.hpp"
#include "core/raw/frame_decoder.hpp"
#include "tools/fixtures/dng_writer.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;

constexpr int WIDTH = 1200;  // sensor pixels: three regions of 400 x 400 over three more
constexpr int HEIGHT = 800;
constexpr int REGION = 400;
constexpr double SLANT = 5.0 * std::numbers::pi / 180.0;
constexpr double DARK = 0.15;  // of the white level
constexpr double LIGHT = 0.60;
constexpr double GRAIN = 0.02;
const std::array<double, 3> RED{0.50, 0.12, 0.08};
const std::array<double, 3> BLUE{0.08, 0.20, 0.45};

// The scene's colour (raw values, 0..1 of white) at a point in sensor pixels.
std::array<double, 3> scene(double x, double y)
{
    const auto grey = [](double v) { return std::array<double, 3>{v, v, v}; };
    const int column = int(x) / REGION;
    const int row = int(y) / REGION;
    const double u = x - column * REGION - REGION / 2.0;  // from the region's middle
    const double v = y - row * REGION - REGION / 2.0;
    if (row == 0 && column == 0)  // the grey edge: dark left of a line slanted from the vertical
        return grey(u * std::cos(SLANT) - v * std::sin(SLANT) < 0.0 ? DARK : LIGHT);
    if (row == 0 && column == 1) {  // zone plate: the local frequency r / 400 reaches 0.5 at the edge
        const double phase = std::numbers::pi * (u * u + v * v) / (2.0 * REGION);
        return grey(0.35 + 0.25 * std::cos(phase));
    }
    if (row == 1 && column == 0)  // the red-blue edge
        return u * std::cos(SLANT) - v * std::sin(SLANT) < 0.0 ? RED : BLUE;
    return grey(0.35);  // the flat grey; its grain is added per pixel
}

fs::path write_scene(const fs::path& folder)
{
    fixtures::dng_contents contents;
    contents.width = WIDTH;
    contents.height = HEIGHT;
    contents.mosaic.resize(std::size_t(WIDTH) * HEIGHT);
    std::mt19937 random(7);
    std::normal_distribution<double> grain(0.0, GRAIN);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            const int colour = (y & 1) + (x & 1);  // RGGB: 0 red, 1 green, 2 blue
            double value = 0.0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    value += scene(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)[std::size_t(colour)] / 16.0;
            if (x >= 2 * REGION && y < REGION)
                value *= 1.0 + grain(random);
            contents.mosaic[std::size_t(y) * WIDTH + std::size_t(x)] =
                static_cast<std::uint16_t>(std::clamp(value * contents.white_level, 0.0, 16383.0));
        }
    const fs::path file = folder / "detail.dng";
    fixtures::write_dng(file, contents);
    return file;
}

// A decoded frame as linear RGB in 0..1, and the scale of its pixels to the sensor's.
struct decoded {
    int width;
    int height;
    int scale;  // sensor pixels per decoded pixel
    std::vector<std::array<double, 3>> pixels;

    const std::array<double, 3>& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

decoded decode(const fs::path& file, const lumaret::decode_options& options)
{
    lumaret::camera_frame frame;
    std::string failure;
    if (!lumaret::decode_frame(file.string(), options, frame, failure))
        throw std::runtime_error(failure);
    decoded result{frame.pixels.width, frame.pixels.height, WIDTH / frame.pixels.width, {}};
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x) {
            const unsigned short* p = frame.pixels.row(y) + 3 * x;
            result.pixels.push_back({p[0] / 65535.0, p[1] / 65535.0, p[2] / 65535.0});
        }
    return result;
}

double luminance(const std::array<double, 3>& rgb)
{
    return (rgb[0] + 2.0 * rgb[1] + rgb[2]) / 4.0;
}

// Visits the decoded pixels of a sensor region (column, row of the 400 x 400 grid),
// `margin` sensor pixels in from its sides, with the point's offset from the
// region's middle in sensor pixels.
template <typename Visit>
void over_region(const decoded& image, int column, int row, int margin, Visit visit)
{
    const int s = image.scale;
    for (int y = (row * REGION + margin) / s; y < (row * REGION + REGION - margin) / s; ++y)
        for (int x = (column * REGION + margin) / s; x < (column * REGION + REGION - margin) / s; ++x) {
            const double u = (x + 0.5) * s - column * REGION - REGION / 2.0;
            const double v = (y + 0.5) * s - row * REGION - REGION / 2.0;
            visit(image.at(x, y), u, v, x, y);
        }
}

// Distance of a point from the slanted edge, in sensor pixels.
double edge_distance(double u, double v)
{
    return u * std::cos(SLANT) - v * std::sin(SLANT);
}

// MTF50 in line widths per picture height, from the grey edge's luminance profile:
// binned at a quarter of a sensor pixel across the edge, differentiated, windowed,
// transformed.
double mtf50(const decoded& image)
{
    constexpr double BIN = 0.25;
    constexpr int BINS = 256;  // 64 sensor pixels across
    std::vector<double> sum(BINS, 0.0), count(BINS, 0.0);
    over_region(image, 0, 0, 40, [&](const std::array<double, 3>& rgb, double u, double v, int, int) {
        const int bin = int(std::floor(edge_distance(u, v) / BIN)) + BINS / 2;
        if (bin >= 0 && bin < BINS) {
            sum[std::size_t(bin)] += luminance(rgb);
            count[std::size_t(bin)] += 1.0;
        }
    });
    std::vector<double> profile(BINS);
    for (int i = 0; i < BINS; ++i)  // an empty bin takes its neighbour's value
        profile[std::size_t(i)] = count[std::size_t(i)] > 0 ? sum[std::size_t(i)] / count[std::size_t(i)]
                                                            : (i > 0 ? profile[std::size_t(i) - 1] : DARK);
    std::vector<double> spread(BINS, 0.0);
    for (int i = 1; i + 1 < BINS; ++i)
        spread[std::size_t(i)] = (profile[std::size_t(i) + 1] - profile[std::size_t(i) - 1]) / 2.0 *
                                 (0.54 + 0.46 * std::cos(2.0 * std::numbers::pi * (i - BINS / 2) / BINS));
    const auto response = [&](double cycles_per_sensor_pixel) {
        std::complex<double> total = 0.0;
        for (int i = 0; i < BINS; ++i)
            total += spread[std::size_t(i)] *
                     std::exp(std::complex<double>(0.0, -2.0 * std::numbers::pi * cycles_per_sensor_pixel * i * BIN));
        return std::abs(total);
    };
    const double zero = response(0.0);
    for (double f = 0.0; f < 1.0; f += 0.001)
        if (response(f) < 0.5 * zero)
            return 2.0 * f * HEIGHT;  // two line widths per cycle
    return 2.0 * HEIGHT;
}

// The mean second difference along the grey edge (down the columns, as the edge is
// nearly vertical) within 3 sensor pixels of it, in % of the step: a faithful edge
// changes little from row to row, a zipper alternates.
double zipper(const decoded& image)
{
    double total = 0.0;
    int count = 0;
    over_region(image, 0, 0, 40, [&](const std::array<double, 3>&, double u, double v, int x, int y) {
        if (std::abs(edge_distance(u, v)) > 3.0 || y < 1 || y + 1 >= image.height)
            return;
        const double here = luminance(image.at(x, y));
        total += std::abs(luminance(image.at(x, y - 1)) - 2.0 * here + luminance(image.at(x, y + 1)));
        ++count;
    });
    return 100.0 * total / std::max(count, 1) / (LIGHT - DARK);
}

struct false_colour_measure {
    double edge;
    double detail;
};

// Mean |R - G| and |B - G|, % of the grey: along the grey edge, and over the zone
// plate up to the sensor's Nyquist frequency (the circle it fills; beyond, in the
// corners, the scene itself aliases on any sensor).
false_colour_measure false_colour(const decoded& image)
{
    const auto mean_over = [&](int column, bool inside_circle) {
        double total = 0.0;
        int count = 0;
        over_region(image, column, 0, inside_circle ? 0 : 40,
                    [&](const std::array<double, 3>& rgb, double u, double v, int, int) {
                        if (inside_circle && u * u + v * v > REGION * REGION / 4.0)
                            return;
                        total += (std::abs(rgb[0] - rgb[1]) + std::abs(rgb[2] - rgb[1])) / 2.0 /
                                 std::max(luminance(rgb), 1e-3);
                        ++count;
                    });
        return 100.0 * total / std::max(count, 1);
    };
    return {mean_over(0, false), mean_over(1, true)};
}

struct grain_measure {
    double luminance;  // standard deviation, % of the mean
    double colour;     // of R - G and B - G, % of the mean
};

grain_measure grain(const decoded& image)
{
    std::vector<double> lum, red, blue;
    over_region(image, 2, 0, 20, [&](const std::array<double, 3>& rgb, double, double, int, int) {
        lum.push_back(luminance(rgb));
        red.push_back(rgb[0] - rgb[1]);
        blue.push_back(rgb[2] - rgb[1]);
    });
    const auto deviation = [](const std::vector<double>& values) {
        double mean = 0.0, square = 0.0;
        for (const double v : values)
            mean += v / double(values.size());
        for (const double v : values)
            square += (v - mean) * (v - mean) / double(values.size());
        return std::sqrt(square);
    };
    return {100.0 * deviation(lum) / 0.35, 100.0 * (deviation(red) + deviation(blue)) / 2.0 / 0.35};
}

// The share of the red-blue edge's pixels within 4 sensor pixels of it whose colour
// lies outside the range the two sides span by more than 1 % of white, in %.
double fringes(const decoded& image)
{
    int outside = 0;
    int count = 0;
    over_region(image, 0, 1, 40, [&](const std::array<double, 3>& rgb, double u, double v, int, int) {
        if (std::abs(edge_distance(u, v)) > 4.0)
            return;
        bool beyond = false;
        for (std::size_t c = 0; c < 3; ++c)
            beyond = beyond || rgb[c] < std::min(RED[c], BLUE[c]) - 0.01 || rgb[c] > std::max(RED[c], BLUE[c]) + 0.01;
        outside += beyond;
        ++count;
    });
    return 100.0 * outside / std::max(count, 1);
}

// The picture negative converted as the command line converts it, written and read
// back: the mean dE*ab of full size (2 x 2 means) against half size over flat areas.
double flat_colour_difference(const fs::path& folder, lumaret::demosaic_method method)
{
    fixtures::negative_parameters parameters;
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    parameters.width = 2400;
    parameters.height = 1600;
    parameters.noise = 0.0;  // flat areas flat: what differs is the decoding's
    parameters.preview = fixtures::preview_kind::NONE;
    const fs::path negative = folder / "picture.dng";
    if (!fs::exists(negative))
        fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, negative);
    const std::string resources = LUMARET_RESOURCES_PATH;
    const lumaret::configuration settings =
        lumaret::read_configuration(resources + "/default.toml", resources + "/curves", resources + "/calibration");
    const auto positive = [&](bool full_size) {
        lumaret::camera_frame frame;
        std::string failure;
        if (!lumaret::decode_frame(negative.string(), {full_size, method}, frame, failure))
            throw std::runtime_error(failure);
        const lumaret::base_estimate base = lumaret::find_film_base(frame);
        const lumaret::conversion_recipe recipe =
            lumaret::make_recipe(settings, "Kodak Portra 400", "Default", base.density);
        const lumaret::conversion_result result = lumaret::convert_frame(frame, recipe, {negative.string(), {}, {}, 0});
        const fs::path file = folder / (full_size ? "full.tiff" : "half.tiff");
        lumaret::write_positive(result.positive, file.string(), result.output);
        return bench::tiff_image(file);
    };
    const bench::tiff_image full = positive(true);
    const bench::tiff_image half = positive(false);
    const auto half_at = [&](int x, int y) {
        const double* p = half.linear.data() + 3 * (std::size_t(y) * half.width + x);
        return bench::linear_rgb{p[0], p[1], p[2]};
    };
    double total = 0.0;
    int count = 0;
    for (int y = 2; y + 2 < half.height; ++y)
        for (int x = 2; x + 2 < half.width; ++x) {
            // Flat: the 5 x 5 neighbourhood at half size within 1 % of its middle.
            const bench::linear_rgb middle = half_at(x, y);
            bool flat = true;
            for (int dy = -2; dy <= 2 && flat; ++dy)
                for (int dx = -2; dx <= 2 && flat; ++dx)
                    for (std::size_t c = 0; c < 3; ++c)
                        flat = flat && std::abs(half_at(x + dx, y + dy)[c] - middle[c]) <= 0.01 * middle[c] + 1e-4;
            if (!flat)
                continue;
            bench::linear_rgb block{0.0, 0.0, 0.0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const double* p =
                        full.linear.data() + 3 * (std::size_t(2 * y + dy) * full.width + std::size_t(2 * x + dx));
                    for (std::size_t c = 0; c < 3; ++c)
                        block[c] += p[c] / 4.0;
                }
            total += bench::delta_e(block, middle);
            ++count;
        }
    return total / std::max(count, 1);
}

}  // namespace

int main()
{
    const fs::path folder = fs::temp_directory_path() / "lumaret-demosaic-bench";
    fs::create_directories(folder);
    const fs::path file = write_scene(folder);
    fmt::print("| decoded | MTF50 (LW/PH) | zipper (%) | false colour: edge, fine detail (%) | colour fringes (%) | "
               "grain left: luminance, colour (%) | flat colours vs half size (mean dE*ab) |\n");
    fmt::print("|---|---|---|---|---|---|---|\n");
    struct way {
        const char* name;
        lumaret::decode_options options;
    };
    for (const way& decoding : {way{"full size, directional", {true, lumaret::demosaic_method::directional}},
                                way{"full size, AHD (LibRaw)", {true, lumaret::demosaic_method::ahd}},
                                way{"half size (2 x 2 blocks)", {false, lumaret::demosaic_method::directional}}}) {
        const decoded image = decode(file, decoding.options);
        const grain_measure left = grain(image);
        const false_colour_measure colour = false_colour(image);
        const std::string flat =
            decoding.options.full_size ? fmt::format("{:.3f}", flat_colour_difference(folder, decoding.options.demosaic))
                                       : "-";
        fmt::print("| {} | {:.0f} | {:.2f} | {:.2f}, {:.2f} | {:.1f} | {:.2f}, {:.2f} | {} |\n", decoding.name,
                   mtf50(image), zipper(image), colour.edge, colour.detail, fringes(image), left.luminance, left.colour,
                   flat);
    }
    fs::remove_all(folder);
    return 0;
}
