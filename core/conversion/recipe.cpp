#include "core/conversion/recipe.hpp"

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/conversion/tiff_writer.hpp"
#include "core/settings/number_text.hpp"

namespace lumaret {

std::string conversion_recipe(const configuration& settings, const program_arguments& arguments,
                              const frame_orientation& orientation)
{
    const bool scene = settings.model == color_model::scene;
    const crop_region& crop = arguments.crop;
    nlohmann::ordered_json recipe{
        {"program", SOFTWARE_NAME},
        {"source", std::filesystem::path(arguments.input_path).filename().string()},
        {"film", arguments.film},
        {"calibration", arguments.calibration},
        {"color_model", name_of(settings.model)},
        {"color_correction", settings.apply_color_correction},
        {"film_base", {as_written(arguments.base_density[0]), as_written(arguments.base_density[1]),
                       as_written(arguments.base_density[2])}},
        {"density_window", {as_written(settings.Dmin_offset), as_written(settings.Dmax)}},
        {"gamma", as_written(settings.gamma)},
        {"saturation", as_written(settings.saturation)},
        {"neutral_gains", {as_written(arguments.neutral_gains[0]), as_written(arguments.neutral_gains[1]),
                           as_written(arguments.neutral_gains[2])}},
        {"crop", {as_written(crop.x0), as_written(crop.y0), as_written(crop.x1), as_written(crop.y1)}},
        {"orientation", {{"rotate", orientation.degrees}, {"mirror", orientation.mirror}}},
        {"full_size", settings.full_size},
    };
    if (scene) {
        recipe["exposure"] = {{"ev", std::round(arguments.exposure * 100.0) / 100.0},
                              {"automatic", !settings.exposure.has_value()}};
        recipe["encoding"] = settings.linear_output ? "linear sRGB" : "sRGB";
    } else {
        recipe["encoding"] = "sRGB";
    }
    return recipe.dump();
}

}  // namespace lumaret
