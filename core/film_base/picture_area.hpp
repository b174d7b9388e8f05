#pragma once

#include "core/image/density.hpp"
#include "core/image/region.hpp"
#include "core/raw/camera_frame.hpp"

namespace lumaret {

// Where the picture lies on a frame as a camera scans it: inside the bare film around
// it (the rebate, the gaps between frames), so not the sprocket holes and the light
// past the film's edge, not the holder beyond the film, not the edge print in the
// rebate, not the edges of the neighbouring frames.
struct picture_area {
    image_region bounds;  // sensor pixels, right and bottom exclusive
    bool framed = false;  // something not the picture was seen around it
};

// Finds the picture on a frame whose film base is `base` (camera densities, -log10 of
// the value over 65535): what surrounds it (bare film, light that passes no film,
// the holder) reaches the frame's edge; the picture is the largest part left, edge
// print and the neighbouring frames' edges being islands apart from it. The whole
// frame when nothing around the picture is seen, or too little is left.
picture_area find_picture(const camera_frame& frame, const density_triple& base);

// The picture's edges to the pixel: each side of a framed area moved, within two of
// the search's blocks, to the first line from outside where most pixels are picture
// rather than what surrounds it. An area not framed is returned as it is.
picture_area picture_edges(const camera_frame& frame, const density_triple& base, const picture_area& area);

}  // namespace lumaret
