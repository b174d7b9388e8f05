#pragma once

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <deque>
#include <mutex>
#include <utility>

namespace app {

// Commands for all threads in one FIFO; each thread takes only its own. A waiting
// thread wakes as soon as a command is sent, so that the window's requests (a live
// preview, say) are served at once.
template <typename Identifier, typename Command>
class command_queue {
public:
    std::deque<std::pair<Identifier, Command>> queue;
    std::mutex mutex;

    void send(const Identifier& thread, const Command& value)
    {
        {
            const std::lock_guard lock(mutex);
            queue.emplace_back(thread, value);
        }
        arrived.notify_all();
    }

    // Takes the oldest command addressed to `thread`, waiting up to `timeout`
    // milliseconds for one; false when none came.
    bool receive(const Identifier& thread, Command& value, float timeout)
    {
        std::unique_lock lock(mutex);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::microseconds(static_cast<long long>(std::ceil(timeout * 1000.0f)));
        while (true) {
            for (auto entry = queue.begin(); entry != queue.end(); ++entry)
                if (entry->first == thread) {
                    value = entry->second;
                    queue.erase(entry);
                    return true;
                }
            if (arrived.wait_until(lock, deadline) == std::cv_status::timeout)
                return false;
        }
    }

    // Whether (thread, value) is waiting; removes nothing.
    bool exists(const Identifier& thread, const Command& value)
    {
        const std::lock_guard lock(mutex);
        for (const auto& entry : queue)
            if (entry.first == thread && entry.second == value)
                return true;
        return false;
    }

    void clear()
    {
        const std::lock_guard lock(mutex);
        queue.clear();
    }

private:
    std::condition_variable arrived;
};

}  // namespace app
