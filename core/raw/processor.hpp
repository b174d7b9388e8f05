#pragma once

#include <memory>
#include <string>

#include <libraw/libraw.h>

#include "core/conversion/chain_options.hpp"
#include "core/conversion/film_curve.hpp"
#include "core/image/image.hpp"
#include "core/image/region.hpp"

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

    // The one decoding profile: linear, camera colour space and white balance,
    // half size (or demosaiced at full size), 16 bits, no brightening. Set between
    // open and unpack.
    void apply_decoding_profile(bool full_size = false);

    // Fills the output curve the way LibRaw does before it hands out an image;
    // with the decoding profile the curve is the identity.
    void apply_gamma_curve();

    // The whole decoded image as 16-bit RGB, and CIE L* of every step-th pixel of
    // every step-th row. minimum and maximum receive the extremes of L*.
    void copy_full_and_lightness(int step, internal::image_base<unsigned short>& full,
                                 mono::monochrome_base<float>& lightness, float* minimum, float* maximum);

    // Converts the decoded region into a positive (samples in exposure units, before
    // stretching, or linear sRGB in the scene model); minimum and maximum receive its
    // extreme samples. Defined with the conversion.
    internal::image_base<float> process(const tone_lut& lut, const float* transform, const float* cct, bool root,
                                        const film_curve& curve, float dmin, float dmax, const image_region& region,
                                        float* minimum, float* maximum, int threads = 0,
                                        const chain_options& options = {});

    // Whether the embedded preview is one the program shows (a JPEG or an 8-bit
    // bitmap) and lies within the file. Only such a preview may be unpacked: LibRaw
    // 0.20 writes past its buffer for some damaged planar ("layer") previews.
    bool preview_is_safe_to_unpack();

    // The value of channel c of decoded pixel k, through the output curve.
    unsigned short value(std::size_t k, int c) const { return imgdata.color.curve[imgdata.image[k][c]]; }

    int data_errors = 0;
    bool decoded_full_size = false;  // the size the last decoding profile asked for
};

namespace internal {

// "Reading RAW file ... failed with the following error: ..." for a failed open.
std::string reading_error(const std::string& path, int code);

// The conversion decode after a successful open: profile, unpack, then process.
// Each throws std::runtime_error with the path and LibRaw's reason.
void unpack_for_conversion(processor& raw, const std::string& path, bool full_size = false);
void develop_for_conversion(processor& raw, const std::string& path);

// Why a developed image is no result: LibRaw met damaged data on the way, or the
// image is one constant colour. Empty when it is sound.
std::string decoding_fault(const processor& raw, const std::string& path);

}  // namespace internal

// Decodes a RAW file for calibration: the whole image as 16-bit RGB, and a grey
// L* image about target_width wide stretched to 0..255. Throws libraw_error.
void load(const std::string& path, int target_width, internal::image_base<unsigned short>& full,
          mono::monochrome_base<unsigned char>& grey);

}  // namespace lumaret
