/*
 * Reads a written positive back as linear light and averages rectangles of it, so that two
 * positives can be compared by the colour difference of their patches. The constructor decodes the
 * whole image into one buffer of doubles, which mean() then sums over; patch_means() therefore
 * opens the file once for all its patches.
 */
#include "bench/support/tiff_colours.hpp"

#include <memory>
#include <stdexcept>

#include <tiffio.h>

#include "core/image/cie_lab.hpp"
#include "core/image/srgb.hpp"

namespace bench {

tiff_image::tiff_image(const std::filesystem::path& path)
{
    // The handle is closed on every way out of the constructor, exceptions included; unique_ptr
    // does not call its deleter for a null handle.
    const std::unique_ptr<TIFF, void (*)(TIFF*)> file(TIFFOpen(path.c_str(), "r"), TIFFClose);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    TIFFGetField(file.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file.get(), TIFFTAG_IMAGELENGTH, &height);
    std::uint16_t channels = 3;
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_SAMPLESPERPIXEL, &channels);
    std::vector<unsigned short> row(std::size_t(channels) * std::size_t(width));
    for (int y = 0; y < height; ++y) {
        TIFFReadScanline(file.get(), row.data(), std::uint32_t(y));
        // A grey positive's one channel stands for all three.
        for (unsigned short value : row)
            linear.insert(linear.end(), channels == 1 ? 3 : 1, lumaret::srgb_decode(value / 65535.0));
    }
}

linear_rgb tiff_image::mean(const std::array<double, 4>& region) const
{
    // Fractions are cut down to whole pixels and the far edge is left out: 0.25 to 0.5 of a width
    // of 600 covers columns 150 to 299. The region must span at least one pixel each way, as the
    // sums are divided by its area.
    const int x0 = int(region[0] * width), x1 = int(region[2] * width);
    const int y0 = int(region[1] * height), y1 = int(region[3] * height);
    linear_rgb sum{};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                sum[c] += linear[3 * (std::size_t(y) * std::size_t(width) + std::size_t(x)) + c];
    const double count = double(x1 - x0) * double(y1 - y0);
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

std::vector<linear_rgb> patch_means(const std::filesystem::path& positive,
                                    const std::vector<std::array<double, 4>>& patches)
{
    const tiff_image image(positive);
    std::vector<linear_rgb> colours;
    for (const auto& patch : patches)
        colours.push_back(image.mean(patch));
    return colours;
}

double delta_e(const linear_rgb& first, const linear_rgb& second)
{
    return lumaret::delta_e_ab(lumaret::lab_from_linear_srgb(first), lumaret::lab_from_linear_srgb(second));
}

}  // namespace bench
