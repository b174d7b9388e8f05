#pragma once

#include <cstddef>

namespace lumaret::internal {

// Every pixel buffer starts on, and every image row is padded to, this boundary,
// so whole rows can be processed with wide vector instructions.
inline constexpr std::size_t ALIGNMENT = 64;

// Null when the request is empty, too large or cannot be met.
void* aligned_allocate(std::size_t bytes) noexcept;
void aligned_free(void* block) noexcept;

constexpr std::size_t padded_row_bytes(std::size_t row_bytes) noexcept
{
    return (row_bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
}

}  // namespace lumaret::internal
