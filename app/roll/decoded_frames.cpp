/*
 * Holds decoded frames by file name under one mutex, from the call that keeps them to the one that
 * takes them, while used counts their pixel bytes against the budget.
 */
#include "app/roll/decoded_frames.hpp"

#include <algorithm>

#include <unistd.h>

namespace app {

namespace {

// Three 16-bit channels: 3000 by 2000 pixels count as 36,000,000 bytes. keep adds and take
// subtracts this same figure.
std::size_t bytes_of(const lumaret::camera_frame& frame)
{
    return std::size_t(frame.pixels.width) * std::size_t(frame.pixels.height) * 3 * sizeof(unsigned short);
}

}  // namespace

decoded_frames::decoded_frames(std::size_t budget) : budget(budget) {}

void decoded_frames::keep(const std::string& file, lumaret::camera_frame&& frame,
                          const std::optional<lumaret::base_estimate>& base)
{
    const std::lock_guard lock(mutex);
    const std::size_t size = bytes_of(frame);
    // A frame refused here has not been moved from; for a file kept twice the first frame stays.
    if (used + size > budget || frames.contains(file))
        return;
    used += size;
    frames.emplace(file, kept_frame{std::move(frame), base});
}

bool decoded_frames::take(const std::string& file, lumaret::camera_frame& into,
                          std::optional<lumaret::base_estimate>* base)
{
    const std::lock_guard lock(mutex);
    const auto found = frames.find(file);
    if (found == frames.end())
        return false;
    // Counted before the move, which may change the frame's size.
    used -= bytes_of(found->second.frame);
    into = std::move(found->second.frame);
    if (base != nullptr)
        *base = found->second.base;
    frames.erase(found);
    return true;
}

std::size_t decoded_frames::default_budget()
{
    constexpr std::size_t MOST = std::size_t(1) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0)
        return MOST / 4;
    // With 2 GiB of memory this gives 512 MiB; from 4 GiB up the 1 GiB limit holds.
    return std::min(MOST, std::size_t(pages) * std::size_t(page) / 4);
}

}  // namespace app
