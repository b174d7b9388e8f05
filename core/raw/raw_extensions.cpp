/*
 * Sorts files into RAW files and scans by name alone, without opening them.
 */
#include "core/raw/raw_extensions.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace lumaret {

namespace {

std::string lower_extension(const std::string& path)
{
    // Only the part from the last dot counts, so "a.b.NEF" gives ".nef". A name that is nothing
    // but ".nef" has no extension.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

}  // namespace

bool has_raw_extension(const std::string& path)
{
    // The size must equal the number of entries: a spare slot would be an empty string and match
    // files without an extension. Entries are lower case, as lower_extension returns them.
    static constexpr std::array<std::string_view, 36> EXTENSIONS{
        ".3fr", ".ari", ".arw", ".bay", ".cap", ".cr2", ".cr3", ".crw", ".dcr", ".dcs", ".dng", ".drf",
        ".eip", ".erf", ".fff", ".gpr", ".iiq", ".k25", ".kdc", ".mdc", ".mef", ".mos", ".mrw", ".nef",
        ".nrw", ".orf", ".pef", ".ptx", ".raf", ".raw", ".rw2", ".rwl", ".sr2", ".srf", ".srw", ".x3f"};
    const std::string extension = lower_extension(path);
    return std::find(EXTENSIONS.begin(), EXTENSIONS.end(), extension) != EXTENSIONS.end();
}

bool has_scan_extension(const std::string& path)
{
    const std::string extension = lower_extension(path);
    return extension == ".tif" || extension == ".tiff";
}

bool has_frame_extension(const std::string& path)
{
    return has_raw_extension(path) || has_scan_extension(path);
}

}  // namespace lumaret
