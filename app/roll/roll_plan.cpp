#include "app/roll/roll_plan.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/raw/raw_extensions.hpp"
#include "core/settings/file_replacement.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

// One key per file, whichever link or relative path names it; a path whose links
// cannot be followed is its own key, and `problem` says why.
fs::path same_file_key(const fs::path& path, std::string* problem = nullptr)
{
    std::error_code error;
    fs::path key = fs::weakly_canonical(fs::absolute(path), error);
    if (!error)
        return key;
    if (problem != nullptr)
        *problem = error.message();
    return fs::absolute(path).lexically_normal();
}

}  // namespace

std::vector<fs::path> roll_entries(const fs::path& folder)
{
    // What an interrupted run of ours left is no input, and no news.
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        if (!lumaret::internal::is_temporary_leftover(entry.path().filename().string()))
            entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool is_folder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

std::vector<planned_frame> plan_roll(const std::vector<fs::path>& inputs, const std::optional<fs::path>& output)
{
    const bool output_is_folder = output && is_folder(*output);
    // A scan named .tiff would have its positive written over it beside it: that one
    // is named NAME.positive.tiff.
    const auto output_for = [&](const fs::path& input) {
        fs::path name = input.filename();
        name.replace_extension(".tiff");
        const fs::path folder = output_is_folder ? *output : input.parent_path();
        if (output && !output_is_folder)
            return *output;
        std::error_code error;
        if (fs::weakly_canonical(folder / name, error) == fs::weakly_canonical(input, error))
            name.replace_extension(".positive.tiff");
        return folder / name;
    };

    std::vector<planned_frame> frames;
    for (const fs::path& input : inputs) {
        if (!is_folder(input)) {
            frames.push_back({input, output_for(input), true, false, {}});
            continue;
        }
        for (const fs::path& entry : roll_entries(input))
            frames.push_back({entry, output_for(entry), false, false, {}});
    }

    // Resolving links asks the file system: once per file.
    std::vector<std::pair<fs::path, fs::path>> keys;  // input and output of each frame
    std::set<fs::path> outputs;
    for (planned_frame& frame : frames) {
        keys.emplace_back(same_file_key(frame.input, &frame.problem), same_file_key(frame.output));
        outputs.insert(keys.back().second);
    }
    // An output is never an input of the same run. A folder entry in the way (an
    // earlier result, say) is left out; a file named as input is refused below.
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i].passed_over = !frames[i].named_by_user && outputs.contains(keys[i].first);

    // Only what will be converted claims its output: a sidecar (frame01.xmp beside
    // frame01.dng) is passed over, not converted.
    std::map<fs::path, fs::path> claimed;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const planned_frame& frame = frames[i];
        if (frame.passed_over || !frame.problem.empty() || is_folder(frame.input) ||
            (!frame.named_by_user && !lumaret::has_frame_extension(frame.input.string())))
            continue;
        const auto [where, fresh] = claimed.emplace(keys[i].second, frame.input);
        if (!fresh)
            throw roll_plan_error(fmt::format("\"{}\" and \"{}\" would both be written to \"{}\"",
                                              where->second.string(), frame.input.string(), frame.output.string()));
    }
    // An entry without a RAW file's name whose positive a RAW file's would be is left
    // out, should it decode after all.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!frames[i].named_by_user && claimed.contains(keys[i].second) && claimed.at(keys[i].second) != frames[i].input)
            frames[i].passed_over = true;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (const auto writer = claimed.find(keys[i].first); frames[i].named_by_user && writer != claimed.end())
            throw roll_plan_error(fmt::format("the positive of \"{}\" would be written over the input \"{}\"",
                                              writer->second.string(), frames[i].input.string()));
    return frames;
}

}  // namespace app
