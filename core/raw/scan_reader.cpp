/*
 * Recognises TIFF scans and reads them into linear 16-bit RGB, at full size or averaged down to
 * half. read_scan first checks the layout and declared size, then turns the file's tone curves
 * into lookup tables, and only then allocates the image and reads it row by row. row_reader hides
 * whether the file stores strips or tiles, and each_linear_row turns its samples into RGB for a
 * callback. Problems found on the way end in refuse, which throws with the file's path, and
 * libtiff's own last error is added where reading fails.
 */
#include "core/raw/scan_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <lcms2.h>
#include <tiffio.h>

#include "core/image/srgb.hpp"
#include "core/raw/raw_extensions.hpp"

namespace lumaret {

namespace {

// Sides within this limit also fit an int, to which read_scan converts them.
constexpr std::uint32_t LARGEST_SIDE = 1u << 20;
// A compressed strip holds at most this many times its size in samples (deflate's
// limit is about 1032): a file declaring more is damaged, not merely compressed.
constexpr double LARGEST_COMPRESSION = 1100.0;

// libtiff's complaints about one file, kept for the message rather than printed.
struct tiff_messages {
    // Each new error replaces the one before, so this is the latest.
    std::string error;
};

// Called by libtiff with the tiff_messages given at opening. Longer text is cut to the buffer, and
// returning 1 tells libtiff that the error is dealt with, so its global handler stays silent.
int keep_error(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    static_cast<tiff_messages*>(user)->error = text;
    return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct tiff_closer {
    // unique_ptr does not call this for a null pointer, so a failed open closes nothing.
    void operator()(TIFF* file) const { TIFFClose(file); }
};
using tiff_file = std::unique_ptr<TIFF, tiff_closer>;

// The handlers belong to this one file rather than to the whole process. libtiff keeps the address
// of messages, which therefore has to outlive the returned file. The result is null when the file
// cannot be opened.
tiff_file open_quietly(const std::string& path, tiff_messages& messages, tmsize_t largest_allocation)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keep_error, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignore_warning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, largest_allocation);
    tiff_file file(TIFFOpenExt(path.c_str(), "r", options));
    // The options are needed only during the open call; the file keeps its own settings.
    TIFFOpenOptionsFree(options);
    return file;
}

std::uint64_t memory_bytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    // Falls back to 8 GiB when the system does not tell.
    return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : std::uint64_t(1) << 33;
}

// Being noreturn, it can end a switch case without a break.
[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw std::runtime_error(fmt::format("\"{}\" {}", path, why));
}

// The text belongs to libtiff and goes with the file, so a copy is returned; a missing tag gives
// an empty string.
std::string text_tag(TIFF* file, ttag_t tag)
{
    char* text = nullptr;
    return TIFFGetField(file, tag, &text) == 1 && text != nullptr ? std::string(text) : std::string();
}

// Returns 0 for an unknown time: text that does not hold all six numbers, or a time that mktime
// cannot represent or that is not after the epoch.
std::time_t capture_time(const std::string& text)
{
    std::tm when{};
    if (std::sscanf(text.c_str(), "%d:%d:%d %d:%d:%d", &when.tm_year, &when.tm_mon, &when.tm_mday, &when.tm_hour,
                    &when.tm_min, &when.tm_sec) != 6)
        return 0;
    // struct tm counts years from 1900 and months from 0, so year 2000 becomes 100 and month 3
    // becomes 2.
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    // Lets mktime work out daylight saving time, as the tag states only local time.
    when.tm_isdst = -1;
    const std::time_t time = std::mktime(&when);
    return time > 0 ? time : 0;
}

// How the file lays out its samples.
struct scan_layout {
    // These stay 0 if the file lacks the tags, and layout_of then refuses it.
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, format = SAMPLEFORMAT_UINT, samples = 0, planar = PLANARCONFIG_CONTIG;
    std::uint16_t photometric = 0, compression = COMPRESSION_NONE;
    bool grey = false;
    bool tiled = false;
    std::uint32_t tile_width = 0, tile_height = 0;
};

// Refuses what is no scan of film, or what the file cannot hold.
scan_layout layout_of(TIFF* file, const std::string& path)
{
    scan_layout layout;
    TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(file, TIFFTAG_IMAGELENGTH, &layout.height);
    // The defaulted getter supplies the TIFF standard's value for an absent tag, such as one
    // sample per pixel, so a sparse header still describes a layout.
    TIFFGetFieldDefaulted(file, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(file, TIFFTAG_SAMPLEFORMAT, &layout.format);
    TIFFGetFieldDefaulted(file, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(file, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(file, TIFFTAG_COMPRESSION, &layout.compression);
    if (TIFFGetField(file, TIFFTAG_PHOTOMETRIC, &layout.photometric) != 1)
        refuse(path, "does not say how its samples make colours (no PhotometricInterpretation)");
    switch (layout.photometric) {
    case PHOTOMETRIC_RGB:
        break;
    case PHOTOMETRIC_MINISBLACK:
        layout.grey = true;
        break;
    case PHOTOMETRIC_YCBCR:
        // Outside JPEG compression nothing would convert the samples, and they would be taken for
        // RGB.
        if (layout.compression != COMPRESSION_JPEG)
            refuse(path, "holds YCbCr samples: save the scan as RGB");
        // libtiff's JPEG codec hands the samples back as RGB.
        TIFFSetField(file, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        break;
    case PHOTOMETRIC_PALETTE:
        refuse(path, "is a palette image, not a scan of a negative: scan in 16-bit RGB or grey");
    case PHOTOMETRIC_SEPARATED:
        refuse(path, "holds CMYK samples, for printing, not a scan of a negative: scan in 16-bit RGB or grey");
    case PHOTOMETRIC_MINISWHITE:
        refuse(path, "is a white-is-zero image, not a scan of a negative: scan in 16-bit RGB or grey");
    default:
        refuse(path, fmt::format("holds samples of a colour space Lumaret does not read (PhotometricInterpretation "
                                 "{}): scan in 16-bit RGB or grey",
                                 layout.photometric));
    }
    // Asked before the general test of sample formats, so that a line-art scan gets the more
    // helpful message.
    if (layout.bits == 1)
        refuse(path, "holds 1-bit samples (black or white), not a scan of a negative: scan in 16-bit RGB or grey");
    // These three formats are the ones each_linear_row can decode; admitting another needs a
    // branch there as well.
    const bool integer = layout.format == SAMPLEFORMAT_UINT && (layout.bits == 8 || layout.bits == 16);
    const bool floating = layout.format == SAMPLEFORMAT_IEEEFP && layout.bits == 32;
    if (!integer && !floating) {
        const char* kind = layout.format == SAMPLEFORMAT_IEEEFP ? "floating-point"
                           : layout.format == SAMPLEFORMAT_INT  ? "signed integer"
                           : layout.format == SAMPLEFORMAT_UINT ? "unsigned integer"
                                                                : "complex";
        refuse(path, fmt::format("holds {}-bit {} samples; Lumaret reads 8- and 16-bit unsigned integer and 32-bit "
                                 "floating-point scans",
                                 layout.bits, kind));
    }
    // More samples than needed are accepted, alpha for example; each_linear_row steps over them.
    const std::uint16_t needed = layout.grey ? 1 : 3;
    if (layout.samples < needed)
        refuse(path, fmt::format("holds {} sample{} per pixel where {} needs {}", layout.samples,
                                 layout.samples == 1 ? "" : "s", layout.grey ? "grey" : "RGB", needed));
    if (layout.width == 0 || layout.height == 0 || layout.width > LARGEST_SIDE || layout.height > LARGEST_SIDE)
        refuse(path, fmt::format("declares {} x {} pixels: it is damaged", layout.width, layout.height));
    layout.tiled = TIFFIsTiled(file) != 0;
    // The tile sizes are used as divisor and loop step in row_reader, so zero must not get
    // through.
    if (layout.tiled) {
        TIFFGetField(file, TIFFTAG_TILEWIDTH, &layout.tile_width);
        TIFFGetField(file, TIFFTAG_TILELENGTH, &layout.tile_height);
        if (layout.tile_width == 0 || layout.tile_height == 0)
            refuse(path, "is tiled but declares no tile size: it is damaged");
    }
    return layout;
}

// Before anything of the image's size is allocated: the memory it takes, and what
// its declared size asks of the file's bytes.
void check_size(const scan_layout& layout, const std::string& path, bool full_size)
{
    // Computed in double, so that a declared size cannot overflow the product.
    const double pixels = double(layout.width) * double(layout.height);
    // Three channels of two bytes make 6 bytes a pixel, and half size keeps a quarter of the
    // pixels: 10000 x 8000 pixels take 480 MB in full and 120 MB at half size.
    const double decoded = pixels * 6.0 / (full_size ? 1.0 : 4.0);
    const double memory = double(memory_bytes());
    if (decoded > memory / 2.0)
        refuse(path, fmt::format("declares {} x {} pixels, {:.1f} GiB decoded, more than half this machine's "
                                 "memory: is it damaged?",
                                 layout.width, layout.height, decoded / double(1u << 30)));
    // What the samples take uncompressed: the same 80 million pixels with three 16-bit samples
    // need 480 MB, so an uncompressed file must be at least that long, while a compressed one may
    // be up to 1100 times smaller.
    const double samples = pixels * layout.samples * layout.bits / 8.0;
    std::error_code error;
    const double bytes = double(std::filesystem::file_size(path, error));
    const double holds = layout.compression == COMPRESSION_NONE ? bytes : bytes * LARGEST_COMPRESSION;
    // If the file's size cannot be found out, this test is skipped.
    if (!error && samples > holds)
        refuse(path, fmt::format("declares {} x {} pixels, more than its {} bytes can hold: it is damaged or cut "
                                 "short",
                                 layout.width, layout.height, std::uint64_t(bytes)));
}

// Code -> linear value 0..65535 for 8- and 16-bit samples, per channel.
using code_tables = std::array<std::vector<unsigned short>, 3>;

// The tone curves the samples were encoded with, from the ICC profile or the choice
// given; none for linear samples.
std::vector<cmsToneCurve*> tone_curves(TIFF* file, const std::string& path, input_encoding encoding,
                                       const scan_layout& layout)
{
    // Puts one curve in all three places, so the caller, who owns the returned curves, must free
    // each distinct pointer once.
    const auto same = [](cmsToneCurve* curve) { return std::vector<cmsToneCurve*>{curve, curve, curve}; };
    switch (encoding) {
    case input_encoding::linear:
        return {};
    case input_encoding::srgb: {
        return same(cmsBuildParametricToneCurve(nullptr, 4, SRGB_PARAMETERS));
    }
    case input_encoding::gamma22:
        return same(cmsBuildGamma(nullptr, 2.2));
    case input_encoding::automatic:
        break;
    }
    std::uint32_t size = 0;
    void* bytes = nullptr;
    if (TIFFGetField(file, TIFFTAG_ICCPROFILE, &size, &bytes) != 1 || size == 0) {
        // Without a profile the bit depth decides: 8-bit samples are taken as sRGB, while 16-bit
        // and floating-point ones are taken as linear.
        if (layout.bits == 8) {
            return same(cmsBuildParametricToneCurve(nullptr, 4, SRGB_PARAMETERS));
        }
        return {};
    }
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes, size);
    if (profile == nullptr)
        refuse(path, "has an ICC profile that cannot be read: give --input-encoding");
    std::vector<cmsToneCurve*> curves;
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        // A grey profile has a single curve, which is read three times so that the result still
        // has one per channel.
        const cmsTagSignature tag = cmsGetColorSpace(profile) == cmsSigGrayData ? cmsSigGrayTRCTag : tags[c];
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
        // A profile may describe its colours by lookup tables alone and then has no such curves;
        // the short list is refused below.
        if (curve == nullptr)
            break;
        // The curve belongs to the profile and ends with it, so it is copied before the profile is
        // closed.
        curves.push_back(cmsDupToneCurve(curve));
    }
    cmsCloseProfile(profile);
    // refuse throws, so the copies made so far have to be freed first.
    if (curves.size() != 3) {
        for (cmsToneCurve* curve : curves)
            cmsFreeToneCurve(curve);
        refuse(path, "has an ICC profile without tone curves Lumaret can undo: give --input-encoding");
    }
    // Linear curves are reported as none. That lets a floating-point scan with a linear profile
    // past the check in read_scan, which turns away any curve.
    if (std::all_of(curves.begin(), curves.end(), [](cmsToneCurve* curve) { return cmsIsToneCurveLinear(curve); })) {
        for (cmsToneCurve* curve : curves)
            cmsFreeToneCurve(curve);
        return {};
    }
    return curves;
}

// Computes each possible code once, so that a pixel later costs one lookup: 256 entries per
// channel for 8 bits, 65536 for 16.
code_tables tables_for(const std::vector<cmsToneCurve*>& curves, int bits)
{
    const std::size_t codes = std::size_t(1) << bits;
    code_tables tables;
    for (std::size_t c = 0; c < 3; ++c) {
        tables[c].resize(codes);
        for (std::size_t code = 0; code < codes; ++code) {
            const float encoded = float(code) / float(codes - 1);
            const float linear = curves.empty() ? encoded : cmsEvalToneCurveFloat(curves[c], encoded);
            // Without curves, 8-bit code 128 becomes 128 / 255 * 65535 = 32896. The clamp is
            // needed because a curve may leave 0..1, and the value would then not fit 16 bits.
            tables[c][code] = static_cast<unsigned short>(std::lround(std::clamp(linear, 0.0f, 1.0f) * 65535.0f));
        }
    }
    return tables;
}

// One row of the image at a time, each plane's samples as the file interleaves
// them, read from strips or from a band of tiles.
class row_reader {
public:
    // Keeps references to the layout, path and messages, which must outlive the reader. With
    // separate planes each plane holds one sample per pixel; otherwise a single plane holds them
    // all. A row 4000 pixels wide with three interleaved 16-bit samples takes 24000 bytes.
    row_reader(TIFF* file, const scan_layout& layout, const std::string& path, tiff_messages& messages)
        : file(file), layout(layout), path(path), messages(messages),
          planes(layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1),
          pixel_samples(layout.planar == PLANARCONFIG_SEPARATE ? 1 : layout.samples),
          row_bytes(std::size_t(layout.width) * pixel_samples * (layout.bits / 8)),
          band_rows(layout.tiled ? layout.tile_height : 1)
    {
        // One tile is decoded here and then copied into the band, which holds full rows of every
        // plane.
        if (layout.tiled)
            tile.resize(std::size_t(TIFFTileSize(file)));
        band.resize(std::size_t(planes) * band_rows * row_bytes);
    }

    // Samples a pixel has in one plane.
    std::uint16_t per_pixel() const { return pixel_samples; }

    // The samples of row y of a plane.
    const unsigned char* row(std::uint32_t y, std::uint16_t plane)
    {
        // The first row of the band containing y: with tiles 256 high, row 700 lies in the band
        // from 512, at offset 188. With strips a band is a single row.
        const std::uint32_t first = y / band_rows * band_rows;
        if (first != loaded) {
            // All planes are loaded together, because one marker records the band for all of them.
            // Reading rows in rising order thus decodes each band once.
            for (std::uint16_t p = 0; p < planes; ++p)
                load(first, p);
            loaded = first;
        }
        // The pointer is good only until a row of another band is asked for, which overwrites the
        // buffer.
        return band.data() + (std::size_t(plane) * band_rows + (y - first)) * row_bytes;
    }

private:
    // Fills one plane's part of the band, or throws through fail when libtiff reports an error.
    void load(std::uint32_t first, std::uint16_t plane)
    {
        unsigned char* out = band.data() + std::size_t(plane) * band_rows * row_bytes;
        if (!layout.tiled) {
            if (TIFFReadScanline(file, out, first, plane) < 0)
                fail(first);
            return;
        }
        const std::size_t sample_bytes = layout.bits / 8;
        const std::size_t tile_row = std::size_t(layout.tile_width) * pixel_samples * sample_bytes;
        for (std::uint32_t x = 0; x < layout.width; x += layout.tile_width) {
            if (TIFFReadTile(file, tile.data(), x, first, 0, plane) < 0)
                fail(first);
            // Tiles at the right edge reach past the image, and only the part inside is copied: at
            // width 1000 with tiles 256 wide, the tile at 768 supplies 232 pixels.
            const std::size_t across = std::size_t(std::min(layout.tile_width, layout.width - x)) * pixel_samples *
                                       sample_bytes;
            // The bottom tiles are padded in the same way, so rows below the image are left out.
            for (std::uint32_t r = 0; r < band_rows && first + r < layout.height; ++r)
                std::memcpy(out + r * row_bytes + std::size_t(x) * pixel_samples * sample_bytes,
                            tile.data() + r * tile_row, across);
        }
    }

    [[noreturn]] void fail(std::uint32_t y)
    {
        // Rows are counted from 1 in the message; for a tiled file it names the first row of the
        // band.
        refuse(path, fmt::format("is damaged or cut short: row {} of {} cannot be read{}", y + 1, layout.height,
                                 messages.error.empty() ? "" : " (" + messages.error + ")"));
    }

    TIFF* file;
    const scan_layout& layout;
    const std::string& path;
    tiff_messages& messages;
    // Members are initialised in the order declared here, and row_bytes uses pixel_samples, so
    // their order matters.
    std::uint16_t planes;
    std::uint16_t pixel_samples;
    std::size_t row_bytes;
    std::uint32_t band_rows;
    // No band can start at this row, as sides are limited to LARGEST_SIDE, so the first request
    // loads.
    std::uint32_t loaded = UINT32_MAX;
    std::vector<unsigned char> band;
    std::vector<unsigned char> tile;
};

// Reads each row's pixels as linear RGB 0..65535 and hands them to `take(y, row)`;
// a grey scan's one sample serves all three channels.
template <typename Take>
void each_linear_row(row_reader& reader, const scan_layout& layout, const code_tables& tables, Take take)
{
    const auto linear = [&](const unsigned char* samples, std::size_t at, std::size_t channel) -> unsigned short {
        if (layout.bits == 8)
            return tables[channel][samples[at]];
        if (layout.bits == 16) {
            std::uint16_t code;
            // Copied out bytewise because the buffer is one of bytes; libtiff has already put the
            // sample into the machine's byte order.
            std::memcpy(&code, samples + 2 * at, 2);
            return tables[channel][code];
        }
        float level;
        std::memcpy(&level, samples + 4 * at, 4);
        // Floating-point levels count 1.0 as white. NaN and infinity become 0, since rounding them
        // to an integer has no defined result.
        return std::isfinite(level) ? static_cast<unsigned short>(std::lround(std::clamp(level, 0.0f, 1.0f) * 65535.0f))
                                    : 0;
    };
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE;
    // Three passes only for separate colour planes. In a grey file with separate planes, plane 0
    // alone is used and any others are ignored.
    const std::uint16_t planes = separate && !layout.grey ? 3 : 1;
    const std::size_t per_pixel = reader.per_pixel();
    std::vector<unsigned short> row(std::size_t(layout.width) * 3);
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        for (std::uint16_t plane = 0; plane < planes; ++plane) {
            const unsigned char* samples = reader.row(y, plane);
            for (std::size_t x = 0; x < layout.width; ++x)
                for (std::size_t c = 0; c < 3; ++c) {
                    // A separate plane fills only its own channel; the three passes together
                    // complete the row.
                    if (planes == 3 && c != plane)
                        continue;
                    // Interleaved colour takes sample c of the pixel: with four samples a pixel,
                    // the green of pixel 10 is sample 41. A grey or separate plane has its value
                    // at 0.
                    const std::size_t sample = separate || layout.grey ? 0 : c;
                    row[3 * x + c] = linear(samples, x * per_pixel + sample, c);
                }
        }
        // The same buffer is used for the next row, so take must copy what it wants to keep.
        take(y, row.data());
    }
}

}  // namespace

// Tells a scan from a picture this program wrote and from anything else, going from the cheapest
// test to the dearest: name, first four bytes, then the tags.
scan_kind scan_kind_of(const std::string& path)
{
    // Many cameras' RAW files are TIFFs too: a scan is named as one. A pipe or a
    // device is none, and must not be waited on.
    std::error_code error;
    if (!has_scan_extension(path) || !std::filesystem::is_regular_file(path, error))
        return scan_kind::none;
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    if (!file.read(magic, 4))
        return scan_kind::none;
    // The first two letters give the byte order in which the number after them is stored; 42 marks
    // a classic TIFF and 43 a BigTIFF.
    const bool tiff = (std::memcmp(magic, "II", 2) == 0 && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0) ||
                      (std::memcmp(magic, "MM", 2) == 0 && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43));
    if (!tiff)
        return scan_kind::none;
    tiff_messages messages;
    // Only tags are read here, so a single allocation is held to 64 MiB.
    const tiff_file opened = open_quietly(path, messages, 64 << 20);
    // A TIFF that libtiff cannot open is still no DNG: the scan reader says what is wrong.
    if (!opened)
        return scan_kind::scan;
    // A DNG is a TIFF as well and may bear its extension, but it is a RAW file and not a scan.
    void* version = nullptr;
    if (TIFFGetField(opened.get(), TIFFTAG_DNGVERSION, &version) == 1)
        return scan_kind::none;
    // Both marks are required, so another program's file that merely mentions the name in one tag
    // still counts as a scan.
    const bool ours = text_tag(opened.get(), TIFFTAG_SOFTWARE).rfind("lumaret ", 0) == 0 &&
                      text_tag(opened.get(), TIFFTAG_IMAGEDESCRIPTION).find("\"program\":\"lumaret") !=
                          std::string::npos;
    return ours ? scan_kind::positive : scan_kind::scan;
}

// Checks come before allocation, and frame receives its new contents only in the last step.
void read_scan(const std::string& path, bool full_size, input_encoding encoding, camera_frame& frame)
{
    tiff_messages messages;
    // No single allocation inside libtiff may exceed a quarter of the memory, which bounds what a
    // damaged header can ask for.
    const tiff_file file = open_quietly(path, messages, tmsize_t(memory_bytes() / 4));
    if (!file)
        refuse(path, fmt::format("cannot be read as a TIFF image: it is damaged or cut short{}",
                                 messages.error.empty() ? "" : " (" + messages.error + ")"));
    const scan_layout layout = layout_of(file.get(), path);
    check_size(layout, path, full_size);
    const std::vector<cmsToneCurve*> curves = tone_curves(file.get(), path, encoding, layout);
    // To be called once on each way out from here, the refusal below included, since plain
    // pointers do not free themselves.
    const auto free_curves = [&] {
        // One curve may serve all three channels.
        for (std::size_t c = 0; c < curves.size(); ++c)
            if (std::find(curves.begin(), curves.begin() + long(c), curves[c]) == curves.begin() + long(c))
                cmsFreeToneCurve(curves[c]);
    };
    if (layout.bits == 32 && !curves.empty()) {
        free_curves();
        refuse(path, "holds floating-point samples with a tone curve: Lumaret reads floating-point scans in linear "
                     "light only");
    }
    // Floating-point samples are converted directly, so they get empty tables.
    const code_tables tables = layout.bits == 32 ? code_tables{} : tables_for(curves, layout.bits);
    free_curves();

    camera_frame decoded;
    decoded.full_size = full_size;
    decoded.make = text_tag(file.get(), TIFFTAG_MAKE);
    decoded.model = text_tag(file.get(), TIFFTAG_MODEL);
    decoded.captured = capture_time(text_tag(file.get(), TIFFTAG_DATETIME));
    // An odd last column or row is dropped at half size, 4001 becoming 2000, but a side of one
    // pixel remains one.
    const int width = int(full_size ? layout.width : std::max<std::uint32_t>(layout.width / 2, 1));
    const int height = int(full_size ? layout.height : std::max<std::uint32_t>(layout.height / 2, 1));
    // Reuses the caller's buffer if it has the right size, which spares an allocation for a run of
    // equal scans. From here on, a failing read leaves frame without its former pixels.
    decoded.pixels = frame.pixels.width == width && frame.pixels.height == height
                         ? std::move(frame.pixels)
                         : internal::image_base<unsigned short>(width, height);
    row_reader reader(file.get(), layout, path, messages);
    if (full_size) {
        each_linear_row(reader, layout, tables, [&](std::uint32_t y, const unsigned short* row) {
            std::copy(row, row + 3 * std::size_t(width), decoded.pixels.row(int(y)));
        });
    } else {
        // Half size: the mean of each 2 x 2 block (a side of one pixel stays one).
        const int across = layout.width == 1 ? 1 : 2;
        const int down = layout.height == 1 ? 1 : 2;
        std::vector<std::uint32_t> sums(3 * std::size_t(width));
        each_linear_row(reader, layout, tables, [&](std::uint32_t y, const unsigned short* row) {
            const int out = int(y) / down;
            // The unpaired last row of an odd height: of 5 rows, row 4 would belong to output row
            // 2, which does not exist.
            if (out >= height)
                return;
            for (int x = 0; x < width; ++x)
                for (int dx = 0; dx < across; ++dx)
                    for (int c = 0; c < 3; ++c)
                        sums[3 * std::size_t(x) + std::size_t(c)] += row[3 * std::size_t(across * x + dx) + std::size_t(c)];
            // The first row of a pair only adds to the sums; the second completes the block and
            // writes it.
            if (int(y) % down != down - 1)
                return;
            unsigned short* target = decoded.pixels.row(out);
            for (std::size_t i = 0; i < sums.size(); ++i)
                target[i] = static_cast<unsigned short>((sums[i] + std::uint32_t(across * down / 2)) /
                                                        std::uint32_t(across * down));
            // The sums must start from zero for the next pair of rows.
            std::fill(sums.begin(), sums.end(), 0u);
        });
    }
    if (const tdir_t pages = TIFFNumberOfDirectories(file.get()); pages > 1)
        decoded.note = fmt::format("\"{}\" holds {} images: the first is converted", path, pages);
    frame = std::move(decoded);
}

}  // namespace lumaret
