#pragma once

#include <array>
#include <string>

#include <libraw/libraw.h>

#include "core/image/image.hpp"
#include "core/raw/demosaic.hpp"

namespace lumaret {

// One LibRaw decoder and the file it decoded, and the read errors LibRaw reported
// while it decoded (it fills what it could not read and goes on).
class processor : public LibRaw {
public:
    processor();
    ~processor() override = default;

    // LibRaw's open_file for a regular file; returns its code. Anything else is
    // LIBRAW_FILE_UNSUPPORTED, or LIBRAW_IO_ERROR when it does not exist.
    int open(const std::string& path);

    // The one decoding profile: linear, camera colour space, every channel scaled
    // alike (no white balance, which would push a bright film base past white), the
    // sensor's white at 65535, half size (or demosaiced at full size), 16 bits, no
    // brightening. Set between open and unpack. At full size a Bayer sensor's mosaic
    // is left for our own demosaic unless AHD is asked for; other sensors get AHD.
    void apply_decoding_profile(bool full_size = false, demosaic_method method = demosaic_method::directional);

    // Whether the developed image is a mosaic for our own demosaic, not a demosaiced one.
    bool leaves_mosaic() const { return imgdata.params.no_interpolation != 0; }

    // Whether, after unpack, the mosaic can be scaled here (scaled_mosaic) rather
    // than developed by LibRaw: black levels of one value per colour (or a 2 x 2
    // pattern) and no zeros that stand for bad pixels.
    bool scales_mosaic_itself() const;

    // After unpack, in place of dcraw_process: the sensor's samples of the visible
    // area with the black level subtracted and scaled to 65535, computed exactly as
    // LibRaw computes them, on `threads` threads (0: one per core). Once only.
    bayer_mosaic scaled_mosaic(int threads = 0);

    // After dcraw_process: the developed mosaic, each pixel's one sample. Only when
    // leaves_mosaic().
    bayer_mosaic mosaic();

    // Where each of red, green and blue saturated on the sensor, in decoded units.
    // Valid between unpack and dcraw_process, which changes the levels it reads.
    std::array<float, 3> clip_levels() const;

    // Fills the output curve the way LibRaw does before it hands out an image;
    // with the decoding profile the curve is the identity.
    void apply_gamma_curve();

    // The whole decoded image as 16-bit RGB, and CIE L* of every step-th pixel of
    // every step-th row. minimum and maximum receive the extremes of L*.
    void copy_full_and_lightness(int step, internal::image_base<unsigned short>& full,
                                 mono::monochrome_base<float>& lightness, float* minimum, float* maximum);

    // The developed image as 16-bit RGB, through the output curve. At half size a
    // sensor of odd width or height leaves a last column or row with half its
    // samples (the others 0): it is left out.
    internal::image_base<unsigned short> decoded_image();

    // Whether the embedded preview is one the program shows (a JPEG or an 8-bit
    // bitmap) and lies within the file. Only such a preview may be unpacked: LibRaw
    // 0.20 writes past its buffer for some damaged planar ("layer") previews.
    bool preview_is_safe_to_unpack();

    // The value of channel c of decoded pixel k, through the output curve.
    unsigned short value(std::size_t k, int c) const { return imgdata.color.curve[imgdata.image[k][c]]; }

    int data_errors = 0;

private:
    bool is_plain_bayer();

    // Of a half-size decode: the last column or row stems from half a 2 x 2 block.
    bool partial_column = false;
    bool partial_row = false;
};

namespace internal {

// A grey image of CIE L* from every `step`th pixel of every `step`th row of `image`;
// minimum and maximum, when not null, receive its smallest and largest value.
mono::monochrome_base<float> lightness_grid(const image_base<unsigned short>& image, int step, float* minimum,
                                            float* maximum);

// "Reading RAW file ... failed with the following error: ..." for a failed open.
std::string reading_error(const std::string& path, int code);

// The conversion decode after a successful open: profile, unpack, then process.
// Each throws std::runtime_error with the path and LibRaw's reason.
void unpack_for_conversion(processor& raw, const std::string& path, bool full_size = false,
                           demosaic_method method = demosaic_method::directional);
void develop_for_conversion(processor& raw, const std::string& path, const std::array<float, 3>& clip);

// Why a developed image is no result: LibRaw met damaged data on the way, or no
// sample lies between black and the sensor's clip level (`clip`). Empty when it is
// sound: a uniform frame, such as bare film base, is an image.
std::string decoding_fault(const processor& raw, const std::string& path, const std::array<float, 3>& clip);
// The same for a mosaic scaled by scaled_mosaic().
std::string mosaic_fault(const processor& raw, const bayer_mosaic& mosaic, const std::string& path,
                         const std::array<float, 3>& clip);

}  // namespace internal

// Decodes a RAW file (or reads a scan) for calibration: the whole image as 16-bit
// RGB, and a grey L* image about target_width wide stretched to 0..255; `clip_level`,
// when given, receives where each channel saturated. Throws libraw_error, or
// std::runtime_error for a scan that cannot be read.
void load(const std::string& path, int target_width, internal::image_base<unsigned short>& full,
          mono::monochrome_base<unsigned char>& grey, std::array<float, 3>* clip_level = nullptr);

}  // namespace lumaret
