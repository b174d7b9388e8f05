/*
 * Fits a calibration from two RAW photographs and prints it as tables or as one JSON object. The
 * arguments are parsed and checked first, then the film and set names are checked against the
 * configuration, and after that the photographs are read. The film base measured on the clear
 * frame feeds one of two fits, against densities or against chart colours, each with its own pair
 * of printing functions. Both leave their matrices in the same variable, so that saving is shared.
 * Mistakes in the request are thrown as usage errors, while unsuitable inputs are printed and give
 * status 1.
 */
#include "app/cli/calibrate_command.hpp"

#include <cmath>
#include <filesystem>
#include <optional>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/cli/cli_configuration.hpp"
#include "app/cli/usage_error.hpp"
#include "common/paths.hpp"
#include "core/calibration/chart_reference.hpp"
#include "core/calibration/film_base.hpp"
#include "core/calibration/target_calibration.hpp"
#include "core/calibration/transform_fitting.hpp"
#include "core/image/cie_lab.hpp"
#include "core/film_base/sensor_clipping.hpp"
#include "core/raw/raw_errors.hpp"

namespace app::cli {

namespace {

const char* USAGE = R"(usage: lumaret-cli calibrate --film-base CLEAR_RAW --target TARGET_RAW
           (--reference DENSITIES_FILE | --chart-reference COLOURS_FILE|NAME)
           --film NAME [--save NAME [--replace]] [--json] [--config FILE]

Measures the film base on a RAW photograph of a clear frame, finds and measures
the 24 patches of a colour-target negative of the same roll, fits the density
and colour-correction transforms through the film's curves, and prints the
results. --save stores them as a calibration set of that name (a set of that
name is replaced only with --replace); --json prints one JSON object instead of
tables.

The target's reference is one of:
  --reference FILE         the Status M densities of its patches, measured with
                           a densitometer: 25 lines of red, green and blue, the
                           24 patches in reading order, then the film base
  --chart-reference FILE   the colours of a chart photographed on this film: 24
                           lines of CIE L*, a*, b* (D50, as chart makers publish
                           them) in chart order, or X, Y, Z under a header line
                           "X,Y,Z"; a header line is allowed
  --chart-reference colorchecker
                           the ColorChecker Classic 24, X-Rite's values after
                           November 2014 (colorchecker-before-2014: before)
From a chart, the density transform, the scene colour matrix and the exposure
are fitted together for the least mean colour difference; each form of the fit
and strength of its pull towards the uncalibrated default is judged by leaving
each patch out in turn, and the one that predicts left-out patches best is kept.
)";

// Once parsing has succeeded without help, exactly one of reference and chart_reference is
// non-empty. The two optional members hold a value when their option was on the command line,
// which tells an option left out from one that was given.
struct calibrate_options {
    std::string film_base, target, reference, chart_reference, film;
    std::optional<std::string> save;
    bool json = false;
    bool replace = false;
    std::optional<std::filesystem::path> configuration;
};

// When help comes back true the options have not been checked and may be incomplete, so the caller
// has to look at help before using them.
calibrate_options parse_calibrate_options(const std::vector<std::string>& arguments, bool& help)
{
    calibrate_options options;
    std::string save, configuration;
    CLI::App parser;
    // Called without a name, this removes the parser's built-in help flag. That frees -h and
    // --help for the ordinary flag below, so the command prints its own usage text.
    parser.set_help_flag();
    parser.add_flag("-h,--help", help);
    parser.add_option("--film-base", options.film_base);
    parser.add_option("--target", options.target);
    parser.add_option("--reference", options.reference);
    parser.add_option("--chart-reference", options.chart_reference);
    parser.add_option("--film", options.film);
    // The value is parsed into a plain string, and the returned option object is kept to ask later
    // whether --save appeared at all.
    const CLI::Option* save_given = parser.add_option("--save", save);
    parser.add_flag("--replace", options.replace);
    parser.add_flag("--json", options.json);
    const CLI::Option* configuration_given = parser.add_option("--config", configuration);
    parse(parser, arguments);
    // Help is answered before the required options are checked, so `calibrate --help` works with
    // nothing else on the line.
    if (help)
        return options;
    // Pointers rather than copies are paired with the names, so that the loop can recognise the
    // film by its address. The film is a name in the configuration and must not go through the
    // path check that the two photographs get.
    for (const auto& [given, name] : {std::pair{&options.film_base, "--film-base"}, {&options.target, "--target"},
                                      {&options.film, "--film"}}) {
        if (given->empty())
            throw usage_error(std::string(name) + " is required");
        if (given != &options.film)
            checked_path(name, *given);
    }
    // The two sides are equal when both options are missing and also when both are given, so one
    // comparison refuses both cases.
    if (options.reference.empty() == options.chart_reference.empty())
        throw usage_error("give the target's reference: --reference (densities) or --chart-reference (colours)");
    // A built-in chart is given by name, such as colorchecker, and its file is looked up later by
    // run_calibrate_command. Checking that name as a path here would refuse it.
    if (!options.reference.empty())
        checked_path("--reference", options.reference);
    else if (!lumaret::is_built_in_chart(options.chart_reference))
        checked_path("--chart-reference", options.chart_reference);
    if (*save_given)
        options.save = save;
    // The replace flag has an effect only together with a set name, so on its own it is refused
    // rather than passed over.
    if (options.replace && !options.save)
        throw usage_error("--replace goes with --save");
    if (*configuration_given)
        options.configuration = checked_path("--config", configuration);
    return options;
}

// Written with a JSON library: a number that is not finite becomes null, never a bare inf.
void print_json(const std::vector<double>& film_base, const lumaret::target_calibration& result)
{
    // Both arrays hold minimum, maximum, mean and standard deviation in that order, the order
    // statistics_of also gives. The labels here and in the tables depend on it.
    const auto& s = result.delta_e_statistics;
    const auto& scene = result.delta_e_scene_statistics;
    // An ordered object keeps the keys in the order written here; the library's default object
    // would sort them by name.
    const nlohmann::ordered_json document{
        {"film_base", film_base},
        {"rows", result.rows},
        {"columns", result.columns},
        {"orientation", lumaret::to_string(result.placement)},
        {"rms", result.rms},
        {"delta_e", {{"min", s[0]}, {"max", s[1]}, {"mean", s[2]}, {"std", s[3]}}},
        {"delta_e_scene", {{"min", scene[0]}, {"max", scene[1]}, {"mean", scene[2]}, {"std", scene[3]}}},
        {"transform_linear", result.matrices.transform_linear},
        {"transform_polynomial", result.matrices.transform_polynomial},
        {"cct_linear", result.matrices.cct_linear},
        {"cct_polynomial", result.matrices.cct_polynomial},
        {"scene_linear", result.matrices.scene_linear},
        {"scene_polynomial", result.matrices.scene_polynomial},
    };
    // An indent of -1 puts the whole object on one line. Text outside ASCII is written as it is,
    // and bytes that are not valid UTF-8 become the replacement character instead of raising an
    // exception.
    fmt::print("{}\n", document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The arrays in the result are laid out differently. Measured and reference values lie patch by
// patch, at 3 * j + c, while corrected values lie channel by channel, at c * n + j. With 24
// patches, green (c = 1) of the second patch (j = 1) is element 4 of the first two and element 25
// of the third.
void print_tables(const std::vector<double>& film_base, const lumaret::target_calibration& result)
{
    fmt::print("Film base (16-bit RGB): {:.0f} {:.0f} {:.0f}\n", film_base[0], film_base[1], film_base[2]);
    fmt::print("Colour target: {} rows x {} columns, {}\n\n", result.rows, result.columns, result.placement);
    fmt::print("{:>5}  {:^20}  {:^20}  {:^20}\n", "patch", "uncorrected", "reference", "calibrated");
    // Three values per patch, so 72 measured values make 24 rows.
    const std::size_t n = result.measured.size() / 3;
    for (std::size_t j = 0; j < n; ++j) {
        std::string uncorrected, reference, calibrated;
        for (std::size_t c = 0; c < 3; ++c) {
            // The density is taken relative to the film base: a base of 50000 and a patch of 5000
            // give log10(10) = 1.000. A patch as bright as the base gives 0.000.
            uncorrected += fmt::format("{:7.3f}", std::log10(film_base[c] / result.measured[3 * j + c]));
            reference += fmt::format("{:7.3f}", result.relative_reference[3 * j + c]);
            calibrated += fmt::format("{:7.3f}", result.corrected[c * n + j]);
        }
        fmt::print("{:>5}  {}  {}  {}\n", j + 1, uncorrected, reference, calibrated);
    }
    const auto& s = result.delta_e_statistics;
    fmt::print("\nRMS density error: red {:.3f}, green {:.3f}, blue {:.3f}\n", result.rms[0], result.rms[1],
               result.rms[2]);
    const auto& scene = result.delta_e_scene_statistics;
    fmt::print("\nColour difference dE*ab  {:>6} {:>6} {:>6} {:>6}\n", "min", "max", "mean", "std");
    fmt::print("  density model         {:6.1f} {:6.1f} {:6.1f} {:6.1f}\n", s[0], s[1], s[2], s[3]);
    fmt::print("  scene model           {:6.1f} {:6.1f} {:6.1f} {:6.1f}\n", scene[0], scene[1], scene[2], scene[3]);
}

// The number 4 passed along is the size of the array, whose elements the callers print as minimum,
// maximum, mean and standard deviation.
std::array<double, 4> statistics_of(const std::vector<double>& values)
{
    std::array<double, 4> s{};
    lumaret::statistics(values.data(), values.size(), s.data(), 4);
    return s;
}

// The chart counterpart of print_json. It shares the keys for the film base, the layout and the
// matrices, and adds the form of the fit, the exposure and the candidates that were compared.
void print_chart_json(const std::vector<double>& film_base, const lumaret::chart_calibration& result)
{
    const lumaret::chart_fit& fit = result.fit;
    const auto statistics = [](const std::vector<double>& values) {
        const std::array<double, 4> s = statistics_of(values);
        return nlohmann::ordered_json{{"min", s[0]}, {"max", s[1]}, {"mean", s[2]}, {"std", s[3]}};
    };
    // Made an array explicitly, so that an empty list of candidates is printed as [] and not as
    // null.
    nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
    for (const lumaret::chart_fit::candidate& candidate : fit.candidates)
        candidates.push_back({{"transform", candidate.model.root_transform ? "3x6" : "3x3"},
                              {"colour_matrix", candidate.model.root_matrix ? "3x6" : "3x3"},
                              {"regularisation", candidate.model.prior_weight},
                              {"in_sample", candidate.in_sample},
                              {"cross_validated", candidate.cross_validated}});
    // The "reference" key with the value "chart" is present in this object and absent from the one
    // print_json writes, so a script can tell the two apart. Here "delta_e_scene" describes the
    // patches the fit was made on, while the cross-validated entry describes each patch when it
    // was left out.
    const nlohmann::ordered_json document{
        {"film_base", film_base},
        {"rows", result.rows},
        {"columns", result.columns},
        {"orientation", lumaret::to_string(result.placement)},
        {"reference", "chart"},
        {"model",
         {{"transform", fit.chosen.root_transform ? "3x6" : "3x3"},
          {"colour_matrix", fit.chosen.root_matrix ? "3x6" : "3x3"},
          {"regularisation", fit.chosen.prior_weight}}},
        {"exposure_ev", fit.exposure},
        {"delta_e", statistics(fit.delta_e_density)},
        {"delta_e_scene", statistics(fit.delta_e)},
        {"delta_e_scene_cross_validated", statistics(fit.delta_e_left_out)},
        {"candidates", candidates},
        {"transform_linear", fit.matrices.transform_linear},
        {"transform_polynomial", fit.matrices.transform_polynomial},
        {"cct_linear", fit.matrices.cct_linear},
        {"cct_polynomial", fit.matrices.cct_polynomial},
        {"scene_linear", fit.matrices.scene_linear},
        {"scene_polynomial", fit.matrices.scene_polynomial},
    };
    fmt::print("{}\n", document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void print_chart_tables(const std::vector<double>& film_base, const lumaret::chart_calibration& result,
                        const lumaret::chart_reference& reference)
{
    const lumaret::chart_fit& fit = result.fit;
    fmt::print("Film base (16-bit RGB): {:.0f} {:.0f} {:.0f}\n", film_base[0], film_base[1], film_base[2]);
    fmt::print("Colour chart: {} rows x {} columns, {}\n\n", result.rows, result.columns, result.placement);
    fmt::print("{:>5}  {:^21}  {:^21}  {:^21}  {:>6}  {:>8}\n", "patch", "camera densities", "chart L*a*b* (D65)",
               "fitted L*a*b* (D65)", "dE*ab", "left out");
    // The fitted colours, the reference colours, the camera densities and both columns of
    // differences are read with the same patch index, so they must all be in the same patch order.
    for (std::size_t j = 0; j < fit.fitted.size(); ++j) {
        const lumaret::colour_triple wanted = lumaret::lab_from_linear_srgb(reference.linear_srgb[j]);
        // A fitted colour can have negative components, which are raised to zero before the
        // conversion to L*a*b*. This affects the printed coordinates alone: the dE*ab column comes
        // from the fit and is not worked out from them.
        const lumaret::colour_triple got = lumaret::lab_from_linear_srgb(
            {std::max(fit.fitted[j][0], 0.0), std::max(fit.fitted[j][1], 0.0), std::max(fit.fitted[j][2], 0.0)});
        fmt::print("{:>5}  {:7.3f}{:7.3f}{:7.3f}  {:7.1f}{:7.1f}{:7.1f}  {:7.1f}{:7.1f}{:7.1f}  {:6.2f}  {:8.2f}\n",
                   j + 1, result.uncorrected[3 * j], result.uncorrected[3 * j + 1], result.uncorrected[3 * j + 2],
                   wanted[0], wanted[1], wanted[2], got[0], got[1], got[2], fit.delta_e[j],
                   fit.delta_e_left_out[j]);
    }
    fmt::print("\nForms of the fit (mean dE*ab){:>33} {:>10} {:>16}\n", "regularisation", "in-sample",
               "cross-validated");
    // The kept candidate is found by comparing all three fields of its model. The weight has to be
    // compared as well, since two candidates may have the same matrix shapes and differ in nothing
    // else.
    for (const lumaret::chart_fit::candidate& candidate : fit.candidates)
        fmt::print("  {:<40} {:>14g} {:>10.2f} {:>16.2f}{}\n", lumaret::describe_form(candidate.model), candidate.model.prior_weight,
                   candidate.in_sample, candidate.cross_validated,
                   candidate.model.root_transform == fit.chosen.root_transform &&
                           candidate.model.root_matrix == fit.chosen.root_matrix &&
                           candidate.model.prior_weight == fit.chosen.prior_weight
                       ? "  <- kept"
                       : "");
    fmt::print("\n{}\n", lumaret::describe_fit(fit));
    // The same four figures for three sets of differences. The left-out ones stand beside the
    // in-sample ones to show how much worse the fit does on patches it has not seen.
    const std::array<double, 4> in = statistics_of(fit.delta_e), out = statistics_of(fit.delta_e_left_out),
                                density = statistics_of(fit.delta_e_density);
    fmt::print("\nColour difference dE*ab          {:>6} {:>6} {:>6} {:>6}\n", "min", "max", "mean", "std");
    fmt::print("  scene model, in-sample          {:6.2f} {:6.2f} {:6.2f} {:6.2f}\n", in[0], in[1], in[2], in[3]);
    fmt::print("  scene model, cross-validated    {:6.2f} {:6.2f} {:6.2f} {:6.2f}\n", out[0], out[1], out[2], out[3]);
    fmt::print("  density model, in-sample        {:6.2f} {:6.2f} {:6.2f} {:6.2f}\n", density[0], density[1],
               density[2], density[3]);
}

}  // namespace

// Status 0 and 1 are returned from here. Usage errors leave as exceptions, which main turns into
// status 2.
int run_calibrate_command(const std::vector<std::string>& arguments)
{
    bool help = false;
    const calibrate_options options = parse_calibrate_options(arguments, help);
    if (help) {
        fmt::print("{}", USAGE);
        return 0;
    }
    // The layers are kept beside the settings because they are needed twice more: the folder of
    // the first one is searched for a built-in chart, and saving a set takes the whole list.
    const std::vector<lumaret::configuration_layer> layers = configuration_layers(options.configuration);
    const lumaret::configuration settings = load_configuration(options.configuration);
    // Unusable films are looked up before unknown ones, so that a film with a faulty entry is
    // reported with its reason and not as unknown.
    if (const auto unusable = settings.unusable_films.find(options.film); unusable != settings.unusable_films.end())
        throw usage_error(fmt::format("the film \"{}\" cannot be used: {}", options.film, unusable->second));
    if (!settings.films.contains(options.film))
        throw usage_error(fmt::format("unknown film \"{}\"", options.film));
    // A set that could not be read still occupies its name, so both tables are searched. The text
    // is taken from the exception that saving can throw, which makes this early refusal read the
    // same as the late one below.
    if (options.save && !options.replace &&
        (settings.calibration.contains(*options.save) || settings.unusable_calibration.contains(*options.save)))
        throw usage_error(lumaret::set_name_taken(*options.save).what());
    // Tested before the photographs are read, so that an unusable name does not cost a whole
    // measurement and fit.
    if (options.save && !lumaret::is_utf8(*options.save))
        throw usage_error(fmt::format("--save: the name \"{}\" is not UTF-8 text, which is all a configuration "
                                      "file holds", *options.save));

    // Two kinds of error are turned into status 1 here and a taken set name into a usage error.
    // Other exceptions pass through to main.
    try {
        std::vector<double> film_base;
        lumaret::selection region;
        lumaret::internal::image_base<unsigned short> clear_frame;
        std::array<float, 3> clipped{};
        // The film base and the clipped values are what the rest of this function uses. The region
        // and the clear frame are also filled in by the call but are not read afterwards.
        lumaret::measure_film_base(options.film_base, film_base, region, clear_frame,
                                   lumaret::patch_detection_parameters{}, &clipped);
        // Warnings go to standard error, so that with --json standard output carries nothing but
        // the object.
        if (const std::string warning = lumaret::base_clip_warning(options.film_base, clipped); !warning.empty())
            fmt::print(stderr, "{}\n", warning);
        lumaret::film_curve curve;
        // The lookup cannot fail, because the film was found in this table above.
        lumaret::load_curves(settings.films.at(options.film), curve);
        lumaret::internal::image_base<unsigned short> image;
        lumaret::calibration_matrices matrices;
        // Saved along with the matrices to record what they were fitted to. It stays at this value
        // for a densitometer reference and is changed in the chart branch.
        lumaret::calibration_kind kind = lumaret::calibration_kind::density_table;
        if (!options.reference.empty()) {
            const lumaret::target_calibration result =
                lumaret::calibrate_target(options.target, options.reference, film_base, curve, image);
            if (options.json)
                print_json(film_base, result);
            else
                print_tables(film_base, result);
            matrices = result.matrices;
        } else {
            // A built-in chart beside the configuration, else in the application's data.
            const lumaret::chart_reference reference = lumaret::read_chart_reference(
                lumaret::is_built_in_chart(options.chart_reference)
                    ? lumaret::built_in_chart_file(options.chart_reference,
                                                 {std::filesystem::path(layers.front().file).parent_path(),
                                                  common::DATA_PATH})
                          .string()
                    : options.chart_reference);
            // The parsed reference is also handed to the table printer, which shows the wanted
            // colours beside the fitted ones.
            const lumaret::chart_calibration result =
                lumaret::calibrate_chart(options.target, reference, film_base, curve, image);
            if (options.json)
                print_chart_json(film_base, result);
            else
                print_chart_tables(film_base, result, reference);
            matrices = result.fit.matrices;
            kind = lumaret::calibration_kind::chart_colours;
        }

        // Saving comes after printing, so the results are already on the screen if the set cannot
        // be stored.
        if (options.save) {
            const std::string file = lumaret::save_calibration_set(layers, *options.save, matrices, kind,
                                                                   options.replace);
            // With --json the confirmation is left out, because a second line of text would spoil
            // the single object on standard output.
            if (!options.json)
                fmt::print("Saved calibration set \"{}\" as \"{}\"\n", *options.save, file);
        }
    } catch (const lumaret::set_name_taken& taken) {
        throw usage_error(taken.what());  // saved meanwhile by another run
    } catch (const lumaret::calibration_input_error& error) {
        // Printed here and not thrown on, so the message appears without the program name that
        // main puts in front.
        fmt::print(stderr, "{}\n", error.what());
        return 1;
    } catch (const lumaret::libraw_error& error) {
        fmt::print(stderr, "{}\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace app::cli
