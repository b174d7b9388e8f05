#include "core/conversion/positive_output.hpp"

#include "core/conversion/tiff_writer.hpp"

namespace lumaret {

void write_positive(const internal::image_base<float>& positive, const std::string& path,
                    const image_data& camera)
{
    const internal::image_base<unsigned short> samples(positive);
    save_tiff(path, samples, camera);
}

}  // namespace lumaret
