// Writes a RAW (DNG) photograph of a colour or black-and-white negative, as a camera
// scanning film would take it, or the TIFF a film scanner would write: a clear frame of film base, a colour-target negative or a picture.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tools/fixtures/negative.hpp"

namespace {

using namespace lumaret::fixtures;

// Printed for --help and after each usage error. The defaults quoted here are plain text and set
// nothing, so a changed default has to be changed here too.
const char* USAGE = R"(usage: lumaret-make-negative SCENE OUTPUT.dng [options]

SCENE is clear (film base in a film holder), target (24-patch colour target)
or picture (gradients and shapes).

options:
  --film STOCK           folder name in the film data (default kodak_portra_400)
  --black-and-white FILE a black-and-white film instead, by its curves file's
                         name (bw_normal_ci060, ...): the scene's luminance through
                         its grey curve, read alike by each camera channel
  --grain G              RMS density of the film's grain at density 1 (default 0)
  --source NAME          spectral_film_lut (default) or spektrafilm
  --film-data DIR        the film data folder
  --size WxH             sensor size in pixels, even (default 1600x1066)
  --full-size            a 24-megapixel sensor, 6000x4000
  --orientation NAME     upright, flipped, mirrored or rotated (targets)
  --dark-patch           the card almost as dark as the black patch (targets)
  --shift F              move the target right by F of the frame (F = 0.5 cuts it in half)
  --tilt DEGREES         turn the target clockwise about its centre
  --colours THEME        what the target shows: a scene theme ("low key",
                         "sea and sky", ...) on a card of its own colour
  --scale F              the target's size against the frame it fills at 1
  --four-colour          red, green, cyan and blue filters instead of RGGB
  --noise N              0 for none (default), 1 for a typical camera
  --seed S               noise seed (default 1)
  --vignetting V         light lost in the corners (default 0.02)
  --exposure E           log10 shift of the scene's exposure (default 0)
  --base-level F         the film base reaches F of the raw white level in its
                         brightest channel (default 0.7)
  --surround             the rebate with sprocket holes and edge print, the
                         holder, a light leak and dust around the frame
  --strip-tilt DEGREES   with --surround: turn the strip clockwise in the holder
  --holder-over-rebate   with --surround: the holder covers the rebate and holes
  --light-leak           with --surround: light fogs the picture from its left edge
  --scan KIND            a film scanner's file instead of a camera's DNG: linear
                         (16-bit TIFF, no profile), gamma (16-bit TIFF, gamma 2.2
                         with its ICC profile), srgb8 (8-bit sRGB TIFF, no
                         profile) or dng (a linear DNG with no mosaic)
  --preview KIND         jpeg (default), bitmap or none
  --preview-size WxH     preview size (default a quarter of the sensor)
  --reference FILE       for a target: write its reference densities there
)";

[[noreturn]] void usage_error(const std::string& message)
{
    // Leaves the process at once with status 2. This is not an exception, so the handlers in main
    // do not see it, and callers need no return after it.
    fmt::print(stderr, "{}\n\n{}", message, USAGE);
    std::exit(2);
}

void parse_size(const std::string& text, int& width, int& height)
{
    // Both numbers must be converted: "1600x1066" gives 2, while "1600" or "1600 x 1066" gives 1
    // and ends in the usage text.
    if (std::sscanf(text.c_str(), "%dx%d", &width, &height) != 2)
        usage_error("a size must look like 1600x1066: " + text);
}

lumaret::tools::monochrome_film monochrome_named(const std::string& name)
{
    // The user types the file name without its extension, so bw_normal_ci060 matches the film
    // whose file is bw_normal_ci060.curves. The match is exact and the film is returned by value.
    for (const lumaret::tools::monochrome_film& film : lumaret::tools::MONOCHROME_FILMS)
        if (name + ".curves" == film.file_name)
            return film;
    // invalid_argument is a logic_error, which the option loop in main catches and turns into a
    // usage error naming the option.
    throw std::invalid_argument("no black-and-white film named " + name);
}

lumaret::tools::target_colours theme_named(const std::string& name)
{
    // Searches the scene themes only, so the plain chart and the held-out colours cannot be chosen
    // by name. As above, an unknown name ends as a usage error.
    for (const lumaret::tools::target_colours theme : lumaret::tools::scene_themes())
        if (name == lumaret::tools::name_of(theme))
            return theme;
    throw std::invalid_argument("no scene theme named " + name);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Help is recognised only as the sole argument. It goes to standard output with status 0,
    // whereas usage errors go to standard error.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        fmt::print("{}", USAGE);
        return 0;
    }
    if (arguments.size() < 2)
        usage_error("a scene and an output file are needed");

    // These four tables define the words the command line accepts. The scene is checked before its
    // lookup; the other tables are read with at(), which throws out_of_range for an unknown word,
    // and the option loop reports that.
    const std::map<std::string, scene_kind> scenes{
        {"clear", scene_kind::CLEAR_FRAME}, {"target", scene_kind::COLOR_TARGET}, {"picture", scene_kind::PICTURE}};
    const std::map<std::string, target_orientation> orientations{{"upright", target_orientation::UPRIGHT},
                                                                 {"flipped", target_orientation::FLIPPED_VERTICALLY},
                                                                 {"mirrored", target_orientation::MIRRORED},
                                                                 {"rotated", target_orientation::ROTATED_180}};
    const std::map<std::string, scan_encoding> scans{{"linear", scan_encoding::LINEAR_16},
                                                     {"gamma", scan_encoding::GAMMA_16_ICC},
                                                     {"srgb8", scan_encoding::SRGB_8},
                                                     {"dng", scan_encoding::LINEAR_DNG}};
    const std::map<std::string, preview_kind> previews{
        {"jpeg", preview_kind::JPEG}, {"bitmap", preview_kind::BITMAP}, {"none", preview_kind::NONE}};

    // This lookup lies outside the option loop's try block, so an unknown scene has to be caught
    // here for the user to get a usage message.
    if (!scenes.contains(arguments[0]))
        usage_error("unknown scene " + arguments[0]);
    const scene_kind scene = scenes.at(arguments[0]);
    const std::string output = arguments[1];

    negative_parameters parameters;
    // The built-in data folder is set before the options are read, so that --film-data can replace
    // it.
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    std::string reference_file;
    // Starts at 2 because the scene and the output file have fixed places ahead of the options.
    // When an option is repeated, the later one wins.
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        // A reference into the argument list, which is not changed, so it still names the option
        // after value() has moved i on.
        const std::string& option = arguments[i];
        // Takes the next argument and advances i, so the loop does not read the value as an
        // option. It must be called once per value expected. The argument is taken whatever it
        // looks like, which lets "--tilt -3" pass a negative angle.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                usage_error(option + " needs a value");
            return arguments[++i];
        };
        try {
            // Each branch stores its setting straight into the parameters, and a branch for an
            // option with a value calls value() exactly once. The comma in --full-size sets both
            // dimensions in one statement.
            if (option == "--film") parameters.film_stock = value();
            else if (option == "--source") parameters.film_source = value();
            else if (option == "--black-and-white") parameters.monochrome = monochrome_named(value());
            else if (option == "--grain") parameters.grain = std::stod(value());
            else if (option == "--film-data") parameters.film_data = value();
            else if (option == "--size") parse_size(value(), parameters.width, parameters.height);
            else if (option == "--full-size") parameters.width = 6000, parameters.height = 4000;
            else if (option == "--orientation") parameters.orientation = orientations.at(value());
            else if (option == "--dark-patch") parameters.dark_patch_like_card = true;
            else if (option == "--four-colour") parameters.four_colour_filter = true;
            else if (option == "--shift") parameters.target_shift = std::stod(value());
            else if (option == "--tilt") parameters.target_tilt = std::stod(value());
            else if (option == "--colours") parameters.colours = theme_named(value());
            else if (option == "--scale") parameters.target_scale = std::stod(value());
            else if (option == "--noise") parameters.noise = std::stod(value());
            else if (option == "--seed") parameters.seed = unsigned(std::stoul(value()));
            else if (option == "--vignetting") parameters.vignetting = std::stod(value());
            else if (option == "--exposure") parameters.exposure_offset = std::stod(value());
            else if (option == "--base-level") parameters.base_level = std::stod(value());
            else if (option == "--surround") parameters.surround = true;
            else if (option == "--strip-tilt") parameters.strip_tilt = std::stod(value());
            else if (option == "--holder-over-rebate") parameters.holder_over_rebate = true;
            else if (option == "--light-leak") parameters.light_leak = true;
            else if (option == "--scan") parameters.scan = scans.at(value());
            else if (option == "--preview") parameters.preview = previews.at(value());
            else if (option == "--preview-size") parse_size(value(), parameters.preview_width, parameters.preview_height);
            else if (option == "--reference") reference_file = value();
            else usage_error("unknown option " + option);
        } catch (const std::logic_error&) {
            // Covers the failures of stod, stoul, at() and the two name lookups, all of which
            // throw kinds of logic_error. For "--noise abc", stod throws invalid_argument and the
            // user sees "bad value for --noise". The thrown text itself is not shown.
            usage_error("bad value for " + option);
        }
    }

    try {
        // Does the real work: the options are complete by now, and the returned facts supply both
        // the reference densities and the line printed below. Exceptions from here on give status
        // 1 and their own message, without the usage text.
        const negative_facts facts = make_negative(scene, parameters, output);
        // Reference densities belong to the colour target's patches, so with another scene
        // --reference is accepted but writes nothing.
        if (!reference_file.empty() && scene == scene_kind::COLOR_TARGET)
            write_reference_densities(reference_file, facts.reference);
        fmt::print("{}: film base Status M density {:.4f} {:.4f} {:.4f}\n", output, facts.base_density[0],
                   facts.base_density[1], facts.base_density[2]);
    } catch (const std::exception& error) {
        fmt::print(stderr, "{}\n", error.what());
        return 1;
    }
    return 0;
}
