/*
 * Maps between a frame as the sensor recorded it and as it is shown, with the mirror applied
 * before the clockwise turn. Images go through one per-pixel placement loop into a new buffer,
 * whose sides swap at 90 and 270 degrees. Crops go through matching formulas on fractions, in
 * either direction. The placement loop, shown_region and its inverse sensor_region must agree, so
 * a change to one needs the same change in the others.
 */
#include "core/image/orientation.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace lumaret {

namespace {

// Where the sensor pixel (x, y) of a width x height frame lands in the frame as shown.
template <typename Place>
void for_each_placement(int width, int height, const frame_orientation& orientation, Place place)
{
    // On a 3 x 2 frame turned by 90 degrees, (0, 0) lands at (1, 0), the top right of the 2 x 3
    // result, and (2, 1) lands at (0, 2).
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int u = orientation.mirror ? width - 1 - x : x;
            switch (orientation.degrees) {
            case 90: place(x, y, height - 1 - y, u); break;
            case 180: place(x, y, width - 1 - u, height - 1 - y); break;
            case 270: place(x, y, y, width - 1 - u); break;
            default: place(x, y, u, y); break;
            }
        }
}

bool turns_sides(const frame_orientation& orientation)
{
    return orientation.degrees == 90 || orientation.degrees == 270;
}

}  // namespace

// The flip code counts only for CAMERA_ROTATION; other rotations pass through unchanged.
frame_orientation orientation_for(int rotation, bool mirror, int flip)
{
    return {rotation == CAMERA_ROTATION ? degrees_of_flip(flip) : rotation, mirror};
}

int degrees_of_flip(int flip)
{
    switch (flip) {
    case 3: return 180;
    case 5: return 270;
    case 6: return 90;
    default: return 0;
    }
}

// With 90 degrees and no mirror, shown x 0..0.5, y 0..0.25 comes from sensor x 0..0.25, y 0.5..1.
crop_region sensor_region(const crop_region& shown, const frame_orientation& orientation)
{
    // Undo the turn, then the mirror, on both corners.
    const auto to_sensor = [&](float u, float v) -> std::pair<float, float> {
        float x = u, y = v;
        switch (orientation.degrees) {
        case 90: x = v, y = 1.0f - u; break;
        case 180: x = 1.0f - u, y = 1.0f - v; break;
        case 270: x = 1.0f - v, y = u; break;
        default: break;
        }
        return {orientation.mirror ? 1.0f - x : x, y};
    };
    const auto [ax, ay] = to_sensor(shown.x0, shown.y0);
    const auto [bx, by] = to_sensor(shown.x1, shown.y1);
    // A turn or mirror can swap which corner lies nearer the origin, so min and max put the edges
    // back in order.
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by), shown.excluded};
}

crop_region shown_region(const crop_region& sensor, const frame_orientation& orientation)
{
    const auto to_shown = [&](float x, float y) -> std::pair<float, float> {
        // Fractions use 1 - x where the pixel loop uses width - 1 - x, because edges are mapped
        // here rather than pixel indices.
        const float u = orientation.mirror ? 1.0f - x : x;
        switch (orientation.degrees) {
        case 90: return {1.0f - y, u};
        case 180: return {1.0f - u, 1.0f - y};
        case 270: return {y, 1.0f - u};
        default: return {u, y};
        }
    };
    const auto [ax, ay] = to_shown(sensor.x0, sensor.y0);
    const auto [bx, by] = to_shown(sensor.x1, sensor.y1);
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by), sensor.excluded};
}

internal::image_base<float> shown_image(internal::image_base<float>&& image, const frame_orientation& orientation)
{
    // Nothing to turn: the buffer itself is handed on and no pixel is copied.
    if (orientation == frame_orientation{})
        return std::move(image);
    const bool sides = turns_sides(orientation);
    internal::image_base<float> turned(sides ? image.height : image.width, sides ? image.width : image.height);
    for_each_placement(image.width, image.height, orientation, [&](int x, int y, int u, int v) {
        std::memcpy(turned.row(v) + 3 * u, image.row(y) + 3 * x, 3 * sizeof(float));
    });
    return turned;
}

// Both pictures are packed without row padding, so offsets follow from the widths alone. The
// source is only read and stays the caller's.
internal::buffer_container<unsigned char> shown_packed(const unsigned char* pixels, int& width, int& height,
                                                       const frame_orientation& orientation)
{
    const bool sides = turns_sides(orientation);
    const int turned_width = sides ? height : width;
    internal::buffer_container<unsigned char> turned(3 * width * height);
    for_each_placement(width, height, orientation, [&](int x, int y, int u, int v) {
        std::memcpy(turned.data + 3 * (std::size_t(v) * std::size_t(turned_width) + std::size_t(u)),
                    pixels + 3 * (std::size_t(y) * std::size_t(width) + std::size_t(x)), 3);
    });
    // Must wait until the loop is done: its lambda reads width by reference to find the source
    // pixel.
    if (sides)
        std::swap(width, height);
    return turned;
}

}  // namespace lumaret
