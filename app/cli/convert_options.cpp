/*
 * Turns the arguments of the convert command into a convert_options value, or throws usage_error.
 * Options are first registered with a CLI11 parser that fills local strings, then the parse runs,
 * and only then are the strings checked and turned into typed values. The conversion options are
 * not written out here but walked with lumaret::for_each_option, and the field's type selects how
 * each is read. Those set on the command line are recorded by name in `given`, and given_over
 * relies on that set to lay just these over the configuration's settings.
 */
#include "app/cli/convert_options.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "app/cli/option_values.hpp"
#include "app/cli/usage_error.hpp"
#include "core/film_base/picture_area.hpp"
#include "core/settings/parameter_limits.hpp"

namespace app::cli {

// The ranges and defaults in this text are literals, so a change to the parser has to be repeated
// here. The 0 to 0.05 of --crop-margin, for one, restates the bounds passed to number_in further
// down.
const char* CONVERT_USAGE = R"(usage: lumaret-cli convert [options] INPUT...

Converts RAW photographs of colour and black-and-white negatives, or the TIFF
files of film scanners and flatbeds, into 16-bit TIFF positives. Each INPUT is
a RAW file, a scan or a directory, all of whose entries are tried (files that
are neither, and positives Lumaret wrote, are skipped and counted). A scan
named .tiff whose positive would be written over it gets NAME.positive.tiff.

options:
  --film NAME              film stock, as `lumaret-cli list` shows it (required)
  --calibration NAME       calibration set (default: the last in name order)
  -o PATH                  the TIFF file for a single input file, otherwise an
                           existing output directory (default: beside each
                           input, named after it with ".tiff")
  --base R,G,B|auto        film-base densities of the roll, or auto (default):
                           found on the frames themselves, on the bare film
                           around the picture or between frames; for several
                           files one base for the roll, the median of what up to
                           eight frames show
  --base-from FILE[:X0,Y0,X1,Y1]
                           measure the film base on a RAW photograph of a clear
                           frame of the roll, over a region in fractions of the
                           frame (default: the middle half)
  --crop X0,Y0,X1,Y1       convert only this part of each frame, in fractions
  --crop auto              convert only each frame's picture, found inside the
                           rebate, the sprocket holes and the holder, inset by a
                           margin; a frame where no border is seen is converted
                           whole
  --crop-margin F          with --crop auto, the inset as a share of the frame's
                           shorter side, 0 to 0.05 (default 0.003)
  --gamma G                0.5 to 2 (default from the configuration)
  --saturation S           0 to 2 (default from the configuration)
  --dmin D                 density offset above film base and fog, -0.2 to 0.5
  --dmax D                 density limit, 1 to 4.81648
  --no-color-correction    do not apply the film's colour correction
                           (--color-correction: apply it, whatever the
                           configuration says)
  --color-model MODEL      density (normalised log exposures onto sRGB values)
                           or scene (linear exposures onto linear sRGB); default
                           from the configuration
  --exposure auto|EV       the scene model's exposure: auto picks a gain per
                           frame, a number of EV (-8 to 8) fixes it; 0 keeps a
                           calibration target's own exposure
  --neutral X0,Y0,X1,Y1    a region of each frame, in fractions, that should come
                           out neutral grey; may be given more than once
  --neutral auto           estimate the neutral of each frame from its grey axis
                           (none where the frame shows no clear grey)
  --neutral none           no neutral balance, whatever the configuration says
  --neutral unless-calibrated
                           auto with an uncalibrated set, none with a set fitted
                           to the camera, light and film (the default)
  --neutral-from FILE:X0,Y0,X1,Y1
                           a neutral region of another frame of the roll; may be
                           given more than once, also with --neutral
  --rotate 0|90|180|270|camera
                           turn the positive clockwise, or as the camera was held
                           (default from the configuration: the sensor's way)
  --mirror                 flip left to right, for negatives scanned through the
                           base; regions (--crop, --neutral, --base-from) are
                           given in the frame as turned and flipped
  --full-size              demosaic at the sensor's resolution (default: half)
  --demosaic directional|ahd
                           how full size demosaics: along the edges on every
                           core (directional, the default) or with LibRaw's AHD
                           on one (about a second more for 24 MP)
  --linear                 scene model only: write linear-light samples with a
                           linear sRGB profile instead of sRGB-encoded ones
  --input-encoding auto|linear|srgb|gamma2.2
                           how scans encode light: auto (the default) as the
                           file's ICC profile says (its tone curves undone),
                           else linear for 16-bit and floating-point files (a
                           scanner's raw output) and sRGB for 8-bit ones
  --grey-channel luminance|red|green|blue
                           a black-and-white film's grey: from the camera's
                           densities weighted 1:2:1 (luminance, the default,
                           the least noisy) or from one channel
  --rgb                    a black-and-white film's positive as three equal
                           channels rather than one grey channel
  --grey                   a colour film's positive made grey (its luminance in
                           linear light), for chromogenic black-and-white film
                           converted with the colour stock nearest it
  --no-mirror, --no-full-size, --no-linear, --no-rgb, --no-grey
                           switch off what the configuration switches on
  --compression none|deflate|lzw
                           TIFF compression (default none); deflate and LZW use
                           the horizontal predictor
  --roll auto|none         several frames: solve the roll once (auto, the
                           default: one film base, one neutral from the frames'
                           grey axes, one print exposure with a bounded offset
                           per frame; frames of another light are named),
                           written beside the positives as ROLL.roll.json; or
                           decide exposure and neutral frame by frame (none)
  --roll-from FILE         convert with a roll solution written before (its
                           base unless --base or --base-from is given): the
                           same positives again, also for a single frame
  -j N                     files converted in parallel (default: one per core)
  --config FILE            another configuration file; its film curves and
                           calibration sets lie in "curves" and "calibration"
                           beside it
  --help                   this text
)";

namespace {

// An option's value from its text, or a usage error naming its flag.
void read_option(const lumaret::option_field<float>& option, const std::string& text, float& value)
{
    // The range travels with the option's field, and the flag is passed with its dashes so that an
    // error names what the user typed.
    value = number_in(fmt::format("--{}", option.flag), text, option.lowest, option.highest);
}

// For numbers that may be left open: auto gives an empty optional, anything else must be a number
// in range. The caller marks the option as given in both cases, so auto on the command line also
// displaces a number from the configuration.
void read_option(const lumaret::option_field<std::optional<float>>& option, const std::string& text,
                 std::optional<float>& value)
{
    value = text == "auto" ? std::nullopt
                           : std::optional(number_in(fmt::format("--{}", option.flag), text, option.lowest,
                                                     option.highest));
}

// For options that name one of a fixed set of values. The names in the error come from
// choice_names, so the message follows the type's own list.
template <typename Choice>
void read_option(const lumaret::option_field<Choice>& option, const std::string& text, Choice& value)
{
    const std::optional<Choice> named = lumaret::choice_named<Choice>(text);
    if (!named)
        throw usage_error(fmt::format("--{} expects {}, not \"{}\"", option.flag,
                                      lumaret::listed(lumaret::choice_names(value)), text));
    value = *named;
}

// A plain function is preferred over the template above, so each int option that reaches
// read_option is read as a rotation. An int option of another kind would need a type or a branch
// of its own.
void read_option(const lumaret::option_field<int>& option, const std::string& text, int& value)
{
    const std::optional<int> degrees = lumaret::rotation_named(text);
    if (!degrees)
        throw usage_error(fmt::format("--{} expects {}, not \"{}\"", option.flag,
                                      lumaret::listed(lumaret::rotation_names()), text));
    value = *degrees;
}

}  // namespace

lumaret::conversion_options given_over(const convert_options& options, lumaret::conversion_options settings)
{
    // Copies by name, not by comparing values: a setting typed on the command line wins even when
    // it equals the built-in default, and one that was not typed keeps the configuration's value.
    // With only "gamma" in `given`, gamma is replaced and the rest of `settings` comes back as
    // passed in.
    lumaret::for_each_option([&](const auto& option) {
        if (options.given.contains(option.name))
            settings.*option.member = options.settings.*option.member;
    });
    return settings;
}

convert_options parse_convert_options(const std::vector<std::string>& arguments)
{
    convert_options options;
    // Kept as text, so the parser converts nothing and the checks after the parse word the errors
    // for bad values.
    std::string output, calibration, base, base_from, crop, crop_margin, jobs, configuration, roll, roll_from;
    std::vector<std::string> inputs, neutral, neutral_from;
    // The parser holds references to these strings until the parse. A std::map keeps its elements
    // in place while others are added, which a vector would not.
    std::map<std::string, std::string> texts;  // of the options given, by name
    // Tells after the parse whether a text option occurred. Switches and the neutral choice get no
    // entry, so a lookup has to allow for a missing one.
    std::map<std::string, const CLI::Option*> text_options;
    CLI::App parser;
    // Called without a name, this removes CLI11's built-in help flag, which would leave the parse
    // by an exception. The -h below merely sets a bool.
    parser.set_help_flag();
    parser.add_flag("-h,--help", options.help);
    parser.add_option("--film", options.film);
    // The pointer is kept because a CLI::Option tests true once it occurred on the command line,
    // which tells an absent option from one with an empty text.
    const CLI::Option* calibration_given = parser.add_option("--calibration", calibration);
    const CLI::Option* output_given = parser.add_option("-o", output);
    const CLI::Option* base_given = parser.add_option("--base", base);
    const CLI::Option* base_from_given = parser.add_option("--base-from", base_from);
    const CLI::Option* crop_given = parser.add_option("--crop", crop);
    const CLI::Option* crop_margin_given = parser.add_option("--crop-margin", crop_margin);
    // Each conversion option: a switch on or off, or a value. --neutral also takes regions.
    lumaret::for_each_option([&](const auto& option) {
        using value_type = std::remove_cvref_t<decltype(options.settings.*option.member)>;
        // The switch callbacks run during the parse, after this walk has ended, so they hold their
        // own copies of the option and its name. `options` can be captured by reference because it
        // outlives the parser.
        const std::string name = option.name;
        if constexpr (std::is_same_v<value_type, bool>) {
            parser.add_flag_callback(fmt::format("--{}", option.flag), [&options, option, name] {
                options.settings.*option.member = true;
                options.given.insert(name);
            });
            // The off form records the name as well. That is what lets it override a true in the
            // configuration, since false alone would look like an option that was never typed.
            parser.add_flag_callback(fmt::format("--no-{}", option.flag), [&options, option, name] {
                options.settings.*option.member = false;
                options.given.insert(name);
            });
        } else if constexpr (!std::is_same_v<value_type, lumaret::neutral_choice>) {
            // The flag is what the user types, while the name is the key in both maps and in
            // `given`.
            text_options[name] = parser.add_option(fmt::format("--{}", option.flag), texts[name]);
        }
    });
    // CLI11 lets a vector option swallow all the values that follow it. With one value per flag,
    // the INPUT after "--neutral auto" stays an input, and take_all keeps the values of repeated
    // flags.
    parser.add_option("--neutral", neutral)->allow_extra_args(false)->take_all();
    parser.add_option("--neutral-from", neutral_from)->allow_extra_args(false)->take_all();
    const CLI::Option* roll_given = parser.add_option("--roll", roll);
    const CLI::Option* roll_from_given = parser.add_option("--roll-from", roll_from);
    const CLI::Option* jobs_given = parser.add_option("-j", jobs);
    const CLI::Option* configuration_given = parser.add_option("--config", configuration);
    // A name without dashes makes this positional, so it collects the arguments that belong to no
    // option.
    parser.add_option("INPUT", inputs);
    // The strings, the option pointers and the switches hold their results only after this call.
    parse(parser, arguments);
    // Leaves before the checks for required options, so --help works without --film or an INPUT.
    if (options.help)
        return options;

    if (*calibration_given)
        options.calibration = calibration;
    if (*output_given)
        options.output = checked_path("-o", output);
    // With auto the density stays empty, which stands for a base found on the frames.
    if (*base_given && base != "auto") {
        // numbers_in returns exactly three values or throws, so the indexing below stays in range.
        const std::vector<float> densities =
            numbers_in("--base", base, 3, lumaret::BASE_DENSITY_LOWEST, lumaret::BASE_DENSITY_HIGHEST);
        options.base_density = lumaret::density_triple{densities[0], densities[1], densities[2]};
    }
    if (*base_from_given) {
        // A file of that whole name wins over a region after its last colon.
        const std::size_t colon = base_from.rfind(':');
        // With an error code, exists reports a path it cannot examine as absent instead of
        // throwing.
        std::error_code error;
        // The comma after the last colon marks a region: "clear.dng:0.1,0.2,0.6,0.7" is split,
        // while "C:\clear.dng" has a colon but no comma and is taken whole. Without a region,
        // base_region keeps its default.
        const bool has_region = colon != std::string::npos && base_from.find(',', colon) != std::string::npos &&
                                !std::filesystem::exists(base_from, error);
        options.base_from = checked_path("--base-from", has_region ? base_from.substr(0, colon) : base_from);
        if (has_region)
            options.base_region = region("--base-from", base_from.substr(colon + 1));
    }
    if (*crop_given && crop == "auto")
        options.automatic_crop = lumaret::DEFAULT_CROP_MARGIN;
    else if (*crop_given)
        options.crop = region("--crop", crop);
    // Has to come after --crop is handled, because it replaces the default margin set there and
    // takes an empty automatic_crop as a sign that auto was not chosen.
    if (*crop_margin_given) {
        if (!options.automatic_crop)
            throw usage_error("--crop-margin needs --crop auto");
        options.automatic_crop = number_in("--crop-margin", crop_margin, 0.0f, 0.05f);
    }
    if (*jobs_given) {
        // NaN stands for text that is no number or is out of range. The exception is swallowed so
        // that such input gets the same message as a fraction.
        float count = NAN;
        try {
            count = number_in("-j", jobs, 1.0f, 4096.0f);
        } catch (const usage_error&) {
        }
        // Written as a negated equality because NaN equals nothing, itself included. For "2.5" the
        // floor is 2 and the test fails too, while "4" passes.
        if (!(count == std::floor(count)))
            throw usage_error(fmt::format("-j expects a whole number of at least 1, not \"{}\"", jobs));
        options.jobs = int(count);
    }
    // Second walk over the same options, now that the texts are filled. Switches were already
    // stored by their callbacks.
    lumaret::for_each_option([&](const auto& option) {
        using value_type = std::remove_cvref_t<decltype(options.settings.*option.member)>;
        const auto given = text_options.find(option.name);
        if constexpr (!std::is_same_v<value_type, bool>) {
            // The end check covers the neutral choice, which was never registered as a text option
            // and is read below.
            if (given != text_options.end() && *given->second) {
                read_option(option, texts[option.name], options.settings.*option.member);
                options.given.insert(option.name);
            }
        }
    });
    // Words and regions may be mixed. The last word wins, regions add up, and a region alone does
    // not mark "neutral" as given, so the configuration's choice stays in force beside it.
    for (const std::string& text : neutral) {
        if (const auto choice = lumaret::choice_named<lumaret::neutral_choice>(text)) {
            options.settings.neutral = *choice;
            options.given.insert("neutral");
        } else {
            options.neutral.push_back(region("--neutral", text));
        }
    }
    for (const std::string& text : neutral_from) {
        // Here the region is required, and the last colon is the separator so that the path may
        // contain colons itself.
        const std::size_t colon = text.rfind(':');
        if (colon == std::string::npos)
            throw usage_error(fmt::format("--neutral-from expects FILE:X0,Y0,X1,Y1, not \"{}\"", text));
        options.neutral_from.emplace_back(checked_path("--neutral-from", text.substr(0, colon)),
                                          region("--neutral-from", text.substr(colon + 1)));
    }
    // Without --roll the default of true stays.
    if (*roll_given) {
        if (roll != "auto" && roll != "none")
            throw usage_error(fmt::format("--roll expects auto or none, not \"{}\"", roll));
        options.roll = roll == "auto";
    }
    if (*roll_from_given)
        options.roll_from = checked_path("--roll-from", roll_from);
    if (*configuration_given)
        options.configuration = checked_path("--config", configuration);
    for (const std::string& input : inputs)
        options.inputs.push_back(checked_path("INPUT", input));

    // From here on the options are checked against each other, once all of them have been read.
    if (options.film.empty())
        throw usage_error("--film is required");
    if (options.inputs.empty())
        throw usage_error("no INPUT given");
    // Tests the flag rather than base_density, so "--base auto" conflicts with --base-from as
    // well, although it leaves the density empty.
    if (*base_given && options.base_from)
        throw usage_error("--base and --base-from cannot be used together");
    // `roll` is false only after "--roll none", so --roll-from on its own passes.
    if (!options.roll && options.roll_from)
        throw usage_error("--roll none and --roll-from cannot be used together");
    return options;
}

}  // namespace app::cli
