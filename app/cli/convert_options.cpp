#include "app/cli/convert_options.hpp"

#include <sstream>

#include <fmt/format.h>

#include "app/cli/usage_error.hpp"

namespace app::cli {

const char* CONVERT_USAGE = R"(usage: lumaret-cli convert [options] INPUT...

Converts RAW photographs of colour negatives into 16-bit TIFF positives. Each
INPUT is a RAW file or a directory, all of whose entries are tried (files that
are not RAW files are skipped and counted).

options:
  --film NAME              film stock, as `lumaret-cli list` shows it (required)
  --calibration NAME       calibration set (default: the last in name order)
  -o PATH                  the TIFF file for a single input file, otherwise an
                           existing output directory (default: beside each
                           input, named after it with ".tiff")
  --base R,G,B             film-base densities of the roll (default 0.1,0.1,0.1)
  --base-from FILE[:X0,Y0,X1,Y1]
                           measure the film base on a RAW photograph of a clear
                           frame of the roll, over a region in fractions of the
                           frame (default: the middle half)
  --crop X0,Y0,X1,Y1       convert only this part of each frame, in fractions
  --gamma G                0.5 to 2 (default from the configuration)
  --saturation S           0 to 2 (default from the configuration)
  --dmin D                 density offset above film base and fog, -0.2 to 0.5
  --dmax D                 density limit, 1 to 4.81648
  --no-color-correction    do not apply the film's colour correction
  -j N                     files converted in parallel (default: one per core)
  --config FILE            another configuration file; its film curves and
                           calibration sets lie in "curves" and "calibration"
                           beside it
  --help                   this text
)";

namespace {

std::vector<float> numbers(const std::string& option, const std::string& text, std::size_t count)
{
    std::vector<float> values;
    std::istringstream fields(text);
    for (std::string field; std::getline(fields, field, ',');) {
        std::size_t used = 0;
        try {
            values.push_back(std::stof(field, &used));
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != field.size())
            throw usage_error(fmt::format("{} expects {} comma-separated numbers, not \"{}\"", option, count, text));
    }
    if (values.size() != count)
        throw usage_error(fmt::format("{} expects {} comma-separated numbers, not \"{}\"", option, count, text));
    return values;
}

lumaret::crop_region region(const std::string& option, const std::string& text)
{
    const std::vector<float> corners = numbers(option, text, 4);
    const lumaret::crop_region result{corners[0], corners[1], corners[2], corners[3], false};
    const bool inside = result.x0 >= 0 && result.y0 >= 0 && result.x1 <= 1 && result.y1 <= 1;
    if (!inside || result.x0 >= result.x1 || result.y0 >= result.y1)
        throw usage_error(fmt::format("{} needs 0 <= X0 < X1 <= 1 and 0 <= Y0 < Y1 <= 1, not \"{}\"", option, text));
    return result;
}

}  // namespace

convert_options parse_convert_options(const std::vector<std::string>& arguments)
{
    convert_options options;
    bool base_given = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const auto value = [&]() -> const std::string& { return option_value(arguments, i); };
        const auto number = [&]() { return numbers(option, value(), 1)[0]; };
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--film") {
            options.film = value();
        } else if (option == "--calibration") {
            options.calibration = value();
        } else if (option == "-o") {
            options.output = value();
        } else if (option == "--base") {
            const std::vector<float> densities = numbers(option, value(), 3);
            std::copy(densities.begin(), densities.end(), options.base_density.begin());
            base_given = true;
        } else if (option == "--base-from") {
            const std::string& text = value();
            const std::size_t colon = text.rfind(':');
            const bool has_region = colon != std::string::npos && text.find(',', colon) != std::string::npos;
            options.base_from = has_region ? text.substr(0, colon) : text;
            if (has_region)
                options.base_region = region(option, text.substr(colon + 1));
        } else if (option == "--crop") {
            options.crop = region(option, value());
        } else if (option == "--gamma") {
            options.gamma = number();
        } else if (option == "--saturation") {
            options.saturation = number();
        } else if (option == "--dmin") {
            options.dmin = number();
        } else if (option == "--dmax") {
            options.dmax = number();
        } else if (option == "--no-color-correction") {
            options.color_correction = false;
        } else if (option == "-j") {
            const float jobs = number();
            if (jobs < 1 || jobs != float(int(jobs)))
                throw usage_error("-j expects a whole number of at least 1");
            options.jobs = int(jobs);
        } else if (option == "--config") {
            options.configuration = value();
        } else if (!option.empty() && option[0] == '-') {
            throw usage_error("unknown option " + option);
        } else {
            options.inputs.emplace_back(option);
        }
    }
    if (options.help)
        return options;
    if (options.film.empty())
        throw usage_error("--film is required");
    if (options.inputs.empty())
        throw usage_error("no INPUT given");
    if (base_given && options.base_from)
        throw usage_error("--base and --base-from cannot be used together");
    return options;
}

}  // namespace app::cli
