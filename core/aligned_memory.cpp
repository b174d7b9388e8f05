/*
 * Hands out heap blocks aligned to ALIGNMENT, to be released through aligned_free; zero bytes or a
 * failed allocation give a null pointer.
 */
#include "core/aligned_memory.hpp"

#include <cstdlib>

namespace lumaret::internal {

void* aligned_allocate(std::size_t bytes) noexcept
{
    if (bytes == 0)
        return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, ALIGNMENT, bytes) != 0)
        return nullptr;
    return block;
}

void aligned_free(void* block) noexcept
{
    std::free(block);
}

}  // namespace lumaret::internal
