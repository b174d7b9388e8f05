#pragma once

#include "app/state/commands.hpp"

namespace app {

// Logs a worker's start and lowers its scheduling priority (and that of the threads
// it starts), so that the window keeps drawing while a worker keeps every core busy.
void start_worker_thread(thread_identifier identifier);

}  // namespace app
