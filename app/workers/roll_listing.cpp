/*
 * Lists what lies directly in a folder, subfolders included but not entered, minus temporary
 * leftovers.
 */
#include "app/workers/roll_listing.hpp"

#include <algorithm>

#include "core/settings/file_replacement.hpp"

namespace app {

std::vector<std::filesystem::path> roll_entries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (!lumaret::internal::is_temporary_leftover(entry.path().filename().string()))
            entries.push_back(entry.path());
    // directory_iterator gives no fixed order. Paths compare as text: "10.dng" precedes "2.dng".
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace app
