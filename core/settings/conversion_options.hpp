#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/image/orientation.hpp"
#include "core/settings/parameter_limits.hpp"

namespace lumaret {

// How densities become colour: through normalised log exposures onto encoded sRGB
// values ("density"), or through linear exposures onto linear sRGB ("scene").
enum class color_model { density, scene };

// How positives are compressed in their TIFF files.
enum class tiff_compression { none, deflate, lzw };

// How a full-size frame's colour filter mosaic becomes three colours per pixel:
// along the edges (gradient-directed green, then colour differences) on every
// core, or with LibRaw's AHD on one.
enum class demosaic_method { directional, ahd };

// Whether each frame is balanced on its own estimate of neutral: never, always, or
// (the default) unless the calibration set was fitted to this camera, light and film,
// whose greys it already renders grey.
enum class neutral_choice { none, automatic, unless_calibrated };

// Which camera density a black-and-white film's grey is read from: the luminance
// (red, green and blue weighted 1 : 2 : 1, see grey_weights), or one channel.
enum class grey_channel { luminance, red, green, blue };

// How a scan's (a TIFF's) samples encode light: as its ICC profile says, or else
// linear for 16-bit samples and sRGB for 8-bit ones (automatic); or as the user says.
enum class input_encoding { automatic, linear, srgb, gamma22 };

// The names each choice is written with, in the order of its values.
std::span<const char* const> choice_names(color_model);
std::span<const char* const> choice_names(tiff_compression);
std::span<const char* const> choice_names(demosaic_method);
std::span<const char* const> choice_names(neutral_choice);
std::span<const char* const> choice_names(grey_channel);
std::span<const char* const> choice_names(input_encoding);

const char* name_of(color_model model);
const char* name_of(tiff_compression compression);
const char* name_of(demosaic_method method);
const char* name_of(neutral_choice choice);
const char* name_of(grey_channel channel);
const char* name_of(input_encoding encoding);

// What the user chooses for a conversion. The configuration, the window's state, the
// remembered session and the command line all hold this one record; the table in
// for_each_option gives each field its names and range.
struct conversion_options {
    float gamma = 1.0f;
    float saturation = 1.0f;
    float Dmin_offset = 0.0f;
    float Dmax = 4.8164735f;  // log10(65535)
    bool apply_color_correction = true;
    color_model model = color_model::density;
    std::optional<float> exposure;  // EV of the scene model's gain; none picks one per frame
    neutral_choice neutral = neutral_choice::unless_calibrated;
    int rotation = 0;        // clockwise degrees, 0, 90, 180 or 270; CAMERA_ROTATION for the camera's
    bool mirror = false;     // flipped left to right before rotating (negatives scanned through the base)
    bool full_size = false;  // demosaic at the sensor's resolution rather than half of it
    demosaic_method demosaic = demosaic_method::directional;
    bool linear_output = false;  // scene model: linear-light samples with a linear profile
    tiff_compression compression = tiff_compression::none;
    grey_channel grey = grey_channel::luminance;  // black-and-white films
    bool rgb_output = false;  // black-and-white films: three equal channels rather than one
    bool grey_output = false; // colour films: a grey positive (chromogenic black-and-white film)
    input_encoding encoding = input_encoding::automatic;  // of scans

    bool operator==(const conversion_options&) const = default;
};

// One option's names: its key in the remembered session, its table and key in the
// configuration file, its command-line flag (without "--"; switches also take
// "--no-"), and the range of a number.
template <typename T>
struct option_field {
    const char* name;
    const char* table;
    const char* key;
    const char* flag;
    T conversion_options::*member;
    float lowest = 0.0f;
    float highest = 0.0f;
};

// Calls `visit` with each option's field. Adding an option means a member above and
// a line here, then its control in the window.
template <typename Visitor>
void for_each_option(Visitor&& visit)
{
    using o = conversion_options;
    visit(option_field<float>{"gamma", "processing", "gamma", "gamma", &o::gamma, GAMMA_LOWEST, GAMMA_HIGHEST});
    visit(option_field<float>{"saturation", "processing", "saturation", "saturation", &o::saturation,
                              SATURATION_LOWEST, SATURATION_HIGHEST});
    visit(option_field<float>{"dmin", "processing", "Dmin_offset", "dmin", &o::Dmin_offset, DMIN_LOWEST,
                              DMIN_HIGHEST});
    visit(option_field<float>{"dmax", "processing", "Dmax", "dmax", &o::Dmax, DMAX_LOWEST, DMAX_HIGHEST});
    visit(option_field<bool>{"apply_color_correction", "processing", "apply_color_correction", "color-correction",
                             &o::apply_color_correction});
    visit(option_field<color_model>{"color_model", "processing", "color_model", "color-model", &o::model});
    visit(option_field<std::optional<float>>{"exposure", "processing", "exposure", "exposure", &o::exposure,
                                             EXPOSURE_LOWEST, EXPOSURE_HIGHEST});
    visit(option_field<neutral_choice>{"neutral", "processing", "neutral", "neutral", &o::neutral});
    visit(option_field<int>{"rotation", "processing", "rotate", "rotate", &o::rotation});
    visit(option_field<bool>{"mirror", "processing", "mirror", "mirror", &o::mirror});
    visit(option_field<bool>{"full_size", "processing", "full_size", "full-size", &o::full_size});
    visit(option_field<demosaic_method>{"demosaic", "processing", "demosaic", "demosaic", &o::demosaic});
    visit(option_field<bool>{"linear_output", "output", "linear", "linear", &o::linear_output});
    visit(option_field<tiff_compression>{"compression", "output", "compression", "compression", &o::compression});
    visit(option_field<grey_channel>{"grey_channel", "processing", "grey_channel", "grey-channel", &o::grey});
    visit(option_field<bool>{"rgb_output", "output", "rgb", "rgb", &o::rgb_output});
    visit(option_field<bool>{"grey_output", "output", "grey", "grey", &o::grey_output});
    visit(option_field<input_encoding>{"input_encoding", "processing", "input_encoding", "input-encoding",
                                       &o::encoding});
}

// The rotations by name, "0" to "270" and "camera", and the degrees of each.
std::span<const char* const> rotation_names();
int rotation_of(std::size_t index);

// Parse a choice's or a rotation's name; none for a name it does not have.
template <typename Choice>
std::optional<Choice> choice_named(const std::string& text)
{
    const std::span<const char* const> names = choice_names(Choice{});
    for (std::size_t index = 0; index < names.size(); ++index)
        if (text == names[index])
            return Choice(index);
    return std::nullopt;
}
std::optional<int> rotation_named(const std::string& text);
std::string rotation_name(int rotation);

// "a, b or c": what a choice takes, for messages.
std::string listed(std::span<const char* const> names);

}  // namespace lumaret
