#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/conversion/chain_options.hpp"
#include "core/conversion/film_curve.hpp"
#include "core/image/buffer_container.hpp"
#include "core/image/image.hpp"
#include "core/image/orientation.hpp"
#include "core/image/region.hpp"
#include "core/raw/processor.hpp"
#include "core/settings/configuration.hpp"

namespace lumaret {

// What one conversion needs besides the configuration.
struct program_arguments {
    std::string error;     // a failure reported instead of thrown
    bool not_raw = false;  // with error: nor does the file name say RAW
    std::string input_path;
    bool directory = false;
    std::string film;
    std::string calibration;
    std::string output_path;
    float base_density[3]{-100.0f, -100.0f, -100.0f};  // the roll's film base, red, green, blue
    image_region region;                                // derived from crop at every conversion
    crop_region crop;
    int threads = 0;  // threads of the pixel conversion; 0 for one per core

    // Neutral balance: regions of this frame that should be neutral, camera densities
    // above the base measured on neutral regions of other frames, and what came of them.
    std::vector<crop_region> neutral_regions;
    std::vector<std::array<float, 3>> neutral_densities;
    std::array<float, 3> neutral_gains{1.0f, 1.0f, 1.0f};
    float exposure = 0.0f;  // EV of the scene model's gain, as chosen for the last conversion
};

// Progress shared with a viewer: complete of total steps, both under the mutex.
struct progress {
    float complete = 0.0f;
    float total = 0.0f;
    mutable std::mutex progress_mutex;
};

// Decodes arguments.input_path into a fresh processor and converts it into `image`
// (samples 0..65535). A file that cannot be opened is reported in arguments.error
// (false) when report_open_error is set, else thrown. An excluded image is opened only.
bool process_image(std::unique_ptr<processor>& raw, program_arguments& arguments, const configuration& settings,
                   const tone_lut& lut, const float* transform, const float* cct, bool root, const film_curve& curve,
                   bool report_open_error, internal::image_base<float>& image, image_data* camera,
                   progress* progress);

// Converts what `raw` already holds, with the current arguments and settings.
void postprocess_image(std::unique_ptr<processor>& raw, program_arguments& arguments, const configuration& settings,
                       const tone_lut& lut, const float* transform, const float* cct, bool root,
                       const film_curve& curve, internal::image_base<float>& image, image_data* camera,
                       progress* progress, bool reset_progress);

// How a frame is shown: the rotation asked for (or the camera's, from LibRaw's
// flip code) and the mirror.
frame_orientation orientation_for(int rotation, bool mirror, int flip);

// What neutral balance and automatic exposure chose for the last conversion, as
// "neutral balance gains red R, green 1, blue B; exposure +E EV", the parts that
// apply; empty when neither did.
std::string describe_color_choices(const configuration& settings, const program_arguments& arguments);

namespace internal {

// The pixel conversion of a decoded region, with 3 x 3 or 3 x 6 matrices.
image_base<float> convert_image_data_linear(const libraw_data_t& decoded, const tone_lut& lut, const float* transform,
                                            const float* cct, const film_curve& curve, float dmin, float dmax,
                                            const image_region& region, float* minimum, float* maximum,
                                            int threads, const chain_options& options = {});
image_base<float> convert_image_data_root(const libraw_data_t& decoded, const tone_lut& lut, const float* transform,
                                          const float* cct, const film_curve& curve, float dmin, float dmax,
                                          const image_region& region, float* minimum, float* maximum, int threads,
                                          const chain_options& options = {});

// The pixel rectangle of a crop on a width x height image.
image_region region_from_crop(const crop_region& crop, int width, int height);

}  // namespace internal

}  // namespace lumaret
