#include "core/conversion/positive_output.hpp"

#include <vector>

#include "core/conversion/tiff_writer.hpp"
#include "core/image/rounding.hpp"

namespace lumaret {

void write_positive(const internal::image_base<float>& positive, const std::string& path,
                    const image_data& camera)
{
    // Row by row: a 16-bit copy of a whole frame would add half the positive's memory.
    // A grey positive's three channels are equal: one of them is written.
    const int channels = camera.grey ? 1 : 3;
    const std::size_t stride = camera.grey ? 3 : 1;
    std::vector<unsigned short> samples(std::size_t(channels) * std::size_t(positive.width));
    save_tiff(path, positive.width, positive.height, 16, channels,
              [&](int y) {
                  const float* in = positive.row(y) + (camera.grey ? 1 : 0);
                  for (std::size_t i = 0; i < samples.size(); ++i)
                      samples[i] = static_cast<unsigned short>(internal::round_saturate(in[i * stride], 65535.0f));
                  return static_cast<const void*>(samples.data());
              },
              camera);
}

}  // namespace lumaret
