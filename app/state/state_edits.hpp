#pragma once

#include <mutex>

namespace app {

// The window edits copies of the fields that workers read and publishes a changed
// value under the state's lock, so no edit overlaps a worker's read. Only the
// window's thread writes these fields, so it may read them without the lock.
template <typename T>
void publish(std::mutex& state_mutex, T& field, const T& value)
{
    const std::lock_guard lock(state_mutex);
    field = value;
}

}  // namespace app
