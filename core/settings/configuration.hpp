#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings/conversion_options.hpp"

namespace lumaret {

inline constexpr const char* CONFIGURATION_FILE = "default.toml";

// One file of settings and the folders its relative file names are taken in.
struct configuration_layer {
    std::string file;         // TOML
    std::string curves;       // relative [films] entries
    std::string calibration;  // relative [calibration] entries, and where new sets go
    bool optional = false;    // a file that need not exist (the user's own, before the first save)
};

// The shipped and the user's settings: the conversion options, and what only the
// program's set-up holds.
struct configuration : conversion_options {
    std::map<std::string, std::string> films;        // film name -> curves file path
    std::map<std::string, std::string> calibration;  // set name -> transform file path
    bool use_root_polynomial = true;
    int preview_height = 400;
    // Films and sets whose files are missing: unusable, the rest is not. Name -> why.
    std::map<std::string, std::string> unusable_films;
    std::map<std::string, std::string> unusable_calibration;

    bool operator==(const configuration&) const = default;
};

// Parses and checks the file; relative file names in [films] and [calibration] are
// taken relative to the curves and calibration directories. Throws on any failure
// but a missing curves or calibration file, which makes that entry unusable.
configuration read_configuration(const std::string& configuration_file, const std::string& curves_directory,
                                 const std::string& calibration_directory);

// A configuration file alone, its curves and calibration folders beside it: what
// it adds goes there.
std::vector<configuration_layer> single_configuration(const std::string& file);

// The shipped data directory's configuration (read, never written) with the user's
// own file over it, whose relative entries lie in the user's folders and which
// need not exist yet.
std::vector<configuration_layer> layered_configuration(const std::string& shipped_data,
                                                       const std::string& user_configuration,
                                                       const std::string& user_curves,
                                                       const std::string& user_calibration);

// A configuration file that cannot be used: `file` names it, what() says why (and
// may name it too).
class configuration_error : public std::runtime_error {
public:
    configuration_error(std::string file, const std::string& why) : std::runtime_error(why), file(std::move(file)) {}
    std::string file;
};

// The layers read in order, each over the ones before: an entry of [films] or
// [calibration] adds to them or replaces the one of its name, a setting replaces
// the setting. The first layer must hold both tables. Throws configuration_error
// naming the layer at fault.
configuration read_configuration(const std::vector<configuration_layer>& layers);

// The standard string-to-number conversions, storing the result in `value`.
float from_string(const std::string& text, std::size_t* position, float& value);
double from_string(const std::string& text, std::size_t* position, double& value);

}  // namespace lumaret
