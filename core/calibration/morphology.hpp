#pragma once

#include <array>
#include <cstdint>

#include "core/image/image.hpp"

namespace lumaret {

// Grey-level closing (dilation, then erosion) with a full rectangular structuring
// element anchored at its centre; pixels beyond the edges repeat the edge.
class morphology {
public:
    morphology(const std::array<std::int64_t, 2>& size, const std::array<std::int64_t, 2>& mask);

    void close(const mono::monochrome_base<unsigned char>& source, mono::monochrome_base<unsigned char>& destination);

private:
    std::array<std::int64_t, 2> size;
    std::array<std::int64_t, 2> mask;
};

}  // namespace lumaret
