#pragma once

#include <cstdint>
#include <string>

#include "core/image/buffer_container.hpp"

namespace lumaret {

inline constexpr char MAGIC[4] = {'L', 'M', 'T', 'X'};
inline constexpr std::int32_t CURRENT_VERSION = 2;

// Writes the four matrices of a calibration set (9, 18, 9 and 18 doubles). The file
// is written beside the old one and renamed over it, so a failure keeps the old file.
bool save_transform_matrix(const std::string& path, const double* transform_linear,
                           const double* transform_polynomial, const double* cct_linear,
                           const double* cct_polynomial);

// Why a calibration set's file cannot be used, in a few words, or empty when it can:
// it is missing or not a regular file, of another format or version, cut short, or
// holds a value that is not finite or a matrix of zeros.
std::string transform_file_fault(const std::string& path);

// Reads the linear pair (9 values each) or, with `polynomial`, the root-polynomial
// pair (18 each). False on any failure (see transform_file_fault), leaving
// containers as they were.
bool read_transform_matrix(const std::string& path, bool polynomial, double* transform, double* cct);
bool read_transform_matrix(const std::string& path, bool polynomial, internal::buffer_container<double>& transform,
                           internal::buffer_container<double>& cct);
bool read_transform_matrix(const std::string& path, bool polynomial, internal::buffer_container<float>& transform,
                           internal::buffer_container<float>& cct);

}  // namespace lumaret
