#pragma once

#include <array>
#include <optional>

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
    int block = 0;        // side of the search's blocks, in pixels
};

// A picture lying turned on the sensor: its centre and size in sensor pixels (a
// pixel's centre at +0.5) and the degrees it is turned clockwise as the sensor sees
// it. A point (p, q) from the picture's centre, along its width and height, lies at
// centre + (p cos a - q sin a, p sin a + q cos a).
struct turned_rectangle {
    double centre_x = 0.0, centre_y = 0.0;
    double width = 0.0, height = 0.0;
    double angle = 0.0;
};

// The picture's sides to the pixel and its turn, and how sure they are: the share of
// lines across the sides seen that meet them where the fitted sides run, halved when
// the sides do not agree on the turn; 0 when a side is met by too few lines and
// cannot be placed from the other by the picture's known size.
struct picture_sides {
    turned_rectangle rectangle;
    float confidence = 0.0f;
    int steadied = 0;  // sides placed from the one opposite by the picture's known size
};

// Finds the picture on a frame whose film base is `base` (camera densities, -log10 of
// the value over 65535): what surrounds it (bare film, light that passes no film,
// the holder) reaches the frame's edge; the picture is the largest part left, edge
// print and the neighbouring frames' edges being islands apart from it. The whole
// frame when nothing around the picture is seen, or too little is left.
picture_area find_picture(const camera_frame& frame, const density_triple& base);

// The picture's edges to the pixel, turned up to MOST_TURN degrees: across each side
// of a framed area, lines looking inwards from beyond it for the first pixels that are
// picture rather than what surrounds it; a straight line fitted through where they
// meet it, a line that strays (edge print, dust, a picture edge as thin as the base)
// left out. Where the picture's size in pixels (width, height) is known (the roll's),
// a side too thin to be seen is placed from the side opposite. Confidence 0 for an
// area not framed.
picture_sides picture_edges(const camera_frame& frame, const density_triple& base, const picture_area& area,
                            const std::optional<std::array<double, 2>>& size = std::nullopt);

inline constexpr double MOST_TURN = 10.0;
// The confidence below which a picture's sides are not relied on.
inline constexpr float SURE_SIDES = 0.6f;
// What automatic crop insets the picture by, as a share of the frame's shorter side:
// a few pixels of a half-size frame, past the softened edge.
inline constexpr float DEFAULT_CROP_MARGIN = 0.003f;

// The pixels of a picture lying square (its turn ignored), its edges on the nearest
// pixel edges, right and bottom exclusive, within the frame.
image_region square_bounds(const turned_rectangle& rectangle, int width, int height);

}  // namespace lumaret
