#pragma once

#include <string>
#include <vector>

#include "core/conversion/transform_file.hpp"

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

// Stores a calibration set: reads the configuration, writes the matrices to a file of
// the calibration directory named after the set, and registers the set under its
// name as typed. The file name is made safe for any name (blanks become "-", and
// characters that cannot stand in a file name become "_") and unique among the sets
// of other names. Returns the file name; throws std::runtime_error with the reason,
// registering nothing, when the set cannot be stored.
std::string save_calibration_set(const std::string& configuration_file, const std::string& curves_directory,
                                 const std::string& calibration_directory, const std::string& name,
                                 const calibration_matrices& matrices,
                                 calibration_kind kind = calibration_kind::density_table);

// The file name a set of this name would get, before any clash with other sets.
std::string calibration_file_name(const std::string& name);

}  // namespace lumaret
