#pragma once

#include <filesystem>
#include <vector>

namespace app {

// The entries of a roll's folder in name order, as the previews and the conversion
// both go through them, without the temporary files an interrupted run left.
std::vector<std::filesystem::path> roll_entries(const std::filesystem::path& folder);

}  // namespace app
