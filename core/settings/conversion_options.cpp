/*
 * Turns the choices of a conversion into the words they are written with. Each table follows the
 * order of its enum, so a value cast to int finds its word, and choice_named in the header casts a
 * matching index back to the value. The choice_names overloads use only the type of their argument
 * to select a table. Rotations have no enum, so their table's index is converted to degrees
 * instead.
 */
#include "core/settings/conversion_options.hpp"

namespace lumaret {

namespace {

// Position is the only tie between word and value: "unless-calibrated" is entry 2 because
// neutral_choice::unless_calibrated is 2. A value inserted in an enum needs its word at the same
// place here.
constexpr const char* MODELS[] = {"density", "scene"};
constexpr const char* COMPRESSIONS[] = {"none", "deflate", "lzw"};
constexpr const char* DEMOSAICS[] = {"directional", "ahd"};
constexpr const char* NEUTRALS[] = {"none", "auto", "unless-calibrated"};
constexpr const char* GREY_CHANNELS[] = {"luminance", "red", "green", "blue"};
constexpr const char* ENCODINGS[] = {"auto", "linear", "srgb", "gamma2.2"};
constexpr const char* ROTATIONS[] = {"0", "90", "180", "270", "camera"};

}  // namespace

std::span<const char* const> choice_names(color_model)
{
    return MODELS;
}

std::span<const char* const> choice_names(tiff_compression)
{
    return COMPRESSIONS;
}

std::span<const char* const> choice_names(demosaic_method)
{
    return DEMOSAICS;
}

std::span<const char* const> choice_names(neutral_choice)
{
    return NEUTRALS;
}

std::span<const char* const> choice_names(grey_channel)
{
    return GREY_CHANNELS;
}

std::span<const char* const> choice_names(input_encoding)
{
    return ENCODINGS;
}

const char* name_of(color_model model)
{
    return MODELS[int(model)];
}

const char* name_of(tiff_compression compression)
{
    return COMPRESSIONS[int(compression)];
}

const char* name_of(demosaic_method method)
{
    return DEMOSAICS[int(method)];
}

const char* name_of(neutral_choice choice)
{
    return NEUTRALS[int(choice)];
}

const char* name_of(grey_channel channel)
{
    return GREY_CHANNELS[int(channel)];
}

const char* name_of(input_encoding encoding)
{
    return ENCODINGS[int(encoding)];
}

std::span<const char* const> rotation_names()
{
    return ROTATIONS;
}

// Index 1 gives 90 and index 3 gives 270, but the last, 4, gives CAMERA_ROTATION instead of 360.
// The index is not range-checked.
int rotation_of(std::size_t index)
{
    return index + 1 == std::size(ROTATIONS) ? CAMERA_ROTATION : int(90 * index);
}

std::optional<int> rotation_named(const std::string& text)
{
    for (std::size_t index = 0; index < std::size(ROTATIONS); ++index)
        if (text == ROTATIONS[index])
            return rotation_of(index);
    return std::nullopt;
}

std::string rotation_name(int rotation)
{
    return rotation == CAMERA_ROTATION ? "camera" : std::to_string(rotation);
}

std::string listed(std::span<const char* const> names)
{
    std::string text;
    for (std::size_t index = 0; index < names.size(); ++index) {
        // Three names give "a, b or c", two give "a or b", and a single name gets no separator.
        if (index > 0)
            text += index + 1 == names.size() ? " or " : ", ";
        text += names[index];
    }
    return text;
}

}  // namespace lumaret
