#pragma once

#include <cstdint>

#include "core/image/buffer_container.hpp"
#include "core/image/image.hpp"

namespace lumaret {

// A reusable nearest-neighbour resampler between two fixed sizes of 8-bit RGB images.
class resize {
public:
    std::int32_t source_width;
    std::int32_t source_height;
    std::int32_t destination_width;
    std::int32_t destination_height;

    resize(int source_width, int source_height, int destination_width, int destination_height);
    resize(const resize&) = delete;
    resize& operator=(const resize&) = delete;

    void process(const internal::image_base<unsigned char>& source,
                 internal::image_base<unsigned char>& destination) const;

private:
    // Prepared once: the source sample offset of each destination column and the
    // source row of each destination row.
    internal::buffer_container<unsigned int> column_offsets;
    internal::buffer_container<unsigned int> source_rows;
};

}  // namespace lumaret
