/*
 * Drives a LibRaw decoder from an opened file to linear 16-bit samples. The order of calls is
 * open, apply_decoding_profile and unpack, after which clip_levels may be read. Then either
 * scaled_mosaic scales the sensor's samples itself, or dcraw_process runs and mosaic or
 * decoded_image copies its result out. The parameters set by the profile steer the later steps,
 * and the data_errors counter gathers read errors that LibRaw passes over. The functions in the
 * internal namespace wrap these steps for conversion, turn codes into exceptions and refuse a
 * decode that met damaged data or came out blank.
 */
#include "core/raw/processor.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/image/image_operations.hpp"
#include "core/raw/raw_errors.hpp"
#include "core/image/row_bands.hpp"
#include "core/settings/file_checks.hpp"

namespace lumaret {

namespace {

// LibRaw calls this through a plain function pointer; the first argument is the pointer registered
// by the constructor, so the cast back to processor is valid only for that registration.
void count_data_error(void* decoder, const char*, int)
{
    ++static_cast<processor*>(decoder)->data_errors;
}

}  // namespace

processor::processor() : LibRaw(0)
{
    // LibRaw keeps the address of this object for the handler, so a processor has to stay where it
    // was constructed.
    set_dataerror_handler(count_data_error, this);
}

// Reads only what open has found out about the preview and unpacks nothing. The kind of preview is
// recognised by the LibRaw writer function chosen for it.
bool processor::preview_is_safe_to_unpack()
{
    const auto& internal = libraw_internal_data.internal_data;
    const bool shown_kind = write_thumb == &processor::jpeg_thumb || write_thumb == &processor::ppm_thumb;
    const INT64 size = internal.input == nullptr ? 0 : internal.input->size();
    // Added in 64 bits, so that a huge declared length cannot wrap round to a small end. A preview
    // at offset 1000 with length 500 needs a file of at least 1500 bytes; without an input the
    // size is 0 and the preview is refused.
    const INT64 end = internal.toffset + INT64(imgdata.thumbnail.tlength);
    return shown_kind && imgdata.thumbnail.tlength > 0 && internal.toffset > 0 && end <= size;
}

int processor::open(const std::string& path)
{
    // A decoder may be opened again for another file, and errors of the previous one must not
    // condemn it.
    data_errors = 0;
    // LibRaw would wait on a FIFO and read a device without end.
    if (!is_regular_file(path))
        return std::filesystem::exists(path) ? LIBRAW_FILE_UNSUPPORTED : LIBRAW_IO_ERROR;
    return open_file(path.c_str());
}

// A sensor of red, green and blue in a 2 x 2 pattern, its pixels square and not
// turned (as Fuji's diagonal sensors are): what our own demosaic handles.
bool processor::is_plain_bayer()
{
    const auto& sizes = imgdata.sizes;
    // LibRaw gives sensors without an ordinary Bayer pattern small filter numbers, such as 0 for
    // no pattern and 9 for X-Trans.
    if (imgdata.idata.filters < 1000 || imgdata.idata.colors != 3 ||
        libraw_internal_data.internal_output_params.fuji_width != 0 || sizes.pixel_aspect != 1.0)
        return false;
    // The filter description covers 8 rows by 2 columns, so these 16 cells settle the pattern for
    // the whole sensor.
    int reds = 0, blues = 0;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 2; ++col) {
            // Each row has to repeat row 0 or 1. A second green numbered 3 passes as long as it
            // stands in the same place in every pair of rows.
            if (FC(row, col) != FC(row & 1, col))
                return false;
            reds += FC(row, col) == 0;
            blues += FC(row, col) == 2;
        }
    // The four repeats of the 2 x 2 block hold 4 reds and 4 blues only if the block has exactly
    // one of each; the other 8 cells are green.
    return reds == 4 && blues == 4;
}

void processor::apply_decoding_profile(bool full_size, demosaic_method method)
{
    // LibRaw's AHD: 1.8 s for 24 MP here on one core, where PPG takes 0.6 s, VNG 2.7 s
    // and DCB 5.4 s; it keeps edges free of the zipper the fast ones leave.
    constexpr int AHD = 3;
    // Decided from the opened file's sensor description. At half size no demosaic of our own is
    // needed, since each 2 x 2 block becomes one pixel.
    const bool own_demosaic = full_size && method == demosaic_method::directional && is_plain_bayer();
    imgdata.params.output_color = 0;
    imgdata.params.half_size = full_size ? 0 : 1;
    // Taken from the full sensor size, before processing halves it: a width of 4001 gives 2001
    // half-size columns, the last from half a block, and decoded_image then returns 2000.
    partial_column = !full_size && (imgdata.sizes.width & 1) != 0;
    partial_row = !full_size && (imgdata.sizes.height & 1) != 0;
    imgdata.params.user_qual = full_size ? AHD : -1;
    // With this set LibRaw skips its interpolation whatever user_qual says, and leaves_mosaic
    // reports true.
    imgdata.params.no_interpolation = own_demosaic ? 1 : 0;
    imgdata.params.output_bps = 16;
    imgdata.params.gamm[0] = 1.0;
    imgdata.params.gamm[1] = 1.0;
    // Densities above the film base are ratios, in which any channel multiplier
    // cancels; a multiplier above 1 can only clip a bright base.
    imgdata.params.use_camera_wb = 0;
    imgdata.params.use_auto_wb = 0;
    // Non-zero user multipliers take the place of the ones LibRaw would otherwise choose, so all
    // four channels are scaled alike.
    std::fill(std::begin(imgdata.params.user_mul), std::end(imgdata.params.user_mul), 1.0f);
    // LibRaw would otherwise take a bright frame's own maximum for the sensor's white,
    // scaling each frame of a roll differently.
    imgdata.params.adjust_maximum_thr = 0.0f;
    // This also keeps apply_gamma_curve from looking for a white point in the histogram.
    imgdata.params.no_auto_bright = 1;
}

// True only if scaled_mosaic can take LibRaw's place. cblack[4] and cblack[5] are the height and
// width of the repeating black pattern, and a pattern larger than 2 x 2 cannot be folded into one
// level per colour channel. Black or saturation levels set through the parameters also rule it
// out; the comparisons here accept only their unset values.
bool processor::scales_mosaic_itself() const
{
    const auto& colour = imgdata.color;
    const auto& options = imgdata.params;
    const bool small_black_pattern = colour.cblack[4] <= 2 && colour.cblack[5] <= 2;
    return leaves_mosaic() && imgdata.rawdata.raw_image != nullptr && small_black_pattern &&
           libraw_internal_data.internal_output_params.zero_is_bad == 0 && options.user_black < 0 &&
           options.user_sat <= 0 && std::all_of(std::begin(options.user_cblack), std::end(options.user_cblack),
                                                [](int value) { return value <= -1000000; });
}

// Reads the raw samples directly and leaves imgdata.image alone. adjust_bl rewrites the black
// levels that clip_levels reads, so the clip levels must be taken before this call.
bayer_mosaic processor::scaled_mosaic(int threads)
{
    // LibRaw's own folding of the black levels into one per colour channel (0..3).
    adjust_bl();
    const auto& sizes = imgdata.sizes;
    const auto& colour = imgdata.color;
    unsigned black[4];
    // After the folding each of these holds the whole floor of its channel, the common black
    // included, so a sample needs a single subtraction.
    for (int c = 0; c < 4; ++c)
        black[c] = colour.cblack[c];
    // Scaled as scale_colors scales with unit multipliers: in float, truncated.
    const double range = double(colour.maximum) - double(colour.black);
    // With black 1023 and maximum 16383 the range is 15360 and the scale about 4.2666. A sample of
    // 8703 lies 7680 above black and gives 32767.5, stored as 32767. A range of zero or less falls
    // back to a scale of 1 and avoids the division.
    const float scale = range > 0.0 ? float(65535.0 / range) : 1.0f;
    bayer_mosaic result;
    result.width = sizes.width;
    result.height = sizes.height;
    int channel[2][2];
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) {
            // The channel number keeps 3 for the second green, because that green may have its own
            // black level; only the colour told to the demosaic folds it into 1.
            channel[row][col] = FC(row, col);
            result.colour[row][col] = channel[row][col] == 3 ? 1 : channel[row][col];
        }
    result.samples.resize(std::size_t(result.width) * std::size_t(result.height));
    const unsigned short* raw = imgdata.rawdata.raw_image;
    // raw_pitch counts bytes, and a sample takes two.
    const std::size_t pitch = sizes.raw_pitch / 2;
    // As LibRaw copies it: what a damaged file's margins leave outside the raw data stays 0.
    const int rows_held = std::clamp(int(sizes.raw_height) - int(sizes.top_margin), 0, result.height);
    const int columns_held = std::clamp(
        std::min(int(sizes.raw_width), int(pitch)) - int(sizes.left_margin), 0, result.width);
    // Each call writes only the rows of its own band and reads shared data that no longer changes,
    // so bands can run at the same time without locks.
    const auto rows = [&](int first, int end) {
        for (int y = first; y < std::min(end, rows_held); ++y) {
            const unsigned short* in = raw + std::size_t(y + sizes.top_margin) * pitch + sizes.left_margin;
            unsigned short* out = result.samples.data() + std::size_t(y) * std::size_t(result.width);
            const unsigned pair[2] = {black[channel[y & 1][0]], black[channel[y & 1][1]]};
            for (int x = 0; x < columns_held; ++x) {
                const unsigned value = in[x];
                const unsigned floor = pair[x & 1];
                // Unsigned subtraction would wrap for a sample below black, so noise under the
                // floor becomes 0.
                const int above = value > floor ? int(value - floor) : 0;
                const int scaled = int(float(above) * scale);
                // Samples above the declared maximum scale past 65535 and would wrap in 16 bits.
                out[x] = static_cast<unsigned short>(std::min(scaled, 65535));
            }
        }
    };
    internal::in_bands(result.height, threads, rows);
    return result;
}

// LibRaw's image has four slots per pixel, and the sample is taken from the slot of the pixel's
// own filter colour. The output curve has to be filled first, which also checks that processing
// has taken place.
bayer_mosaic processor::mosaic()
{
    apply_gamma_curve();
    bayer_mosaic result;
    result.width = imgdata.sizes.iwidth;
    result.height = imgdata.sizes.iheight;
    // The second green may keep a channel of its own (3); it is green all the same.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            result.colour[row][col] = FC(row, col) == 3 ? 1 : FC(row, col);
    result.samples.resize(std::size_t(result.width) * std::size_t(result.height));
    const auto* pixels = imgdata.image;
    for (int y = 0; y < result.height; ++y) {
        // The slot number, not the colour: a second green numbered 3 is read from slot 3. The
        // pattern repeats every two columns, so two numbers serve the whole row.
        const int channels[2] = {FC(y, 0), FC(y, 1)};
        unsigned short* out = result.samples.data() + std::size_t(y) * std::size_t(result.width);
        const auto* in = pixels + std::size_t(y) * std::size_t(result.width);
        for (int x = 0; x < result.width; ++x)
            out[x] = imgdata.color.curve[in[x][channels[x & 1]]];
    }
    return result;
}

// Applies the scaling of the samples to the sensor's white, so the result can be compared with
// decoded values directly.
std::array<float, 3> processor::clip_levels() const
{
    const auto& colour = imgdata.color;
    const double black = colour.black;
    const double range = double(colour.maximum) - black;
    const auto level = [&](int c) {
        // A maker's specular white below the format's maximum is where the sensor stops.
        const double linear_max = colour.linear_max[c];
        // With black 1023, maximum 16383, linear_max 15871 and no extra channel black, the level
        // is 14848 * 65535 / 15360 = 63350.5. A linear_max at or below black, as when it is unset,
        // counts as absent and the maximum serves.
        const double white = linear_max > black && linear_max < colour.maximum ? linear_max : colour.maximum;
        const double scaled = range > 0.0 ? (white - black - colour.cblack[c]) * 65535.0 / range : 65535.0;
        return float(std::clamp(scaled, 1.0, 65535.0));
    };
    // Half size averages the two greens of a block; the lower of their levels bounds it.
    return {level(0), std::min(level(1), level(3)), level(2)};
}

// Throws when the decoded image is not 16-bit with three colours, since the functions that copy
// pixels out rely on both.
void processor::apply_gamma_curve()
{
    int width = 0, height = 0, colours = 0, bits = 0;
    get_mem_image_format(&width, &height, &colours, &bits);
    if (bits != 16)
        throw std::runtime_error(fmt::format("wrong bit depth {} (expected 16)", bits));
    if (colours != 3)
        throw std::runtime_error(fmt::format(
            "only 3-channel RGB images are supported. The file contains {} color channels", colours));
    // The mask covers bits 10 to 27 of the progress flags; none of them set means processing has
    // not got far enough for an image to be handed out.
    if ((imgdata.progress_flags & 0x0FFFFC00) == 0)
        throw std::runtime_error("out of order call");

    const auto* histogram = libraw_internal_data.output_data.histogram;
    // Without a histogram the curve is left as it stands.
    if (histogram == nullptr)
        return;

    // The number of pixels allowed to lie above the white point: 6000 x 4000 pixels at a threshold
    // of 0.01 give 240000.
    int percentile = static_cast<int>(
        static_cast<float>(int(imgdata.sizes.width) * int(imgdata.sizes.height)) * imgdata.params.auto_bright_thr);
    if (libraw_internal_data.internal_output_params.fuji_width != 0)
        percentile /= 2;

    // Stays at full scale under the decoding profile. The search below runs only with automatic
    // brightening on and highlight mode 0 or 2.
    int white = 65536;
    if ((imgdata.params.highlight & ~2) == 0 && imgdata.params.no_auto_bright == 0) {
        int top = 0;
        for (int c = 0; c < imgdata.idata.colors; ++c) {
            int value = 8192;
            int total = 0;
            // Counts down from bin 8191 until more than the allowed number of pixels has been
            // passed, stopping at bin 32 at the latest. A bin spans 8 codes, so the highest bin
            // found over the channels, say 4096, puts white at 32768.
            while (--value > 32)
                if ((total += histogram[c][value]) > percentile)
                    break;
            top = std::max(top, value);
        }
        white = top * 8;
    }
    gamma_curve(imgdata.params.gamm[0], imgdata.params.gamm[1], 2, static_cast<int>(white / imgdata.params.bright));
}

internal::image_base<unsigned short> processor::decoded_image()
{
    apply_gamma_curve();
    const int stride = imgdata.sizes.width;
    // Only the copied width shrinks; at least one column and one row remain even when the sole one
    // is partial.
    const int width = std::max(stride - (partial_column ? 1 : 0), 1);
    const int height = std::max(imgdata.sizes.height - (partial_row ? 1 : 0), 1);
    internal::image_base<unsigned short> image(width, height);
    for (int y = 0; y < height; ++y) {
        unsigned short* out = image.row(y);
        // Rows lie a full stride apart in the decoder's image, including a column left out.
        // Stepping by the copied width would shift each row against the one before.
        const std::size_t first = std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = value(first + std::size_t(x), c);
    }
    return image;
}

void processor::copy_full_and_lightness(int step, internal::image_base<unsigned short>& full,
                                        mono::monochrome_base<float>& lightness, float* minimum, float* maximum)
{
    internal::image_base<unsigned short> image = decoded_image();
    // The grid has to be computed before the image is moved into full.
    lightness = internal::lightness_grid(image, step, minimum, maximum);
    full = std::move(image);
}

namespace internal {

// Samples single pixels rather than averaging blocks. The step must be at least 1, or the loops
// would not advance.
mono::monochrome_base<float> lightness_grid(const image_base<unsigned short>& image, int step, float* minimum,
                                            float* maximum)
{
    const int width = image.width;
    const int height = image.height;
    // Rounded up to match the loops: a width of 10 at step 4 visits columns 0, 4 and 8, and
    // ceil(2.5) gives the 3 cells they fill.
    const int grey_width = static_cast<int>(std::ceil(float(width) / float(step)));
    const int grey_height = static_cast<int>(std::ceil(float(height) / float(step)));
    mono::monochrome_base<float> grey(grey_width, grey_height);
    // The extremes start at the opposite ends of the L* scale, so the first pixel replaces them.
    float lowest = 100.0f;
    float highest = 0.0f;
    for (int y = 0, row = 0; y < height; y += step, ++row) {
        const unsigned short* in = image.row(y);
        float* out = grey.row(row);
        for (int x = 0, column = 0; x < width; x += step, ++column) {
            const float l_star = lumaret::lightness(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
            out[column] = l_star;
            lowest = std::min(lowest, l_star);
            highest = std::max(highest, l_star);
        }
    }
    if (minimum != nullptr)
        *minimum = lowest;
    if (maximum != nullptr)
        *maximum = highest;
    return grey;
}

std::string reading_error(const std::string& path, int code)
{
    // open reports a directory or a pipe as an unsupported file; without this check its message
    // would speak of a wrong RAW format.
    if (std::filesystem::exists(path) && !is_regular_file(path))
        return "Reading RAW file \"" + path + "\" failed: it is not a regular file";
    return "Reading RAW file \"" + path + "\" failed with the following error:\n\t" + error_description.at(code);
}

// The profile must be in place before unpack. Between this call and develop_for_conversion is the
// time to read clip_levels, whose result the latter takes as clip.
void unpack_for_conversion(processor& raw, const std::string& path, bool full_size, demosaic_method method)
{
    raw.apply_decoding_profile(full_size, method);
    if (const int code = raw.unpack(); code != 0)
        throw std::runtime_error("Unpacking RAW file \"" + path + "\" failed with the following error:\n\t" +
                                 error_description.at(code));
}

void develop_for_conversion(processor& raw, const std::string& path, const std::array<float, 3>& clip)
{
    if (const int code = raw.dcraw_process(); code != 0)
        throw std::runtime_error("Post-processing of RAW file \"" + path + "\" failed with the following error:\n\t" +
                                 error_description.at(code));
    // LibRaw can return success after filling in data it could not read, so a zero code alone does
    // not show that the image is whole.
    if (const std::string fault = decoding_fault(raw, path, clip); !fault.empty())
        throw std::runtime_error(fault);
}

namespace {

// Read errors are reported ahead of blankness, because damage can itself be what left the image
// blank.
std::string fault_of(const processor& raw, bool informative, const std::string& path)
{
    if (raw.data_errors > 0)
        return fmt::format("RAW file \"{}\" is damaged: LibRaw met {} read error{} in its image data", path,
                           raw.data_errors, raw.data_errors == 1 ? "" : "s");
    if (!informative)
        return fmt::format("RAW file \"{}\" decodes to a blank image", path);
    return {};
}

}  // namespace

// Stops at the first pixel with a usable sample, so a normal image costs little. An absent image
// counts as blank.
std::string decoding_fault(const processor& raw, const std::string& path, const std::array<float, 3>& clip)
{
    const std::size_t samples = std::size_t(raw.imgdata.sizes.iwidth) * raw.imgdata.sizes.iheight;
    const auto* pixels = raw.imgdata.image;
    bool informative = false;
    for (std::size_t k = 0; k < samples && pixels != nullptr && !informative; ++k)
        for (int c = 0; c < 3; ++c)
            informative = informative || (pixels[k][c] > 0 && float(pixels[k][c]) < clip[std::size_t(c)]);
    return fault_of(raw, informative, path);
}

std::string mosaic_fault(const processor& raw, const bayer_mosaic& mosaic, const std::string& path,
                         const std::array<float, 3>& clip)
{
    bool informative = false;
    for (int y = 0; y < mosaic.height && !informative; ++y)
        for (int x = 0; x < mosaic.width && !informative; ++x) {
            const unsigned short sample = mosaic.at(y, x);
            // The mosaic's colour is 0, 1 or 2, the second green being folded into 1, so it can
            // index the three clip levels.
            informative = sample > 0 && float(sample) < clip[std::size_t(mosaic.colour[y & 1][x & 1])];
        }
    return fault_of(raw, informative, path);
}

}  // namespace internal

}  // namespace lumaret
