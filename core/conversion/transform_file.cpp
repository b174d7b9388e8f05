/*
 * Stores and loads the matrices of a calibration set in a small binary file. Each read goes
 * through read_matrices, which checks the file and its values before a caller may use them; the
 * public readers then pick matrices by offset, narrow them to float where asked, and leave their
 * outputs alone on failure. Writing builds the whole file in memory with its checksum and hands it
 * to replace_file. Reader and writer must agree on the order and width of each field, which are
 * raw bytes in the machine's own byte order.
 */
#include "core/conversion/transform_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <zlib.h>

#include "core/settings/file_checks.hpp"
#include "core/settings/file_replacement.hpp"

namespace lumaret {

namespace {

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The matrices one after the other: linear and root-polynomial density
// transforms, linear and root-polynomial colour corrections, then (from version 3)
// the scene model's linear and root-polynomial colour corrections.
constexpr std::size_t MATRIX_SIZES[] = {9, 18, 9, 18, 9, 18};
// Running sums of the sizes above: 0, 9, 9 + 18 = 27, 27 + 9 = 36 and so on. A change to either
// table needs the other, and the totals below, to follow.
constexpr std::size_t MATRIX_OFFSETS[] = {0, 9, 27, 36, 54, 63};
// The first four matrices, 9 + 18 + 9 + 18, which is all a version 2 file holds; the two scene
// matrices bring the total to 81.
constexpr std::size_t DENSITY_MODEL_VALUES = 54;
constexpr std::size_t MATRIX_VALUES = 81;
constexpr std::int32_t DENSITY_MODEL_VERSION = 2;
constexpr std::int32_t SCENE_MODEL_VERSION = 3;
constexpr const char* MATRIX_NAMES[] = {"linear density transform",      "root-polynomial density transform",
                                        "linear colour correction",      "root-polynomial colour correction",
                                        "linear scene colour correction", "root-polynomial scene colour correction"};

// Fits of real targets stay within a few units and never land within a billionth of
// zero without being zero; a damaged value (a flipped bit of its exponent, in a file
// without a checksum) lies far beyond one end or the other.
constexpr double PLAUSIBLE_COEFFICIENT = 1000.0;
// Zero itself is allowed, as the identity is full of zeros; only nonzero values below this are
// refused.
constexpr double SMALLEST_COEFFICIENT = 1e-9;

// The values start uninitialised, and an older file fills only the first 54. They may be read only
// after read_matrices returned empty, and the last two matrices only when scene is true.
struct file_matrices {
    double values[MATRIX_VALUES];
    bool scene = false;  // the file holds the scene model's matrices
    calibration_kind kind = calibration_kind::density_table;
};

std::uint32_t checksum(const std::string& bytes)
{
    return std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// Whether every matrix is the identity, as only the set that calibrates nothing has it.
bool identity_everywhere(const file_matrices& matrices)
{
    for (std::size_t m = 0; m < (matrices.scene ? 6u : 4u); ++m) {
        // Three rows of 3 or 6 columns, stored row by row. The ones belong where column equals
        // row: at 0, 4 and 8 in a 3 x 3 matrix, at 0, 7 and 14 in a 3 x 6 one. The comparison is
        // exact, so a fit merely close to the identity does not count.
        const std::size_t columns = MATRIX_SIZES[m] / 3;
        for (std::size_t i = 0; i < MATRIX_SIZES[m]; ++i)
            if (matrices.values[MATRIX_OFFSETS[m] + i] != (i % columns == i / columns ? 1.0 : 0.0))
                return false;
    }
    return true;
}

// Reads and checks every value of the file; returns what is wrong, or empty.
std::string read_matrices(const std::string& path, file_matrices& matrices)
{
    double* values = matrices.values;
    if (!std::filesystem::exists(path))
        return "there is no such file";
    // Checked before opening, since fopen on a named pipe could wait for a writer.
    if (!is_regular_file(path))
        return "it is not a regular file";
    const std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return "it cannot be opened";
    char magic[4];
    std::int32_t version = 0;
    if (std::fread(magic, 1, 4, file.get()) != 4 || std::char_traits<char>::compare(magic, MAGIC, 4) != 0)
        return "it is not a calibration file";
    // A file that ends before its version is reported as version 0, the value set above.
    if (std::fread(&version, 4, 1, file.get()) != 1 || version < DENSITY_MODEL_VERSION || version > CURRENT_VERSION)
        return fmt::format("it is of version {}, not {} to {}", version, DENSITY_MODEL_VERSION, CURRENT_VERSION);
    matrices.scene = version >= SCENE_MODEL_VERSION;
    std::int32_t kind = 0;
    if (version == CURRENT_VERSION && std::fread(&kind, 4, 1, file.get()) != 1)
        return "it is cut short";
    const std::size_t count = matrices.scene ? MATRIX_VALUES : DENSITY_MODEL_VALUES;
    if (std::fread(values, 8, count, file.get()) != count)
        return "it is cut short";
    if (version == CURRENT_VERSION) {
        std::uint32_t stored = 0;
        if (std::fread(&stored, 4, 1, file.get()) != 1)
            return "it is cut short";
        // The checksum covers everything before it, rebuilt in the order calibration_file_bytes
        // writes: magic, version, kind, values. It is compared before the kind and the values are
        // judged, so that a damaged file is reported as damaged and not as holding an odd value.
        std::string bytes(MAGIC, 4);
        bytes.append(reinterpret_cast<const char*>(&version), 4);
        bytes.append(reinterpret_cast<const char*>(&kind), 4);
        bytes.append(reinterpret_cast<const char*>(values), 8 * count);
        if (checksum(bytes) != stored)
            return "its checksum does not match its contents: the file is damaged";
        if (kind < 0 || kind > std::int32_t(calibration_kind::uncalibrated))
            return fmt::format("it names an unknown kind of calibration, {}", kind);
    }
    for (std::size_t m = 0; m < (matrices.scene ? 6u : 4u); ++m) {
        const double* matrix = values + MATRIX_OFFSETS[m];
        // Finiteness is tested over the whole matrix first: a NaN fails every comparison and would
        // slip through the range tests that follow.
        for (std::size_t i = 0; i < MATRIX_SIZES[m]; ++i)
            if (!std::isfinite(matrix[i]))
                return fmt::format("value {} of the {} is {}", i + 1, MATRIX_NAMES[m], matrix[i]);
        for (std::size_t i = 0; i < MATRIX_SIZES[m]; ++i)
            if (std::fabs(matrix[i]) > PLAUSIBLE_COEFFICIENT)
                return fmt::format("value {} of the {} is {}, beyond what any fit gives (at most {} either way)", i + 1,
                                   MATRIX_NAMES[m], matrix[i], PLAUSIBLE_COEFFICIENT);
        for (std::size_t i = 0; i < MATRIX_SIZES[m]; ++i)
            if (matrix[i] != 0.0 && std::fabs(matrix[i]) < SMALLEST_COEFFICIENT)
                return fmt::format("value {} of the {} is {}, nearer zero than any fit gives without being zero: the "
                                   "file is damaged",
                                   i + 1, MATRIX_NAMES[m], matrix[i]);
        // An all-zero matrix passes the tests above but would wipe out every colour, so it is
        // refused.
        if (std::all_of(matrix, matrix + MATRIX_SIZES[m], [](double value) { return value == 0.0; }))
            return fmt::format("the {} is all zeros", MATRIX_NAMES[m]);
    }
    // Older files store no kind, so it is inferred: identities throughout mean uncalibrated,
    // anything else a density table. This is set last, so a file with a fault keeps the default
    // kind.
    matrices.kind = version == CURRENT_VERSION ? calibration_kind(kind)
                    : identity_everywhere(matrices) ? calibration_kind::uncalibrated
                                                    : calibration_kind::density_table;
    return {};
}

}  // namespace

std::string transform_file_fault(const std::string& path)
{
    file_matrices matrices;
    return read_matrices(path, matrices);
}

calibration_kind kind_of_set(const std::string& path)
{
    file_matrices matrices;
    // The fault is deliberately dropped: a file that cannot be read counts as density_table.
    // Callers who need to know the difference use transform_file_fault.
    read_matrices(path, matrices);
    return matrices.kind;
}

// The result is 664 bytes: magic, version and kind of 4 bytes each, 81 doubles, and a checksum of
// 4. The matrices follow MATRIX_OFFSETS, and the kind is copied as 4 bytes, so the enumeration
// must keep that width.
std::string calibration_file_bytes(const double* transform_linear, const double* transform_polynomial,
                                   const double* cct_linear, const double* cct_polynomial, const double* scene_linear,
                                   const double* scene_polynomial, calibration_kind kind)
{
    std::string bytes(MAGIC, 4);
    const auto append = [&](const void* values, std::size_t size) {
        bytes.append(static_cast<const char*>(values), size);
    };
    append(&CURRENT_VERSION, 4);
    append(&kind, 4);
    append(transform_linear, 8 * 9);
    append(transform_polynomial, 8 * 18);
    append(cct_linear, 8 * 9);
    append(cct_polynomial, 8 * 18);
    append(scene_linear, 8 * 9);
    append(scene_polynomial, 8 * 18);
    // Taken before it is appended, so the sum does not cover itself.
    const std::uint32_t sum = checksum(bytes);
    append(&sum, 4);
    return bytes;
}

bool save_transform_matrix(const std::string& path, const double* transform_linear,
                           const double* transform_polynomial, const double* cct_linear,
                           const double* cct_polynomial, const double* scene_linear,
                           const double* scene_polynomial, calibration_kind kind)
{
    if (!transform_linear || !transform_polynomial || !cct_linear || !cct_polynomial || !scene_linear ||
        !scene_polynomial)
        return false;
    return internal::replace_file(path, calibration_file_bytes(transform_linear, transform_polynomial, cct_linear,
                                                               cct_polynomial, scene_linear, scene_polynomial, kind));
}

// The caller's arrays must each hold 18 doubles for the polynomial form, 9 otherwise. Nothing is
// written to them unless the whole file passes, including the matrices not asked for.
bool read_transform_matrix(const std::string& path, bool polynomial, double* transform, double* cct)
{
    file_matrices matrices;
    if (transform == nullptr || cct == nullptr || !read_matrices(path, matrices).empty())
        return false;
    const double* values = matrices.values;
    const std::size_t count = polynomial ? 18 : 9;
    // The density transform starts at 9 or 0 and its colour correction at 36 or 27, polynomial or
    // linear.
    const double* transform_values = values + MATRIX_OFFSETS[polynomial ? 1 : 0];
    const double* cct_values = values + MATRIX_OFFSETS[polynomial ? 3 : 2];
    std::copy(transform_values, transform_values + count, transform);
    std::copy(cct_values, cct_values + count, cct);
    return true;
}

bool read_transform_matrix(const std::string& path, bool polynomial, internal::buffer_container<double>& transform,
                           internal::buffer_container<double>& cct)
{
    const int count = polynomial ? 18 : 9;
    // Read into fresh buffers and moved over only on success, so a failed read leaves the caller's
    // matrices as they were.
    internal::buffer_container<double> new_transform(count);
    internal::buffer_container<double> new_cct(count);
    if (!read_transform_matrix(path, polynomial, new_transform.data, new_cct.data))
        return false;
    transform = std::move(new_transform);
    cct = std::move(new_cct);
    return true;
}

bool read_transform_matrix(const std::string& path, bool polynomial, internal::buffer_container<float>& transform,
                           internal::buffer_container<float>& cct)
{
    internal::buffer_container<double> wide_transform;
    internal::buffer_container<double> wide_cct;
    if (!read_transform_matrix(path, polynomial, wide_transform, wide_cct))
        return false;
    internal::buffer_container<float> new_transform(wide_transform.length);
    internal::buffer_container<float> new_cct(wide_cct.length);
    // One loop serves both, as the double overload gives them the same length.
    for (int i = 0; i < wide_transform.length; ++i) {
        new_transform[i] = static_cast<float>(wide_transform[i]);
        new_cct[i] = static_cast<float>(wide_cct[i]);
    }
    transform = std::move(new_transform);
    cct = std::move(new_cct);
    return true;
}

scene_correction read_scene_matrix(const std::string& path, bool polynomial, internal::buffer_container<float>& cct)
{
    file_matrices matrices;
    if (!read_matrices(path, matrices).empty())
        return scene_correction::unreadable;
    // A sound version 2 file ends before the scene matrices; it is told apart from an unreadable
    // one so that the caller can explain it or fall back. In both cases cct stays untouched.
    if (!matrices.scene)
        return scene_correction::absent;
    const int count = polynomial ? 18 : 9;
    const double* values = matrices.values + MATRIX_OFFSETS[polynomial ? 5 : 4];
    internal::buffer_container<float> result(count);
    for (int i = 0; i < count; ++i)
        result[i] = static_cast<float>(values[i]);
    cct = std::move(result);
    return scene_correction::found;
}

std::string no_scene_correction_message(const std::string& set_name)
{
    return fmt::format("The calibration set \"{}\" was saved before the scene colour model and holds no colour "
                       "correction for it: calibrate it again, or convert with the density model",
                       set_name);
}

}  // namespace lumaret
