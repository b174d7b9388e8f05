#pragma once

#include <memory>

#include <tiffio.h>

namespace lumaret::internal {

struct tiff_closer {
    void operator()(TIFF* file) const { TIFFClose(file); }
};

// An open TIFF file, closed on every path.
using tiff_handle = std::unique_ptr<TIFF, tiff_closer>;

}  // namespace lumaret::internal
