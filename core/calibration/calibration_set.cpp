#include "core/calibration/calibration_set.hpp"

#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>

#include "core/conversion/transform_file.hpp"
#include "core/settings/configuration.hpp"

namespace lumaret {

namespace {

namespace fs = std::filesystem;

constexpr const char* EXTENSION = ".calibration";

// A name another set does not already use for its file.
std::string unique_file_name(const configuration& settings, const std::string& name, const std::string& wanted)
{
    const auto taken = [&](const std::string& file_name) {
        for (const auto& [set, path] : settings.calibration)
            if (set != name && fs::path(path).filename() == file_name)
                return true;
        return false;
    };
    const std::string stem = wanted.substr(0, wanted.size() - std::string(EXTENSION).size());
    std::string candidate = wanted;
    for (int number = 2; taken(candidate); ++number)
        candidate = fmt::format("{}-{}{}", stem, number, EXTENSION);
    return candidate;
}

}  // namespace

std::string calibration_file_name(const std::string& name)
{
    std::string stem;
    for (const char c : name) {
        if (c == ' ')
            stem += '-';
        else if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string::npos)
            stem += '_';
        else
            stem += c;
    }
    // "." and ".." name folders, not files.
    if (stem.find_first_not_of('.') == std::string::npos)
        stem.clear();
    return stem.empty() ? std::string() : stem + EXTENSION;
}

std::string save_calibration_set(const std::string& configuration_file, const std::string& curves_directory,
                                 const std::string& calibration_directory, const std::string& name,
                                 const calibration_matrices& matrices, calibration_kind kind)
{
    configuration settings = read_configuration(configuration_file, curves_directory, calibration_directory);
    const std::string wanted = calibration_file_name(name);
    if (wanted.empty())
        throw std::runtime_error(fmt::format("The calibration set needs a name that can be a file name, not \"{}\".",
                                             name));
    const std::string file_name = unique_file_name(settings, name, wanted);
    const fs::path path = fs::path(calibration_directory) / file_name;

    if (matrices.transform_linear.size() != 9 || matrices.transform_polynomial.size() != 18 ||
        matrices.cct_linear.size() != 9 || matrices.cct_polynomial.size() != 18 ||
        matrices.scene_linear.size() != 9 || matrices.scene_polynomial.size() != 18 ||
        !save_transform_matrix(path.string(), matrices.transform_linear.data(),
                               matrices.transform_polynomial.data(), matrices.cct_linear.data(),
                               matrices.cct_polynomial.data(), matrices.scene_linear.data(),
                               matrices.scene_polynomial.data(), kind))
        throw std::runtime_error(fmt::format("Unable to write calibration file \"{}\"", path.string()));

    settings.calibration[name] = path.string();
    if (!save_configuration(settings, configuration_file))
        throw std::runtime_error(fmt::format("Unable to write configuration file \"{}\"", configuration_file));
    return file_name;
}

}  // namespace lumaret
