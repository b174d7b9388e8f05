#pragma once

#include <cstdint>
#include <string>

#include "core/image/buffer_container.hpp"

namespace lumaret {

inline constexpr char MAGIC[4] = {'L', 'M', 'T', 'X'};
inline constexpr std::int32_t CURRENT_VERSION = 4;

// What a calibration set was fitted on; an uncalibrated set leaves the scene model's
// colours to the stock's own default.
enum class calibration_kind : std::int32_t { density_table = 0, chart_colours = 1, uncalibrated = 2 };

// Writes the six matrices of a calibration set (9, 18, 9, 18, 9 and 18 doubles): the
// density transforms, the density model's and the scene model's colour corrections,
// with what they were fitted on and a checksum of it all. The file is written beside
// the old one and renamed over it, so a failure keeps the old file. Files of version
// 3 hold no kind and no checksum, those of version 2 the first four matrices only;
// both still read.
bool save_transform_matrix(const std::string& path, const double* transform_linear,
                           const double* transform_polynomial, const double* cct_linear,
                           const double* cct_polynomial, const double* scene_linear,
                           const double* scene_polynomial,
                           calibration_kind kind = calibration_kind::density_table);

// The bytes of such a file.
std::string calibration_file_bytes(const double* transform_linear, const double* transform_polynomial,
                                   const double* cct_linear, const double* cct_polynomial, const double* scene_linear,
                                   const double* scene_polynomial, calibration_kind kind);

// What a readable set was fitted on. Sets of earlier versions were fitted on density
// tables, unless all their matrices are the identity (the default set).
calibration_kind kind_of_set(const std::string& path);

// Why a calibration set's file cannot be used, in a few words, or empty when it can:
// it is missing or not a regular file, of another format or version, cut short,
// damaged (its checksum does not match), or holds a value that is not finite,
// beyond what any fit gives, or a matrix of zeros.
std::string transform_file_fault(const std::string& path);

// Reads the linear pair (9 values each) or, with `polynomial`, the root-polynomial
// pair (18 each). False on any failure (see transform_file_fault), leaving
// containers as they were.
bool read_transform_matrix(const std::string& path, bool polynomial, double* transform, double* cct);
bool read_transform_matrix(const std::string& path, bool polynomial, internal::buffer_container<double>& transform,
                           internal::buffer_container<double>& cct);
bool read_transform_matrix(const std::string& path, bool polynomial, internal::buffer_container<float>& transform,
                           internal::buffer_container<float>& cct);

enum class scene_correction { found, absent, unreadable };

// The scene model's colour correction of a set, 9 values or with `polynomial` 18:
// absent for a set saved before that model, leaving `cct` as it was.
scene_correction read_scene_matrix(const std::string& path, bool polynomial, internal::buffer_container<float>& cct);

// Why a set without the scene model's correction cannot convert in that model.
std::string no_scene_correction_message(const std::string& set_name);

}  // namespace lumaret
