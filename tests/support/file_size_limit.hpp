#pragma once

#include <sys/resource.h>

#include <csignal>

namespace testing_support {

// Runs `action` with writes beyond `bytes` failing (EFBIG), which no permission
// check can bypass, not even root's: the way to make a write fail part-way.
template <typename Action>
auto with_file_size_limit(rlim_t bytes, Action&& action)
{
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous_limit{};
    getrlimit(RLIMIT_FSIZE, &previous_limit);
    rlimit limit = previous_limit;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    const auto result = action();
    setrlimit(RLIMIT_FSIZE, &previous_limit);
    std::signal(SIGXFSZ, previous_handler);
    return result;
}

}  // namespace testing_support
