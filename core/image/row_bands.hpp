#pragma once

#include <algorithm>
#include <thread>
#include <vector>

namespace lumaret::internal {

// Runs `rows(first, end)` over bands of `height` rows, one band per thread
// (`threads` 0: one per core), and returns when all are done.
template <typename Rows>
void in_bands(int height, int threads, const Rows& rows)
{
    if (height <= 0)
        return;
    const int workers = std::clamp(threads > 0 ? threads : int(std::thread::hardware_concurrency()), 1, height);
    std::vector<std::thread> pool;
    for (int w = 1; w < workers; ++w)
        pool.emplace_back([&, w] { rows(w * height / workers, (w + 1) * height / workers); });
    rows(0, height / workers);
    for (std::thread& worker : pool)
        worker.join();
}

}  // namespace lumaret::internal
