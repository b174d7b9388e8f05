#include "core/conversion/recipe.hpp"

#include <fmt/format.h>

#include "core/conversion/transform_file.hpp"

namespace lumaret {

unreadable_transform::unreadable_transform(const std::string& file, const std::string& reason)
    : std::runtime_error(fmt::format("Unable to read transform file \"{}\": {}", file, reason)), file(file)
{
}

conversion_recipe make_recipe(const configuration& settings, const std::string& film, const std::string& calibration,
                              const density_triple& base_density)
{
    conversion_recipe recipe;
    recipe.settings = settings;
    recipe.film = film;
    recipe.calibration = calibration;
    load_curves(settings.films.at(film), recipe.curve);
    const std::string& file = settings.calibration.at(calibration);
    internal::buffer_container<float> cct;
    if (!read_transform_matrix(file, settings.use_root_polynomial, recipe.transform, cct))
        throw unreadable_transform(file, transform_file_fault(file));
    if (settings.model == color_model::scene &&
        read_scene_matrix(file, settings.use_root_polynomial, cct) != scene_correction::found)
        throw std::runtime_error(no_scene_correction_message(calibration));
    if (settings.apply_color_correction)
        recipe.correction = std::move(cct);
    set_film_base(recipe, base_density);
    return recipe;
}

void set_film_base(conversion_recipe& recipe, const density_triple& base_density)
{
    recipe.base_density = base_density;
    recipe.lut = generate_lut(base_density.data(), 16);
}

}  // namespace lumaret
