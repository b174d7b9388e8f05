#include "core/conversion/positive_output.hpp"

#include "core/conversion/tiff_writer.hpp"

namespace app {

void write_positive(const lumaret::internal::image_base<float>& positive, const std::string& path,
                    const lumaret::image_data& camera)
{
    const lumaret::internal::image_base<unsigned short> samples(positive);
    lumaret::save_tiff(path, samples, camera);
}

}  // namespace app
