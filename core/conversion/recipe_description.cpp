/*
 * Turns the recipe, request and result of one conversion into the JSON text stored with the
 * positive. The fields that do not depend on the kind of film or output are laid down first in an
 * ordered object, which keeps insertion order, and the conditional ones are appended after them.
 * The settings come from the shared recipe, the crop and roll from the request, and the neutral
 * gains and exposure from what the frame actually got.
 */
#include "core/conversion/recipe_description.hpp"

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/conversion/tiff_writer.hpp"
#include "core/settings/number_text.hpp"

namespace lumaret {

std::string describe_recipe(const conversion_recipe& recipe, const conversion_request& request,
                            const conversion_result& result, const frame_orientation& orientation,
                            demosaic_method demosaic)
{
    const configuration& settings = recipe.settings;
    const bool scene = settings.model == color_model::scene;
    const crop_region& crop = request.crop;
    const density_triple& base = recipe.base_density;
    const density_triple& gains = result.neutral_gains;
    // Only the file name of the source is kept, so the directories it lay in do not end up in the
    // positive.
    nlohmann::ordered_json description{
        {"program", SOFTWARE_NAME},
        {"source", std::filesystem::path(request.source).filename().string()},
        {"film", recipe.film},
        {"calibration", recipe.calibration},
        {"color_model", name_of(settings.model)},
        {"color_correction", settings.apply_color_correction},
        {"film_base", {as_written(base[0]), as_written(base[1]), as_written(base[2])}},
        {"density_window", {as_written(settings.Dmin_offset), as_written(settings.Dmax)}},
        {"gamma", as_written(settings.gamma)},
        {"saturation", as_written(settings.saturation)},
        {"neutral_gains", {as_written(gains[0]), as_written(gains[1]), as_written(gains[2])}},
        {"neutral", name_of(result.neutral)},
        {"crop", {as_written(crop.x0), as_written(crop.y0), as_written(crop.x1), as_written(crop.y1)}},
        {"orientation", {{"rotate", orientation.degrees}, {"mirror", orientation.mirror}}},
        {"full_size", settings.full_size},
    };
    if (recipe.curve.monochrome())
        description["grey_channel"] = name_of(settings.grey);
    if (request.roll) {
        const roll_choice& roll = *request.roll;
        description["roll"] = {{"name", roll.roll}, {"neutral", roll.own_neutral ? "frame" : "roll"}};
        // The offset is written only when the roll sets the exposure, so a missing key differs
        // from an offset of 0.
        if (roll.exposure)
            description["roll"]["exposure_offset"] = as_written(roll.offset);
    }
    if (settings.full_size)
        description["demosaic"] = name_of(demosaic);
    if (scene) {
        // Rounded to hundredths of an EV: 1.2345 becomes 123.45, then 123, then 1.23.
        description["exposure"] = {{"ev", std::round(result.exposure * 100.0) / 100.0},
                                   {"automatic", !settings.exposure.has_value()}};
        description["encoding"] = settings.linear_output ? "linear sRGB" : "sRGB";
    } else {
        description["encoding"] = "sRGB";
    }
    if (settings.grey_output && !recipe.curve.monochrome())
        description["grey"] = "luminance of the colour positive";
    // This must follow the colour model's branch, because it overwrites the encoding set there.
    // Linear output counts only in the scene model: the density model's grey is named with the
    // sRGB tone curve even when linear_output is set.
    if ((recipe.curve.monochrome() || settings.grey_output) && !settings.rgb_output)
        description["encoding"] = settings.linear_output && scene ? "linear grey" : "grey, sRGB tone curve";
    // File names need not be UTF-8: a byte that is not is replaced (U+FFFD), never refused.
    return description.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace lumaret
