#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace app {

// One file of a run and where its positive goes.
struct planned_frame {
    std::filesystem::path input;
    std::filesystem::path output;
    bool named_by_user = false;        // named rather than found in a folder: failing to open it is a failure
    // A folder entry left out: another frame's positive replaces it, or it is no RAW
    // file by name and its positive would be a RAW file's.
    bool passed_over = false;
    std::string problem;               // why the entry cannot even be looked at (a looping link)
};

// A run that would lose a file: what() names the files.
class roll_plan_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The frames of a run: each input file, and every entry of each input folder in name
// order (what an interrupted run left behind passed over), each with the path of its
// positive: `output` itself for a single file when it is no folder, NAME.tiff in
// `output` when it is one, or beside the input without `output`. The caller has
// checked that several inputs or a folder come with an output folder, if any.
// Throws roll_plan_error when two frames' positives would be one file (two folders'
// frame01, or frame.dng beside frame.nef) or a positive would replace a file named as
// input; a folder entry that is another frame's positive is passed over instead.
std::vector<planned_frame> plan_roll(const std::vector<std::filesystem::path>& inputs,
                                     const std::optional<std::filesystem::path>& output);

// The entries of a roll's folder in name order, without what an interrupted run left
// behind; throws std::filesystem::filesystem_error when it cannot be listed.
std::vector<std::filesystem::path> roll_entries(const std::filesystem::path& folder);

// Whether the path names a folder; an entry that cannot be looked at is none.
bool is_folder(const std::filesystem::path& path);

}  // namespace app
