/*
 * Takes a picture out of a camera frame, either by resampling a turned rectangle or by copying a
 * block of pixels, and carries crop regions over to the result. Both ways start from
 * without_pixels(frame) and then attach a new pixel buffer. straightened_picture maps upright
 * pixels into the frame by a rotation about the picture's centre; on_upright_picture applies the
 * opposite rotation, so the two must keep the same sign and centre.
 */
#include "core/film_base/straightened_picture.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include "core/image/opencv_threads.hpp"

namespace lumaret {

bool square_enough(const turned_rectangle& picture)
{
    // Corners lie farthest from the centre and so move most. For 6000 x 4000 pixels the half
    // diagonal is 3606: a turn of 0.007 degrees moves a corner by 0.44 pixels and passes, 0.01
    // degrees moves it by 0.63 and does not.
    const double half_diagonal = std::hypot(picture.width, picture.height) / 2.0;
    return half_diagonal * std::fabs(std::sin(picture.angle * std::numbers::pi / 180.0)) < 0.5;
}

camera_frame straightened_picture(const camera_frame& frame, const turned_rectangle& picture, double margin)
{
    const int width = int(std::lround(picture.width - 2.0 * margin));
    const int height = int(std::lround(picture.height - 2.0 * margin));
    if (width < 1 || height < 1)
        throw std::runtime_error(fmt::format("the picture ({:.0f} x {:.0f} pixels) is smaller than its margins",
                                             picture.width, picture.height));
    camera_frame upright = without_pixels(frame);
    upright.pixels = internal::image_base<unsigned short>(width, height);

    // Each upright pixel's centre, taken from the picture's corner along its turned
    // sides; OpenCV puts a pixel's centre at its index, hence the half pixels.
    const double angle = picture.angle * std::numbers::pi / 180.0;
    const double cosine = std::cos(angle), sine = std::sin(angle);
    // Offset of the first upright pixel's centre from the picture's centre. With angle 0, width 4
    // and centre_x 10, p is -1.5 and the matrix starts at 10 - 1.5 - 0.5 = 8, so columns 8 to 11
    // are read.
    const double p = -width / 2.0 + 0.5, q = -height / 2.0 + 0.5;
    const double into[2][3] = {
        {cosine, -sine, picture.centre_x + cosine * p - sine * q - 0.5},
        {sine, cosine, picture.centre_y + sine * p + cosine * q - 0.5},
    };
    internal::run_opencv_in_the_calling_thread();
    const cv::Mat source(frame.pixels.height, frame.pixels.width, CV_16UC3,
                         const_cast<unsigned short*>(frame.pixels.data), std::size_t(frame.pixels.step));
    // Both matrices wrap existing memory without copying. The target already has the size and type
    // warpAffine asks for, so OpenCV writes into upright's buffer instead of allocating its own.
    cv::Mat target(height, width, CV_16UC3, upright.pixels.data, std::size_t(upright.pixels.step));
    // The matrix leads from upright to frame; without WARP_INVERSE_MAP OpenCV would take it for
    // the other direction and invert it. Positions beyond the frame repeat its edge pixels.
    cv::warpAffine(source, target, cv::Mat(2, 3, CV_64F, const_cast<double*>(&into[0][0])), target.size(),
                   cv::INTER_CUBIC | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return upright;
}

camera_frame cut_out(const camera_frame& frame, const image_region& region)
{
    const image_region within = internal::intersection(region, {0, 0, frame.pixels.width, frame.pixels.height});
    camera_frame part = without_pixels(frame);
    // A width or height of zero or less makes this constructor throw.
    part.pixels = internal::image_base<unsigned short>(within.right - within.left, within.bottom - within.top);
    // Row by row, since the two buffers have different steps.
    for (int y = 0; y < part.pixels.height; ++y)
        std::copy_n(frame.pixels.row(within.top + y) + 3 * within.left, 3 * part.pixels.width, part.pixels.row(y));
    return part;
}

crop_region on_upright_picture(const crop_region& region, const camera_frame& frame, const turned_rectangle& picture,
                               const camera_frame& upright)
{
    const double angle = picture.angle * std::numbers::pi / 180.0;
    const double cosine = std::cos(angle), sine = std::sin(angle);
    const double width = upright.pixels.width, height = upright.pixels.height;
    // Reversed bounds, to be narrowed by the corners. A region wholly to the right of the picture
    // keeps left at width, and after clamping is empty at the right edge.
    double left = width, top = height, right = 0.0, bottom = 0.0;
    for (const float x : {region.x0, region.x1})
        for (const float y : {region.y0, region.y1}) {
            // The corner from the picture's centre, turned back along its sides.
            const double dx = x * frame.pixels.width - picture.centre_x, dy = y * frame.pixels.height - picture.centre_y;
            // The transpose of the rotation in straightened_picture. At 90 degrees a corner 10
            // pixels below the centre (dx 0, dy 10) lands 10 to the right of it. The inset is
            // equal on opposite sides, so the upright picture's middle is still the rectangle's
            // centre.
            const double p = cosine * dx + sine * dy + width / 2.0, q = -sine * dx + cosine * dy + height / 2.0;
            left = std::min(left, p), right = std::max(right, p);
            top = std::min(top, q), bottom = std::max(bottom, q);
        }
    return {float(std::clamp(left / width, 0.0, 1.0)), float(std::clamp(top / height, 0.0, 1.0)),
            float(std::clamp(right / width, 0.0, 1.0)), float(std::clamp(bottom / height, 0.0, 1.0)), false};
}

}  // namespace lumaret
