/*
 * Measures the colour of bare film on a photograph of a clear frame and rejects frames that cannot
 * be bare film. segment_base finds the area of the most frequent grey level on a reduced picture,
 * and measure_film_base takes the modal RGB of that area in the full one. Two checks follow: the
 * base must not be too dense, and hardly any of the frame may be thinner than it. film_base is
 * cleared at the start and filled only after both have passed, so it stays empty when an exception
 * is thrown.
 */
#include "core/calibration/film_base.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/calibration/histogram.hpp"
#include "core/calibration/labelling.hpp"
#include "core/calibration/morphology.hpp"
#include "core/film_base/clear_frame.hpp"
#include "core/film_base/sensor_clipping.hpp"
#include "core/raw/processor.hpp"
#include "core/raw/raw_errors.hpp"

namespace lumaret {

namespace {

// The share of a window's samples at the sensor's clip level, per channel.
std::array<float, 3> clipped_share(const internal::image_base<unsigned short>& image, int left, int top, int width,
                                   int height, const std::array<float, 3>& clip_level)
{
    std::array<std::size_t, 3> count{};
    for (int y = top; y < top + height; ++y) {
        const unsigned short* pixel = image.row(y) + 3 * left;
        for (int x = 0; x < width; ++x, pixel += 3)
            for (std::size_t c = 0; c < 3; ++c)
                count[c] += float(pixel[c]) >= CLIP_MARGIN * clip_level[c];
    }
    std::array<float, 3> share{};
    for (std::size_t c = 0; c < 3; ++c)
        share[c] = float(double(count[c]) / (double(width) * double(height)));
    return share;
}

}  // namespace

void segment_base(const mono::monochrome_base<unsigned char>& image, std::uint8_t lo, std::uint8_t tolerance,
                  selection& region)
{
    // dominant gives 255 when no pixel reaches lo, and the band then lies at the top of the scale.
    const int level = dominant(image, lo, 255);
    // Worked out in int and limited to 0 to 255, since 8-bit sums would wrap: level 250 with a
    // tolerance of 10 gives 240 to 255.
    const int low = std::max(level - int(tolerance), 0);
    const int high = std::min(level + int(tolerance), 255);

    mono::monochrome_base<unsigned char> band(image);
    for (int y = 0; y < band.height; ++y) {
        unsigned char* row = band.row(y);
        for (int x = 0; x < band.width; ++x)
            if (row[x] < low || row[x] > high)
                row[x] = 0;
    }
    mono::monochrome_base<unsigned char> closed(band.width, band.height);
    // Closing fills small gaps, so that specks in the film base do not break it into separate
    // regions.
    morphology({band.width, band.height}, {3, 3}).close(band, closed);

    std::vector<selection> regions;
    const int largest = label(closed, {0, 0}, {closed.width, closed.height}, regions);
    region = regions[std::size_t(largest)];
}

void measure_film_base(const std::string& path, std::vector<double>& film_base, selection& region,
                       internal::image_base<unsigned short>& image, const patch_detection_parameters& parameters,
                       std::array<float, 3>* clipped)
{
    film_base.clear();
    mono::monochrome_base<unsigned char> grey;
    std::array<float, 3> clip_level{};
    load(path, parameters.detection_width, image, grey, &clip_level);
    segment_base(grey, parameters.base_min_level, parameters.base_tolerance, region);

    const float width = float(image.width);
    const float height = float(image.height);
    const int margin = parameters.margin;
    // The region is a fraction of the frame, so it scales to the full picture; the margin then
    // comes off each side to stay clear of the area's border.
    const int window_width = int(std::round(width * region.w)) - 2 * margin;
    const int window_height = int(std::round(height * region.h)) - 2 * margin;
    const int left = int(std::round(width * region.x)) + margin;
    const int top = int(std::round(height * region.y)) + margin;

    // Throws when the margins leave no window, which also keeps clipped_share below from dividing
    // by zero.
    histogram counts(window_width, window_height, parameters.bin_width);
    unsigned short colour[3];
    counts.dominant_color(image.row(top) + 3 * left, image.step, {window_width, window_height}, colour, 3);
    // Film base passes a good part of the light; a frame this dark would make a set
    // that turns every picture flat.
    constexpr double DENSEST = 3.0;
    double density[3];
    // Density is the negative logarithm of the share of full scale: 6554 of 65535 gives 1.0. The
    // floor of 1 keeps the logarithm finite, so a level of 0 counts as 4.82.
    for (int c = 0; c < 3; ++c)
        density[c] = -std::log10(std::max(double(colour[c]), 1.0) / 65535.0);
    // The densest channel decides. A density of 3 is a thousandth of full scale, so a level of 65
    // is refused and 66 passes.
    if (*std::max_element(density, density + 3) > DENSEST)
        throw libraw_error(fmt::format("The clear frame \"{}\" is too dark to be film base: densities {:.2f} {:.2f} "
                                       "{:.2f}, where at most {} is possible. Photograph a clear frame of the roll, "
                                       "lit as the negatives are.",
                                       path, density[0], density[1], density[2], DENSEST));
    // Has to run before the image is moved into the frame below.
    const std::array<float, 3> clipped_window = clipped_share(image, left, top, window_width, window_height, clip_level);
    // Where the base clipped the check cannot tell film from film; the clip warning says why.
    if (*std::max_element(clipped_window.begin(), clipped_window.end()) < 0.5f) {
        // The pixels are lent to the frame by moving, which avoids a copy of the full picture.
        // They go back before the throw below, so the caller has its image even when the frame is
        // refused.
        camera_frame frame;
        frame.pixels = std::move(image);
        frame.clip_level = clip_level;
        const float thinner =
            share_thinner_than(frame, {float(density[0]), float(density[1]), float(density[2])});
        image = std::move(frame.pixels);
        // Up to 2 % of the frame may be thinner than the base before it is refused.
        if (thinner > 0.02f)
            throw libraw_error(fmt::format(
                "The clear frame \"{}\" is not bare film: {:.0f} % of it is thinner than the area measured as its "
                "base, as a picture's shadows or a colour target's patches are. Photograph a clear frame of the roll "
                "(film without a picture), lit as the negatives are.",
                path, 100.0f * thinner));
    }
    film_base.assign(colour, colour + 3);
    // Written only when the measurement succeeds; the shares describe the measured window, not the
    // whole frame.
    if (clipped != nullptr)
        *clipped = clipped_window;
}

void measure_film_base(const std::string& path, std::vector<double>& film_base, selection& region,
                       const patch_detection_parameters& parameters)
{
    internal::image_base<unsigned short> image;
    measure_film_base(path, film_base, region, image, parameters);
}

}  // namespace lumaret
