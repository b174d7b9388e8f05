#include "core/raw/frame_decoder.hpp"

#include <memory>

#include "core/raw/processor.hpp"
#include "core/raw/raw_extensions.hpp"

namespace lumaret {

namespace {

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
    const auto raw = std::make_unique<processor>();
    return open_or_explain(*raw, path, failure, not_raw);
}

bool decode_frame(const std::string& path, bool full_size, camera_frame& frame, std::string& failure, bool* not_raw)
{
    const auto raw = std::make_unique<processor>();
    if (!open_or_explain(*raw, path, failure, not_raw))
        return false;
    internal::unpack_for_conversion(*raw, path, full_size);
    const std::array<float, 3> clip = raw->clip_levels();
    internal::develop_for_conversion(*raw, path, clip);

    camera_frame decoded;
    decoded.pixels = raw->decoded_image();
    decoded.clip_level = clip;
    decoded.flip = raw->imgdata.sizes.flip;
    decoded.full_size = full_size;
    decoded.make = raw->imgdata.idata.make;
    decoded.model = raw->imgdata.idata.model;
    decoded.captured = raw->imgdata.other.timestamp;
    frame = std::move(decoded);
    return true;
}

}  // namespace lumaret
