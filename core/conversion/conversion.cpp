/*
 * Converts one negative frame into a finished positive and records the choices made on the way.
 * convert_frame finds the region, settles the neutral gains, converts the pixels, picks the
 * exposure or the stretch, turns the image and finishes it for the model in use. Those choices
 * look at the picture inside the region through picture_within, and have to be made before the
 * image is turned, while its pixels still lie over the frame's. conversion_result collects them
 * step by step, and the descriptions are written from it at the end.
 */
#include "core/conversion/conversion.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

#include <fmt/format.h>

#include "core/conversion/grey_positive.hpp"
#include "core/conversion/icc_profiles.hpp"
#include "core/conversion/neutral_balance.hpp"
#include "core/conversion/recipe_description.hpp"
#include "core/conversion/scene_output.hpp"
#include "core/conversion/tiff_writer.hpp"
#include "core/conversion/colour_chain.hpp"
#include "core/film_base/picture_area.hpp"
#include "core/film_base/sensor_clipping.hpp"
#include "core/image/image_operations.hpp"
#include "core/image/orientation.hpp"

namespace lumaret {

namespace {

// What the file records besides the pixels; the capture time only when the camera recorded one.
image_data describe_output(const camera_frame& frame, const conversion_recipe& recipe,
                           const conversion_request& request, const conversion_result& result,
                           const frame_orientation& orientation)
{
    // Indexed by the value of settings.compression, so the order here has to follow that
    // enumeration.
    constexpr int COMPRESSION_SCHEMES[] = {1, 8, 5};  // none, deflate (Adobe), LZW
    const configuration& settings = recipe.settings;
    const bool linear = settings.model == color_model::scene && settings.linear_output;
    image_data output;
    output.make = frame.make;
    output.model = frame.model;
    output.capture_time = frame.captured > 0 ? internal::date_time(frame.captured) : std::string();
    // Black-and-white film and the grey setting each ask for one channel, but rgb_output overrides
    // both.
    output.grey = (recipe.curve.monochrome() || settings.grey_output) && !settings.rgb_output;
    // The profile has to agree with the pixels on two points, grey or colour and linear or
    // encoded; otherwise a viewer would show the tones wrongly.
    output.icc_profile = output.grey ? linear ? linear_grey_profile() : srgb_grey_profile()
                         : linear     ? linear_srgb_profile()
                                      : srgb_profile();
    output.compression = COMPRESSION_SCHEMES[int(settings.compression)];
    output.description = describe_recipe(recipe, request, result, orientation, frame.demosaic);
    return output;
}

// The picture within the converted region, which the automatic choices look at alone:
// not at the bare film, the holes, the holder or the edge print around it, cropped or
// not. Found when first asked: a roll's solution makes the choices for its frames.
class picture_within {
public:
    // The frame and the recipe are held by reference and must outlive this object; the region is
    // copied.
    picture_within(const camera_frame& frame, const conversion_recipe& recipe, const image_region& region)
        : frame(frame), recipe(recipe), region(region)
    {
    }

    const image_region& bounds()
    {
        // The search runs at the first call and its result is kept, so later calls cost nothing.
        // The intersection keeps the bounds inside the converted region.
        if (!found)
            found = internal::intersection(region, find_picture(frame, recipe.base_density).bounds);
        return *found;
    }

private:
    const camera_frame& frame;
    const conversion_recipe& recipe;
    image_region region;
    std::optional<image_region> found;
};

// The neutral-balance gains of a frame: from the regions of this and other frames
// the user marked, or else, when the recipe asks for it, from the frame's own grey
// axis over its picture, used when the estimate is sure enough.
density_triple balance(const camera_frame& frame, const conversion_recipe& recipe, const conversion_request& request,
                       const frame_orientation& orientation, picture_within& picture, conversion_result& result)
{
    // A black-and-white film's one grey has nothing to balance, picked regions or not.
    if (recipe.curve.monochrome())
        return {1.0f, 1.0f, 1.0f};
    const int width = frame.pixels.width;
    const int height = frame.pixels.height;
    std::vector<density_triple> samples;
    // These densities still include the film base, so it is subtracted to match the measure that
    // the gains work on.
    for (const density_triple& measured : recipe.neutral_densities)
        samples.push_back({measured[0] - recipe.base_density[0], measured[1] - recipe.base_density[1],
                           measured[2] - recipe.base_density[2]});
    // The user marks regions in the frame as shown, while the pixels are in sensor orientation, so
    // each region is turned back before it is measured.
    for (const crop_region& neutral : request.neutral_regions)
        samples.push_back(region_camera_density(
            frame.pixels, recipe.lut,
            internal::region_from_crop(sensor_region(neutral, orientation), width, height)));
    // Bare film cannot move the gains: it is left out, and counted for the user.
    const auto bare_film = std::remove_if(samples.begin(), samples.end(),
                                          [](const density_triple& sample) { return !holds_image(sample); });
    // remove_if has moved the kept samples to the front, so the rest of the vector is the number
    // of bare ones. It has to be counted before the erase.
    result.bare_neutrals = int(samples.end() - bare_film);
    samples.erase(bare_film, samples.end());
    const colour_chain chain(recipe);
    // Marked regions win over the roll and the automatic estimate. If all of them held bare film,
    // the choice goes on below as if none had been marked.
    if (!samples.empty()) {
        result.neutral = neutral_source::regions;
        return neutral_gains(samples, chain);
    }
    if (!recipe.automatic_neutral)
        return {1.0f, 1.0f, 1.0f};
    // A roll's solution replaces the frame's own estimate, so the picture is not searched for a
    // grey here. A roll without gains found no grey it could rely on, and the frame stays
    // unbalanced.
    if (request.roll) {
        const roll_choice& roll = *request.roll;
        result.neutral_confidence = roll.confidence;
        if (!roll.gains) {
            result.neutral = neutral_source::roll_unsure;
            return {1.0f, 1.0f, 1.0f};
        }
        result.neutral = roll.own_neutral ? neutral_source::automatic : neutral_source::roll;
        return *roll.gains;
    }
    const neutral_estimate estimate =
        estimate_neutral(frame.pixels, recipe.lut, picture.bounds(), chain, frame.clip_level);
    // Kept even when it is too low to be used, so that the description can tell the user how close
    // the estimate came; 0 means that no grey was found.
    result.neutral_confidence = estimate.found ? estimate.confidence : 0.0f;
    if (estimate.found && estimate.confidence >= CONFIDENT) {
        result.neutral = neutral_source::automatic;
        return estimate.gains;
    }
    result.neutral = neutral_source::unsure;
    return {1.0f, 1.0f, 1.0f};
}

// The film of the picture at a pixel of the region: counted by the automatic choices.
bool in_picture(const camera_frame& frame, const conversion_recipe& recipe, const image_region& picture, int x,
                int y)
{
    // Right and bottom are exclusive. Testing the bounds first also means that no pixel outside
    // the picture is read.
    if (x < picture.left || x >= picture.right || y < picture.top || y >= picture.bottom)
        return false;
    const unsigned short* pixel = frame.pixels.row(y) + 3 * x;
    // The tables give a density for each channel's raw value, and the density decides whether the
    // pixel counts as picture.
    return picture_density({recipe.lut[0][pixel[0]], recipe.lut[1][pixel[1]], recipe.lut[2][pixel[2]]});
}

// The darkest and brightest samples of the picture within the converted region, for
// the density model's stretch.
void picture_extremes(const internal::image_base<float>& image, const camera_frame& frame,
                      const conversion_recipe& recipe, const image_region& region, const image_region& picture,
                      float& minimum, float& maximum)
{
    float low = INFINITY, high = -INFINITY;
    // Thins large images to between one and four million pixels: 6000 x 4000 gives the root of 24,
    // 4.9, so a step of 4 and 1500 x 1000 pixels visited. Below four million pixels the step is 1.
    const int step = std::max(1, int(std::sqrt(double(image.width) * double(image.height) / 1e6)));
    for (int y = 0; y < image.height; y += step) {
        const float* row = image.row(y);
        for (int x = 0; x < image.width; x += step) {
            // The image starts at the region's corner, so its coordinates are shifted to reach the
            // same pixel in the frame.
            if (!in_picture(frame, recipe, picture, region.left + x, region.top + y))
                continue;
            for (int c = 0; c < 3; ++c) {
                low = std::min(low, row[3 * x + c]);
                high = std::max(high, row[3 * x + c]);
            }
        }
    }
    // If no pixel counted, low is still above high, and the caller's extremes stay as they were.
    if (low <= high) {
        minimum = low;
        maximum = high;
    }
}

// The density model's finish: gamma and saturation where asked, then the stretch
// of the darkest sample to black and the brightest to white.
void finish_density_positive(internal::image_base<float>& image, const configuration& settings, float minimum,
                             float maximum, progress* counter)
{
    // Settings this close to 1 count as unchanged: a gamma of 1.005 skips the step.
    const float threshold = 0.01f;
    const bool change_gamma = std::fabs(settings.gamma - 1.0f) >= threshold;
    const bool change_saturation = std::fabs(settings.saturation - 1.0f) >= threshold;
    // Gamma is applied to values brought to a top of 1 first. Saturation alone needs that only
    // when the extremes lie outside 0..1.
    if (change_gamma) {
        normalise(image, 1.0f);
        gamma(image, settings.gamma);
    } else if (change_saturation && (minimum < 0.0f || maximum > 1.0f)) {
        normalise(image, 1.0f);
    }
    // The counter advances three times whatever was skipped, so the number of steps does not
    // depend on the settings.
    advance(counter);
    if (change_saturation)
        saturation(image, settings.saturation);
    advance(counter);
    // The final stretch, to the full range of 16-bit output.
    normalise(image, 65535.0f);
    advance(counter);
}

}  // namespace

const char* name_of(neutral_source source)
{
    // Listed in the order of neutral_source, whose value is the index; a new source needs its name
    // at the same place.
    constexpr const char* NAMES[] = {"none", "regions", "automatic", "none: no clear grey", "roll",
                                     "none: no clear grey on the roll"};
    return NAMES[int(source)];
}

void advance(progress* counter)
{
    // A null counter means that nobody follows the progress.
    if (counter == nullptr)
        return;
    // The lock keeps the addition whole when several threads use the same counter.
    const std::lock_guard lock(counter->progress_mutex);
    counter->complete += 1.0f;
}

std::string describe_color_choices(const conversion_recipe& recipe, const conversion_result& result)
{
    std::vector<std::string> parts;
    const density_triple& gains = result.neutral_gains;
    // Green is the reference channel and is printed as a fixed 1, so only the red and blue gains
    // are shown. The confidence appears where it decided for or against this frame's own estimate.
    switch (result.neutral) {
    case neutral_source::regions:
        parts.push_back(fmt::format("neutral balance gains red {:.3f}, green 1, blue {:.3f}", gains[0], gains[2]));
        break;
    case neutral_source::automatic:
        parts.push_back(fmt::format("neutral balance gains red {:.3f}, green 1, blue {:.3f} (automatic, confidence "
                                    "{:.2f})",
                                    gains[0], gains[2], result.neutral_confidence));
        break;
    case neutral_source::unsure:
        parts.push_back(fmt::format("no neutral balance: the frame shows no clear grey (confidence {:.2f})",
                                    result.neutral_confidence));
        break;
    case neutral_source::roll:
        parts.push_back(fmt::format("neutral balance gains red {:.3f}, green 1, blue {:.3f} (the roll's)", gains[0],
                                    gains[2]));
        break;
    case neutral_source::roll_unsure:
        parts.push_back("no neutral balance: no frame of the roll shows a clear grey");
        break;
    case neutral_source::none:
        if (!recipe.neutral_note.empty())
            parts.push_back(recipe.neutral_note);
        break;
    }
    // Reported only for an exposure the program chose; one set by the user is a setting, not a
    // choice.
    if (recipe.settings.model == color_model::scene && !recipe.settings.exposure) {
        // The exposure already includes the frame's offset, so the roll's share is the difference:
        // +0.80 with an offset of +0.30 reads as the roll's +0.50.
        if (result.roll_exposure)
            parts.push_back(fmt::format("exposure {:+.2f} EV (the roll's {:+.2f}, this frame's offset {:+.2f})",
                                        result.exposure, result.exposure - result.exposure_offset,
                                        result.exposure_offset));
        else
            parts.push_back(fmt::format("exposure {:+.2f} EV", result.exposure));
    }
    // The separator goes before each part but the first, so a single part stands alone and no
    // parts give an empty text.
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string bare_neutral_warning(const std::string& file, const conversion_result& result)
{
    // An empty text means that there is nothing to warn about.
    if (result.bare_neutrals == 0)
        return {};
    const bool one = result.bare_neutrals == 1;
    return fmt::format("\"{}\": {} neutral region{} held only film base (no image) and {} not used: pick grey parts "
                       "of the picture",
                       file, result.bare_neutrals, one ? "" : "s", one ? "was" : "were");
}

conversion_result convert_frame(const camera_frame& frame, const conversion_recipe& recipe,
                                const conversion_request& request, progress* counter)
{
    const configuration& settings = recipe.settings;
    // Regions are given in the frame as shown.
    const frame_orientation orientation = orientation_for(settings.rotation, settings.mirror, frame.flip);
    conversion_result result;
    // The crop is turned from the shown frame to the sensor's orientation, the one used until
    // shown_image below.
    result.region = internal::region_from_crop(sensor_region(request.crop, orientation), frame.pixels.width,
                                               frame.pixels.height);
    picture_within picture(frame, recipe, result.region);
    // Settled before the conversion because convert_pixels takes the gains. This also fills in the
    // neutral fields of the result.
    result.neutral_gains = balance(frame, recipe, request, orientation, picture, result);
    result.clipped = clipped_film_share(frame, result.region, recipe.base_density);

    float minimum = 0.0f;
    float maximum = 0.0f;
    internal::image_base<float> image = internal::convert_pixels(frame.pixels, recipe, result.neutral_gains,
                                                                 result.region, &minimum, &maximum, request.threads);
    // The density model's extremes are taken again from the picture alone, so that bare film or
    // the holder cannot set its black and white.
    if (settings.model == color_model::density)
        picture_extremes(image, frame, recipe, result.region, picture.bounds(), minimum, maximum);
    // Chosen in sensor orientation, where the positive's pixels lie over the frame's.
    const bool roll_exposure = settings.model == color_model::scene && !settings.exposure && request.roll &&
                               request.roll->exposure;
    // The user's own exposure comes before the roll's, and the roll's before the automatic one.
    if (roll_exposure) {
        result.roll_exposure = true;
        result.exposure_offset = request.roll->offset;
    }
    // Exposures in EV become factors: +1 EV gives 2, and no setting gives 0 EV, a factor of 1. In
    // the density model the gain is not used; its brightness comes from the stretch.
    const float gain = roll_exposure ? std::exp2(*request.roll->exposure)
                       : settings.model == color_model::scene && !settings.exposure
                           ? automatic_exposure_gain(image, [&, &bounds = picture.bounds()](int x, int y) {
                                 return in_picture(frame, recipe, bounds, result.region.left + x,
                                                   result.region.top + y);
                             })
                           : std::exp2(settings.exposure.value_or(0.0f));
    // Turned only now, because the automatic exposure matched image coordinates with the frame's.
    image = shown_image(std::move(image), orientation);
    advance(counter);
    if (settings.model == color_model::scene) {
        // Back to EV for the description, whichever way the gain was chosen: a gain of 2 is
        // recorded as +1.
        result.exposure = std::log2(gain);
        finish_scene_positive(image, gain, settings.gamma, settings.saturation, settings.linear_output,
                              request.threads);
        // Starts at 1 because the turn above has already counted one step, so the total comes to
        // CONVERSION_STEPS.
        for (int step = 1; step < CONVERSION_STEPS; ++step)
            advance(counter);
    } else {
        finish_density_positive(image, settings, minimum, maximum, counter);
    }
    // Chromogenic black-and-white film: converted as colour, printed grey.
    if (settings.grey_output && !recipe.curve.monochrome())
        make_grey(image, settings.model == color_model::scene && settings.linear_output);
    // Described last, as the text draws on the neutral source, the exposure and the other results
    // gathered above.
    result.output = describe_output(frame, recipe, request, result, orientation);
    result.positive = std::move(image);
    return result;
}

}  // namespace lumaret
