#include "core/raw/frame_decoder.hpp"

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "core/raw/processor.hpp"
#include "core/raw/raw_extensions.hpp"
#include "core/raw/reduced_frame.hpp"
#include "core/raw/scan_reader.hpp"

namespace lumaret {

namespace {

// Hands what the heap keeps of freed memory back to the system. Under a sanitizer its
// own allocator holds the heap: glibc's is never set up, has nothing to trim, and two
// threads trimming it at once would race to set it up.
void trim_heap()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#elif defined(__has_feature)
#if !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer)
    ::malloc_trim(0);
#endif
#else
    ::malloc_trim(0);
#endif
}

// A scan is read, unless Lumaret wrote it.
bool scan_or_explain(scan_kind kind, const std::string& path, std::string& failure, bool* not_raw, bool* positive)
{
    if (kind != scan_kind::positive)
        return true;
    failure = fmt::format("\"{}\" is a positive Lumaret wrote, not a negative", path);
    if (not_raw != nullptr)
        *not_raw = true;
    if (positive != nullptr)
        *positive = true;
    return false;
}

bool open_or_explain(processor& raw, const std::string& path, std::string& failure, bool* not_raw)
{
    if (const int code = raw.open(path); code != 0) {
        failure = internal::reading_error(path, code);
        if (not_raw != nullptr)
            *not_raw = !has_raw_extension(path);
        return false;
    }
    return true;
}

}  // namespace

bool opens_as_raw(const std::string& path, std::string& failure, bool* not_raw)
{
    if (const scan_kind kind = scan_kind_of(path); kind != scan_kind::none)
        return scan_or_explain(kind, path, failure, not_raw, nullptr);
    const auto raw = std::make_unique<processor>();
    return open_or_explain(*raw, path, failure, not_raw);
}

bool decode_frame(const std::string& path, const decode_options& options, camera_frame& frame,
                  std::string& failure, bool* not_raw, bool* positive)
{
    if (const scan_kind kind = scan_kind_of(path); kind != scan_kind::none) {
        if (!scan_or_explain(kind, path, failure, not_raw, positive))
            return false;
        read_scan(path, options.full_size, options.encoding, frame);
        return true;
    }
    auto raw = std::make_unique<processor>();
    if (!open_or_explain(*raw, path, failure, not_raw))
        return false;
    // A linear DNG holds three colours a pixel (no mosaic, as opened), which LibRaw
    // does not halve: half size is then a 2 x 2 mean, as for a scan.
    const bool three_colours = raw->imgdata.idata.filters == 0 && raw->imgdata.idata.colors == 3;
    internal::unpack_for_conversion(*raw, path, options.full_size, options.demosaic);
    const std::array<float, 3> clip = raw->clip_levels();
    // A plain Bayer mosaic is scaled and demosaiced here, on every core; LibRaw
    // develops the rest.
    std::optional<bayer_mosaic> mosaic;
    if (raw->scales_mosaic_itself()) {
        mosaic = raw->scaled_mosaic(options.threads);
        if (const std::string fault = internal::mosaic_fault(*raw, *mosaic, path, clip); !fault.empty())
            throw std::runtime_error(fault);
    } else {
        internal::develop_for_conversion(*raw, path, clip);
        if (raw->leaves_mosaic())
            mosaic = raw->mosaic();
    }

    camera_frame decoded;
    decoded.clip_level = clip;
    decoded.flip = raw->imgdata.sizes.flip;
    decoded.full_size = options.full_size;
    decoded.demosaic = mosaic ? demosaic_method::directional : demosaic_method::ahd;
    decoded.make = raw->imgdata.idata.make;
    decoded.model = raw->imgdata.idata.model;
    decoded.captured = raw->imgdata.other.timestamp;
    if (mosaic) {
        raw.reset();  // LibRaw's copies of the frame go before the demosaiced one comes
        if (frame.pixels.width == mosaic->width && frame.pixels.height == mosaic->height)
            decoded.pixels = std::move(frame.pixels);
        else
            decoded.pixels = internal::image_base<unsigned short>(mosaic->width, mosaic->height);
        internal::demosaic_directional(*mosaic, decoded.pixels, options.threads);
        mosaic.reset();
    } else {
        decoded.pixels = raw->decoded_image();
        raw.reset();
        if (three_colours && !options.full_size) {
            const int longest = std::max(decoded.pixels.width, decoded.pixels.height);
            decoded = reduced_frame(decoded, (longest + 1) / 2);
        }
    }
    // LibRaw's buffers lie in the heap, which keeps what was freed: hand it back
    // before the conversion asks for as much again.
    trim_heap();
    frame = std::move(decoded);
    return true;
}

}  // namespace lumaret
