#pragma once

#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace app {

// Commands for all threads in one FIFO; each thread takes only its own. Polled, with
// no condition variable: a thread notices a command at its next poll.
template <typename Identifier, typename Command>
class command_queue {
public:
    std::deque<std::pair<Identifier, Command>> queue;
    std::mutex mutex;
    float period = 100.0f;  // milliseconds between polls

    void send(const Identifier& thread, const Command& value)
    {
        const std::lock_guard lock(mutex);
        queue.emplace_back(thread, value);
    }

    // Waits about `timeout` milliseconds for the oldest command addressed to `thread`.
    bool receive(const Identifier& thread, Command& value, float timeout)
    {
        const int polls = static_cast<int>(std::ceil(timeout / period));
        for (int poll = 0; poll < polls; ++poll) {
            {
                const std::lock_guard lock(mutex);
                for (auto entry = queue.begin(); entry != queue.end(); ++entry)
                    if (entry->first == thread) {
                        value = entry->second;
                        queue.erase(entry);
                        return true;
                    }
            }
            if (period > 0.0f)
                std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<long long>(std::ceil(period * 1e6))));
        }
        return false;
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
};

}  // namespace app
