#include "app/workers/worker_start.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

namespace app {

void start_worker_thread(thread_identifier identifier)
{
    spdlog::info("Thread {} started (thread id {})", identifier, ::gettid());
    // On Linux the nice value belongs to the thread; threads it creates inherit it.
    constexpr int WORKER_NICENESS = 10;
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), WORKER_NICENESS) != 0)
        spdlog::warn("Unable to lower the priority of thread {}", ::gettid());
}

}  // namespace app
