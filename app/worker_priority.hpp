#pragma once

namespace app {

// Lowers the calling thread's scheduling priority (and that of the threads it starts)
// so that the window keeps drawing while a worker keeps every core busy.
void lower_thread_priority();

}  // namespace app
