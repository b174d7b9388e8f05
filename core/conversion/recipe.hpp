#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/conversion/film_curve.hpp"
#include "core/image/buffer_container.hpp"
#include "core/image/density.hpp"
#include "core/settings/configuration.hpp"

namespace lumaret {

// What every frame of a run shares, made once from the settings: the choices, the
// stock's curves, the tone table of the roll's film base, the calibrated transforms
// and the camera densities (-log10 of the value over 65535, like the base's) of
// neutral regions measured on other frames.
struct conversion_recipe {
    configuration settings;
    std::string film;
    std::string calibration;
    film_curve curve;
    density_triple base_density{};
    tone_lut lut;
    internal::buffer_container<float> transform;   // 3 x 3, or 3 x 6 with settings.use_root_polynomial
    internal::buffer_container<float> correction;  // the same shape; empty without colour correction
    std::vector<density_triple> neutral_densities;
    // Where the scene model's colour correction came from, when no set was fitted:
    // "the spectral default of FILM" or "identity (...)"; empty for a fitted set.
    std::string default_colours;
    // Whether each frame is balanced on its own estimate of neutral, as the settings'
    // choice comes out for this set, and why not when the set decided it.
    bool automatic_neutral = false;
    std::string neutral_note;

    bool root() const { return settings.use_root_polynomial; }
    const float* colour_correction() const { return correction.length > 0 ? correction.data : nullptr; }
};

// The weights of the camera's red, green and blue densities in a black-and-white
// film's grey. The luminance weighs them 1 : 2 : 1: a neutral deposit of silver reads
// nearly the same density in each, its grain is the same in each, and the sensor's
// noise is what averaging can lessen; a half-size pixel holds two green sites to one
// red and one blue, so weighing each channel by its sites is the least noisy mean.
std::array<float, 3> grey_weights(grey_channel channel);

// The calibration set's file cannot be read; what() says why.
class unreadable_transform : public std::runtime_error {
public:
    unreadable_transform(const std::string& file, const std::string& reason);
    std::string file;
};

// Loads the curves of `film` and the transforms of the set `calibration` that the
// settings name, for the settings' colour model. A black-and-white film reads its
// grey from the camera densities weighted as the settings choose, in every channel
// alike, with neither colour correction nor neutral balance. An uncalibrated set (the shipped
// "Default") takes, in the scene model, the stock's spectral default colour matrix
// where its curves file holds one. Throws std::out_of_range for a name missing from
// the configuration, std::runtime_error for a curves file or a set that cannot
// serve (unreadable_transform when its file cannot be read).
conversion_recipe make_recipe(const configuration& settings, const std::string& film, const std::string& calibration,
                              const density_triple& base_density);

// The roll's film base and the tone table that follows from it.
void set_film_base(conversion_recipe& recipe, const density_triple& base_density);

}  // namespace lumaret
