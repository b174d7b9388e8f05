/*
 * Gathers, while a frame is drawn, one text line per named item or value, and at the frame's end
 * writes them under a frame line to the file the environment names. The three functions share one
 * frame_map, made at the first call, and an empty file name in it makes each of them return early.
 */
#include "gui/automation.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

namespace gui::automation {

namespace {

struct frame_map {
    std::string file;
    std::string text;  // the items of the frame being drawn
    // End time and drawing milliseconds of recent frames, oldest first.
    std::deque<std::pair<std::chrono::steady_clock::time_point, double>> recent_frames;
    long long frames = 0;
};

frame_map& map()
{
    // The environment is read once, at the first call; a later change to the variable has no
    // effect.
    static frame_map instance = [] {
        frame_map created;
        if (const char* file = std::getenv("LUMARET_AUTOMATION_FILE"))
            created.file = file;
        return created;
    }();
    return instance;
}

}  // namespace

void name_item(const std::string& name)
{
    frame_map& current = map();
    if (current.file.empty())
        return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    current.text += fmt::format("item {} {} {} {} {}\n", min.x, min.y, max.x, max.y, name);
}

void name_value(const std::string& name, const std::string& value)
{
    frame_map& current = map();
    if (current.file.empty())
        return;
    // One line per value: a value of several lines is joined with blanks.
    std::string line = value;
    std::replace(line.begin(), line.end(), '\n', ' ');
    current.text += fmt::format("value {}\t{}\n", name, line);
}

void end_frame(double milliseconds)
{
    frame_map& current = map();
    if (current.file.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    current.recent_frames.emplace_back(now, milliseconds);
    // The entry just added has age zero, so the loop stops before the deque is empty. With entries
    // at 0.0, 0.4 and 1.2 s and now at 1.2 s, the first goes and the second stays.
    while (now - current.recent_frames.front().first > std::chrono::seconds(1))
        current.recent_frames.pop_front();
    double slowest = 0.0;
    for (const auto& [time, duration] : current.recent_frames)
        slowest = std::max(slowest, duration);

    // Written beside and renamed, so a reader never sees half a map.
    const std::string temporary = current.file + ".tmp";
    if (std::FILE* out = std::fopen(temporary.c_str(), "w")) {
        fmt::print(out, "frame {} {:.3f}\n{}", ++current.frames, slowest, current.text);
        std::fclose(out);
        std::error_code ignored;
        std::filesystem::rename(temporary, current.file, ignored);
    }
    // Cleared even when the file could not be opened, or these items would turn up again in the
    // next frame's map.
    current.text.clear();
}

}  // namespace gui::automation
