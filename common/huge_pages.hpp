#pragma once

namespace common {

// Restarts the program once with glibc's allocator tuned by `tunables` (tunables can
// only be set before a process starts). Returns only when no restart was needed, or
// when it could not be done; the program then runs untuned.
void restart_with_allocator_tunables(char** argv, const char* tunables);

// Transparent huge pages for large blocks: a 24-megapixel decode allocates a few
// hundred MiB, and on 4 KiB pages a third of its time goes to page faults.
inline constexpr const char* HUGE_PAGES = "glibc.malloc.hugetlb=1";

// For a batch of files: huge pages, and freed memory kept for the next file
// (no mmap, no trimming, one arena) instead of being faulted in and zeroed again.
inline constexpr const char* HUGE_PAGES_REUSED =
    "glibc.malloc.hugetlb=1:glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=4294967295:"
    "glibc.malloc.arena_max=1";

}  // namespace common
