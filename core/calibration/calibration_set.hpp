#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/conversion/transform_file.hpp"
#include "core/settings/configuration.hpp"

namespace lumaret {

// The six matrices of a calibration set (9, 18, 9, 18, 9 and 18 values).
struct calibration_matrices {
    std::vector<double> transform_linear;
    std::vector<double> transform_polynomial;
    std::vector<double> cct_linear;
    std::vector<double> cct_polynomial;
    std::vector<double> scene_linear;  // the scene colour model's corrections
    std::vector<double> scene_polynomial;
};

// A set of that name exists and was not to be replaced.
struct set_name_taken : std::runtime_error {
    explicit set_name_taken(const std::string& name);
};

// Stores a calibration set in the last of the configuration's layers, the one the
// user writes. A new set gets a new file in that layer's calibration folder, named
// after the set (blanks become "-", characters that cannot stand in a file name
// "_", a number added when the name is taken by a file or another set), and one
// entry added to that layer's configuration file: every other byte of the file
// stays as it was. With `replace`, a set the layer holds keeps its file, which is
// replaced; one of a lower layer is overridden by a new entry.
// Writers of one configuration take turns (an advisory lock on a file beside it)
// and re-read it under the lock, so two saves at once both stay, and a name taken
// meanwhile is refused (set_name_taken). On any failure nothing changes: the new
// file is written under a temporary name and moved into place last. Returns the
// file's name; throws std::runtime_error with the reason otherwise.
std::string save_calibration_set(const std::vector<configuration_layer>& layers, const std::string& name,
                                 const calibration_matrices& matrices,
                                 calibration_kind kind = calibration_kind::density_table, bool replace = false);

// The file name a set of this name would get, before any clash with other sets: at
// most 200 bytes before its extension.
std::string calibration_file_name(const std::string& name);

// Whether `text` is valid UTF-8: what a configuration file may hold.
bool is_utf8(const std::string& text);

}  // namespace lumaret
