#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/image/buffer_container.hpp"
#include "core/image/image.hpp"

namespace lumaret {

// A reusable three-channel histogram of 16-bit samples over regions of one size,
// whose mode measures a uniform area.
class histogram {
public:
    histogram(int width, int height, int bin_width);

    // The middle level of the most populated bin of each channel of the region that
    // starts at `source` (interleaved RGB; rows `step` bytes apart). `size` must be
    // the region size given to the constructor and `n` must be 3.
    void dominant_color(const unsigned short* source, int step, const std::array<int, 2>& size,
                        unsigned short* color, int n);

    int bins() const { return bin_count; }

private:
    int width;
    int height;
    int bin_width;
    int bin_count;
    std::array<internal::buffer_container<unsigned int>, 3> counts;
    std::array<internal::buffer_container<float>, 3> boundaries;
};

// The number of pixels of each of the 256 grey levels.
void histogram_8u(const mono::monochrome_base<unsigned char>& image, std::vector<std::uint64_t>& counts);

// The most frequent grey level among lo..hi inclusive (the lowest wins a tie); 255
// when hi < lo or no level of the range occurs.
std::uint8_t dominant(const mono::monochrome_base<unsigned char>& image, std::uint8_t lo, std::uint8_t hi);

}  // namespace lumaret
