/*
 * Reads a TIFF into an 8-bit RGB image by letting libtiff expand it to packed 32-bit pixels, then
 * copying three of the four bytes of each. The raster and the result exist side by side, so the
 * size is checked before either is allocated.
 */
#include "core/conversion/tiff_reader.hpp"

#include <memory>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "core/conversion/tiff_handle.hpp"

namespace lumaret {

internal::image_base<unsigned char> read_positive_for_display(const std::string& path)
{
    const internal::tiff_handle file(TIFFOpen(path.c_str(), "r"));
    if (!file)
        throw std::runtime_error(fmt::format("Unable to read \"{}\" as a TIFF image", path));
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(file.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file.get(), TIFFTAG_IMAGELENGTH, &height);
    // A missing size tag leaves its variable at 0 and is refused here too. At the largest size the
    // raster alone takes 16384 x 16384 x 4 bytes, 1 GiB.
    if (width == 0 || height == 0 || width > LARGEST_SHOWN_SIDE || height > LARGEST_SHOWN_SIDE)
        throw std::runtime_error(
            fmt::format("\"{}\" is {} x {} pixels: too large to be shown at 100 %", path, width, height));
    // libtiff's RGBA reader takes any layout and depth we write, 16-bit included.
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    // The orientation asks for the top row first; libtiff's plain RGBA call starts at the bottom.
    if (TIFFReadRGBAImageOriented(file.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 0)
        throw std::runtime_error(fmt::format("Unable to read the pixels of \"{}\"", path));
    internal::image_base<unsigned char> image(static_cast<int>(width), static_cast<int>(height));
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* source = raster.data() + std::size_t(y) * width;
        unsigned char* target = image.row(int(y));
        for (std::uint32_t x = 0; x < width; ++x) {
            // The macros pick the channels out of the packed value; alpha is dropped.
            target[3 * x] = static_cast<unsigned char>(TIFFGetR(source[x]));
            target[3 * x + 1] = static_cast<unsigned char>(TIFFGetG(source[x]));
            target[3 * x + 2] = static_cast<unsigned char>(TIFFGetB(source[x]));
        }
    }
    return image;
}

}  // namespace lumaret
