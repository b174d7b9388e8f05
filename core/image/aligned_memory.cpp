#include "core/image/aligned_memory.hpp"

#include <sys/mman.h>

#include <cstdlib>

namespace lumaret::internal {

namespace {

// Whole images are large: on 2 MiB pages the kernel takes one fault where it
// would otherwise take 512, which is most of the cost of a fresh image.
constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;
constexpr std::size_t HUGE_PAGE_WORTHWHILE = 4 * HUGE_PAGE;

}  // namespace

void* aligned_allocate(std::size_t bytes) noexcept
{
    if (bytes == 0)
        return nullptr;
    const bool large = bytes >= HUGE_PAGE_WORTHWHILE;
    void* block = nullptr;
    if (posix_memalign(&block, large ? HUGE_PAGE : ALIGNMENT, bytes) != 0)
        return nullptr;
    if (large)
        ::madvise(block, bytes / HUGE_PAGE * HUGE_PAGE, MADV_HUGEPAGE);
    return block;
}

void aligned_free(void* block) noexcept
{
    std::free(block);
}

}  // namespace lumaret::internal
