#pragma once

#include <array>
#include <vector>

#include "core/calibration/selection.hpp"
#include "core/image/image.hpp"

namespace lumaret {

// Labels the 8-connected regions of non-zero pixels of `mask` in the region at
// `origin` of `size`; `selections` receives each label's bounding box and pixel
// count (the background first), in fractions of the whole mask. Returns the index of
// the largest region (of equal ones, the first to reach that size in raster order),
// or 0 when only one label occurs.
int label(mono::monochrome_base<unsigned char>& mask, const std::array<int, 2>& origin,
          const std::array<int, 2>& size, std::vector<selection>& selections);

}  // namespace lumaret
