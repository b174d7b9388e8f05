#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace app {

// Results travelling from a worker to the window, oldest first. Elements never move
// once appended, so front() stays valid until its consumer pops it.
template <typename T>
class message_queue {
public:
    mutable std::mutex mutex;
    std::deque<T> queue;

    // Appends by moving; `item` is left empty.
    void move_back(T& item)
    {
        const std::lock_guard lock(mutex);
        queue.push_back(std::move(item));
    }

    // Removes the oldest element; the queue must not be empty.
    void pop()
    {
        const std::lock_guard lock(mutex);
        queue.pop_front();
    }

    bool pop(T& item)
    {
        const std::lock_guard lock(mutex);
        if (queue.empty())
            return false;
        item = std::move(queue.front());
        queue.pop_front();
        return true;
    }

    std::size_t size() const
    {
        const std::lock_guard lock(mutex);
        return queue.size();
    }

    T& front()
    {
        const std::lock_guard lock(mutex);
        return queue.front();
    }

    void clear()
    {
        const std::lock_guard lock(mutex);
        queue.clear();
    }
};

}  // namespace app
