/*
 * Gathers what a conversion needs into one recipe: film curves, camera transform, colour
 * correction, neutral policy and the density table for a film base. The order in make_recipe
 * matters, because later steps override earlier ones: the scene matrix replaces the correction
 * read with the transform, the spectral default may overwrite that, and a monochrome film finally
 * discards it. The film base comes last and can be set again on its own.
 */
#include "core/conversion/recipe.hpp"

#include <fmt/format.h>

#include "core/conversion/transform_file.hpp"

namespace lumaret {

namespace {

// The stock's spectral default in place of an uncalibrated set's identity, in the
// shape the conversion reads (3 x 6 with root-polynomial terms that are zero).
void use_default_colours(conversion_recipe& recipe, internal::buffer_container<float>& correction)
{
    const internal::buffer_container<float>& matrix = recipe.curve.spectral_default;
    if (matrix.length != 9) {
        recipe.default_colours = fmt::format("identity (the curves of {} hold no spectral default)", recipe.film);
        return;
    }
    // The correction's existing length fixes the shape, 9 values for 3 columns or 18 for 6, so it
    // must have been read before this call.
    const int columns = correction.length / 3;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < columns; ++k)
            correction[r * columns + k] = k < 3 ? matrix[3 * r + k] : 0.0f;
    recipe.default_colours = fmt::format("the spectral default of {}", recipe.film);
}

// A black-and-white film's grey, the same weighted density in each row.
void read_grey(conversion_recipe& recipe)
{
    // Three equal rows give three equal channels, whatever transform the file held.
    const std::array<float, 3> weights = grey_weights(recipe.settings.grey);
    const int columns = recipe.transform.length / 3;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < columns; ++k)
            recipe.transform[r * columns + k] = k < 3 ? weights[std::size_t(k)] : 0.0f;
    recipe.correction = {};
    recipe.automatic_neutral = false;
    recipe.neutral_note = "no neutral balance: a black-and-white film";
}

}  // namespace

std::array<float, 3> grey_weights(grey_channel channel)
{
    switch (channel) {
    case grey_channel::red:
        return {1.0f, 0.0f, 0.0f};
    case grey_channel::green:
        return {0.0f, 1.0f, 0.0f};
    case grey_channel::blue:
        return {0.0f, 0.0f, 1.0f};
    case grey_channel::luminance:
        break;
    }
    // Luminance weights sum to 1, so equal densities pass unchanged; 0.4, 0.6, 0.2 gives 0.1 + 0.3
    // + 0.05 = 0.45.
    return {0.25f, 0.5f, 0.25f};
}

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
    // at() throws std::out_of_range for a film the settings do not list, and likewise for the
    // calibration name below.
    load_curves(settings.films.at(film), recipe.curve);
    const std::string& file = settings.calibration.at(calibration);
    internal::buffer_container<float> cct;
    if (!read_transform_matrix(file, settings.use_root_polynomial, recipe.transform, cct))
        throw unreadable_transform(file, transform_file_fault(file));
    if (settings.model == color_model::scene &&
        read_scene_matrix(file, settings.use_root_polynomial, cct) != scene_correction::found)
        throw std::runtime_error(no_scene_correction_message(calibration));
    const calibration_kind kind = kind_of_set(file);
    if (settings.model == color_model::scene && kind == calibration_kind::uncalibrated && !recipe.curve.monochrome())
        use_default_colours(recipe, cct);
    // A set fitted to this camera, light and film renders its greys grey: an estimate
    // from each frame's content could only move them.
    const bool calibrated = kind != calibration_kind::uncalibrated;
    // The choice automatic holds even for a calibrated set; unless_calibrated yields to one.
    recipe.automatic_neutral = settings.neutral == neutral_choice::automatic ||
                               (settings.neutral == neutral_choice::unless_calibrated && !calibrated);
    if (settings.neutral == neutral_choice::unless_calibrated && calibrated)
        recipe.neutral_note = fmt::format("no automatic neutral: the calibration set \"{}\" renders greys grey",
                                          calibration);
    if (settings.apply_color_correction)
        recipe.correction = std::move(cct);
    // Must follow the correction and neutral choices above, since it clears both for a monochrome
    // film.
    if (recipe.curve.monochrome())
        read_grey(recipe);
    set_film_base(recipe, base_density);
    return recipe;
}

// Stores the base and rebuilds the table together, so the two always agree. Curves, matrices and
// neutral policy are left as they are.
void set_film_base(conversion_recipe& recipe, const density_triple& base_density)
{
    recipe.base_density = base_density;
    recipe.lut = generate_lut(base_density.data(), 16);
}

}  // namespace lumaret
