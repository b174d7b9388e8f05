/*
 * Decodes one file at half size for calibration and derives a small grey lightness image from it.
 * A scan goes through the scan reader and anything else through the LibRaw processor; both paths
 * then pick a step, sample the lightness and stretch it to 0..255.
 */
#include <cmath>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "core/image/image_conversion.hpp"
#include "core/image/image_operations.hpp"
#include "core/raw/processor.hpp"
#include "core/raw/raw_errors.hpp"
#include "core/raw/scan_reader.hpp"
#include "core/settings/file_checks.hpp"

namespace lumaret {

namespace {

// The lightness image stretched to 0..255, as the target and base detection read it.
mono::monochrome_base<unsigned char> stretched(mono::monochrome_base<float>& lightness, float minimum, float maximum)
{
    // Works in place, so the lightness passed in no longer holds L* afterwards.
    normalise(lightness, minimum, maximum, 255.0f, false);
    mono::monochrome_base<unsigned char> reduced(lightness.width, lightness.height);
    convert(lightness, reduced, 0);
    return reduced;
}

int step_for(int width, int height, int target_width, const char* kind)
{
    // Rounds to the nearest whole step: a width of 3000 for a target of 1000 gives 3, and 1400
    // gives 1, which leaves the image wider than the target. Below half the target the step rounds
    // to 0 and the image is refused.
    const int step = static_cast<int>(std::round(float(width) / float(target_width)));
    if (step <= 0)
        throw libraw_error(fmt::format("The resolution of the {} image is too small ({}, {}). Minimum required width "
                                       "is {}",
                                       kind, width, height, target_width));
    return step;
}

// A scan, read at half size like a RAW file, as calibration reads it.
void load_scan(const std::string& path, int target_width, internal::image_base<unsigned short>& full,
               mono::monochrome_base<unsigned char>& grey, std::array<float, 3>* clip_level)
{
    camera_frame frame;
    read_scan(path, false, input_encoding::automatic, frame);
    const int step = step_for(frame.pixels.width, frame.pixels.height, target_width, "scanned");
    float minimum = 0.0f, maximum = 0.0f;
    // Sampled while the frame still owns its pixels; they are moved to the caller afterwards.
    mono::monochrome_base<float> lightness = internal::lightness_grid(frame.pixels, step, &minimum, &maximum);
    grey = stretched(lightness, minimum, maximum);
    full = std::move(frame.pixels);
    if (clip_level != nullptr)
        *clip_level = frame.clip_level;
}

}  // namespace

void load(const std::string& path, int target_width, internal::image_base<unsigned short>& full,
          mono::monochrome_base<unsigned char>& grey, std::array<float, 3>* clip_level)
{
    if (is_scan(path)) {
        load_scan(path, target_width, full, grey, clip_level);
        return;
    }
    // A LibRaw object is large, so it lives on the heap rather than the stack.
    const auto raw = std::make_unique<processor>();
    if (const int code = raw->open(path); code != 0)
        throw libraw_error(is_regular_file(path)
                               ? fmt::format("Reading RAW file \"{}\" failed with the following error:\n\t{}.\n", path,
                                             error_description.at(code))
                               : internal::reading_error(path, code));
    // Known once the file is open, so an unsupported sensor is turned away before the costly
    // unpacking.
    if (std::strcmp(raw->imgdata.idata.cdesc, "RGBG") != 0)
        throw libraw_error(fmt::format("RAW file \"{}\" is in \"{}\" format but only \"RGBG\" is supported.\n", path,
                                       raw->imgdata.idata.cdesc));

    raw->apply_decoding_profile();
    if (const int code = raw->unpack(); code != 0)
        throw libraw_error(fmt::format("Unpacking RAW file \"{}\" failed with the following error:\n\t{}", path,
                                       error_description.at(code)));
    // Must stand between unpack and dcraw_process, which changes the levels it is computed from.
    const std::array<float, 3> clip = raw->clip_levels();
    if (const int code = raw->dcraw_process(); code != 0)
        throw libraw_error(fmt::format("Post-processing RAW file \"{}\" failed with the following error:\n\t{}", path,
                                       error_description.at(code)));
    if (const std::string fault = internal::decoding_fault(*raw, path, clip); !fault.empty())
        throw libraw_error(fault);
    if (clip_level != nullptr)
        *clip_level = clip;

    // After processing these sizes describe the half-size image, the one the step is applied to.
    const int step = step_for(raw->imgdata.sizes.width, raw->imgdata.sizes.height, target_width, "RAW");
    mono::monochrome_base<float> lightness;
    float minimum = 0.0f;
    float maximum = 0.0f;
    raw->copy_full_and_lightness(step, full, lightness, &minimum, &maximum);
    grey = stretched(lightness, minimum, maximum);
}

}  // namespace lumaret
