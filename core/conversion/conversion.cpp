#include "core/conversion/conversion.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include <fmt/format.h>

#include "core/conversion/icc_profiles.hpp"
#include "core/conversion/neutral_balance.hpp"
#include "core/conversion/recipe.hpp"
#include "core/conversion/scene_output.hpp"
#include "core/conversion/tiff_writer.hpp"
#include "core/image/image_operations.hpp"
#include "core/raw/raw_extensions.hpp"

namespace lumaret {

namespace {

void set_progress(progress* counter, float complete, float total)
{
    if (counter == nullptr)
        return;
    const std::lock_guard lock(counter->progress_mutex);
    counter->complete = complete;
    counter->total = total;
}

void advance(progress* counter)
{
    if (counter == nullptr)
        return;
    const std::lock_guard lock(counter->progress_mutex);
    counter->complete += 1.0f;
}

int round_half_away(float value)
{
    return static_cast<int>(std::round(value));
}

// What the file records besides the pixels; the capture time only when the camera recorded one.
void describe_output(const processor& raw, const program_arguments& arguments, const configuration& settings,
                     const frame_orientation& orientation, image_data& output)
{
    constexpr int COMPRESSION_SCHEMES[] = {1, 8, 5};  // none, deflate (Adobe), LZW
    const bool linear = settings.model == color_model::scene && settings.linear_output;
    output.make = raw.imgdata.idata.make;
    output.model = raw.imgdata.idata.model;
    const std::time_t captured = raw.imgdata.other.timestamp;
    output.capture_time = captured > 0 ? internal::date_time(captured) : std::string();
    output.icc_profile = linear ? linear_srgb_profile() : srgb_profile();
    output.compression = COMPRESSION_SCHEMES[int(settings.compression)];
    output.description = conversion_recipe(settings, arguments, orientation);
}

// The neutral-balance gains of this conversion: from the regions of this and other
// frames the user marked, or else, when asked, from the frame's own estimate.
density_triple balance(const processor& raw, const program_arguments& arguments, const configuration& settings,
                       const frame_orientation& orientation, const tone_lut& lut, const float* transform, bool root,
                       const film_curve& curve)
{
    std::vector<density_triple> samples = arguments.neutral_densities;
    for (const crop_region& neutral : arguments.neutral_regions)
        samples.push_back(region_camera_density(
            raw, lut,
            internal::region_from_crop(sensor_region(neutral, orientation), raw.imgdata.sizes.width,
                                       raw.imgdata.sizes.height)));
    if (samples.empty() && settings.auto_neutral) {
        const density_triple estimate = estimated_neutral_density(raw, lut, arguments.region, transform, root, curve);
        if (estimate[1] > 0.0f)
            samples.push_back(estimate);
    }
    return neutral_gains(samples, transform, root, curve);
}

}  // namespace

frame_orientation orientation_for(int rotation, bool mirror, int flip)
{
    return {rotation == CAMERA_ROTATION ? degrees_of_flip(flip) : rotation, mirror};
}

std::string describe_color_choices(const configuration& settings, const program_arguments& arguments)
{
    std::string text;
    const density_triple& gains = arguments.neutral_gains;
    if (gains != density_triple{1.0f, 1.0f, 1.0f})
        text = fmt::format("neutral balance gains red {:.3f}, green 1, blue {:.3f}", gains[0], gains[2]);
    if (settings.model == color_model::scene && !settings.exposure)
        text += fmt::format("{}exposure {:+.2f} EV", text.empty() ? "" : "; ", arguments.exposure);
    return text;
}

namespace internal {

image_region region_from_crop(const crop_region& crop, int width, int height)
{
    const auto clamped = [](int value, int limit) { return std::clamp(value, 0, limit); };
    image_region region;
    region.left = clamped(round_half_away(crop.x0 * float(width)), width);
    region.top = clamped(round_half_away(crop.y0 * float(height)), height);
    region.right = clamped(round_half_away(crop.x1 * float(width)), width);
    region.bottom = clamped(round_half_away(crop.y1 * float(height)), height);
    // Widening it to the whole frame, as a zero edge would mean, is never what was asked.
    if (region.right <= region.left || region.bottom <= region.top)
        throw std::runtime_error(fmt::format("The region {},{},{},{} covers no whole pixel of the {} x {} image",
                                             crop.x0, crop.y0, crop.x1, crop.y1, width, height));
    return region;
}

}  // namespace internal

internal::image_base<float> processor::process(const tone_lut& lut, const float* transform, const float* cct,
                                               bool root, const film_curve& curve, float dmin, float dmax,
                                               const image_region& region, float* minimum, float* maximum,
                                               int threads, const chain_options& options)
{
    apply_gamma_curve();
    return root ? internal::convert_image_data_root(imgdata, lut, transform, cct, curve, dmin, dmax, region, minimum,
                                                    maximum, threads, options)
                : internal::convert_image_data_linear(imgdata, lut, transform, cct, curve, dmin, dmax, region,
                                                      minimum, maximum, threads, options);
}

bool process_image(std::unique_ptr<processor>& raw, program_arguments& arguments, const configuration& settings,
                   const tone_lut& lut, const float* transform, const float* cct, bool root, const film_curve& curve,
                   bool report_open_error, internal::image_base<float>& image, image_data* camera,
                   progress* progress)
{
    raw = std::make_unique<processor>();
    set_progress(progress, 0.0f, 9.0f);
    if (const int code = raw->open(arguments.input_path); code != 0) {
        const std::string message = internal::reading_error(arguments.input_path, code);
        if (!report_open_error)
            throw std::runtime_error(message);
        arguments.error = message;
        arguments.not_raw = !has_raw_extension(arguments.input_path);
        return false;
    }
    if (arguments.crop.excluded) {
        set_progress(progress, 9.0f, 9.0f);
        return true;
    }
    advance(progress);
    internal::unpack_for_conversion(*raw, arguments.input_path, settings.full_size);
    advance(progress);
    internal::develop_for_conversion(*raw, arguments.input_path);
    advance(progress);
    postprocess_image(raw, arguments, settings, lut, transform, cct, root, curve, image, camera, progress, false);
    return true;
}

void postprocess_image(std::unique_ptr<processor>& raw, program_arguments& arguments, const configuration& settings,
                       const tone_lut& lut, const float* transform, const float* cct, bool root,
                       const film_curve& curve, internal::image_base<float>& image, image_data* camera,
                       progress* progress, bool reset_progress)
{
    if (reset_progress)
        set_progress(progress, 0.0f, 4.0f);
    // Regions are given in the frame as shown.
    const frame_orientation orientation =
        orientation_for(settings.rotation, settings.mirror, raw->imgdata.sizes.flip);
    arguments.region = internal::region_from_crop(sensor_region(arguments.crop, orientation),
                                                  raw->imgdata.sizes.width, raw->imgdata.sizes.height);

    raw->apply_gamma_curve();  // the balance reads values through the output curve
    arguments.neutral_gains = balance(*raw, arguments, settings, orientation, lut, transform, root, curve);
    const chain_options options{settings.model, arguments.neutral_gains};

    float minimum = 0.0f;
    float maximum = 0.0f;
    image = raw->process(lut, transform, cct, root, curve, settings.Dmin_offset, settings.Dmax, arguments.region,
                         &minimum, &maximum, arguments.threads, options);
    image = shown_image(std::move(image), orientation);
    advance(progress);
    if (settings.model == color_model::scene) {
        const float gain = settings.exposure ? std::exp2(*settings.exposure) : automatic_exposure_gain(image);
        arguments.exposure = std::log2(gain);
        finish_scene_positive(image, gain, settings.gamma, settings.saturation, settings.linear_output);
        for (int step = 0; step < 3; ++step)
            advance(progress);
        if (camera != nullptr)
            describe_output(*raw, arguments, settings, orientation, *camera);
        return;
    }

    const float threshold = 0.01f;
    const bool change_gamma = std::fabs(settings.gamma - 1.0f) >= threshold;
    const bool change_saturation = std::fabs(settings.saturation - 1.0f) >= threshold;
    if (change_gamma) {
        normalise(image, 1.0f);
        gamma(image, settings.gamma);
    } else if (change_saturation && (minimum < 0.0f || maximum > 1.0f)) {
        normalise(image, 1.0f);
    }
    advance(progress);
    if (change_saturation)
        saturation(image, settings.saturation);
    advance(progress);
    normalise(image, 65535.0f);
    advance(progress);
    if (camera != nullptr)
        describe_output(*raw, arguments, settings, orientation, *camera);
}

}  // namespace lumaret
