#pragma once

#include <array>
#include <filesystem>
#include <vector>

namespace bench {

using linear_rgb = std::array<double, 3>;

// A 16-bit sRGB (or grey, sRGB tone curve) TIFF as linear sRGB, read with libtiff.
struct tiff_image {
    int width = 0;
    int height = 0;
    std::vector<double> linear;  // RGB per pixel

    explicit tiff_image(const std::filesystem::path& path);

    // The mean colour of a rectangle given as x0, y0, x1, y1 in fractions of the image.
    linear_rgb mean(const std::array<double, 4>& region) const;
};

// The mean colours of the patches (x0, y0, x1, y1 in fractions) of a written positive, read back.
std::vector<linear_rgb> patch_means(const std::filesystem::path& positive,
                                    const std::vector<std::array<double, 4>>& patches);

// The CIE 1976 colour difference of two linear sRGB colours (D65).
double delta_e(const linear_rgb& first, const linear_rgb& second);

}  // namespace bench
