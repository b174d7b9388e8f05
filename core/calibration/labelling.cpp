/*
 * Wraps a window of the mask as an OpenCV matrix over the same pixels, has OpenCV number its
 * connected regions, then gathers each region's box and pixel count from the label image. Boxes
 * stay in window coordinates until the end, when the origin is added and they are divided by the
 * size of the whole mask. The mask itself is only read.
 */
#include "core/calibration/labelling.hpp"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

#include "core/image/opencv_threads.hpp"

namespace lumaret {

namespace {

struct region_box {
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
    long long count = 0;
};

}  // namespace

int label(mono::monochrome_base<unsigned char>& mask, const std::array<int, 2>& origin,
          const std::array<int, 2>& size, std::vector<selection>& selections)
{
    if (origin[0] < 0 || origin[1] < 0 || size[0] <= 0 || size[1] <= 0 || origin[0] + size[0] > mask.width ||
        origin[1] + size[1] > mask.height)
        throw std::runtime_error(fmt::format("Label Markers failed: error code {}", -6));
    const cv::Mat region = cv::Mat(mask.height, mask.width, CV_8UC1, mask.data, std::size_t(mask.step))(
        cv::Rect(origin[0], origin[1], size[0], size[1]));
    internal::run_opencv_in_the_calling_thread();
    cv::Mat labels;
    const int label_count = cv::connectedComponents(region, labels, 8, CV_32S);

    // One pass in raster order, as the largest region is chosen by when it grows.
    std::vector<region_box> boxes(static_cast<std::size_t>(label_count));
    std::vector<bool> seen(std::size_t(label_count), false);
    int best = -1;
    long long best_count = 0;
    int distinct = 0;
    for (int y = 0; y < size[1]; ++y) {
        const int* row = labels.ptr<int>(y);
        for (int x = 0; x < size[0]; ++x) {
            const auto value = std::size_t(row[x]);
            region_box& box = boxes[value];
            if (!seen[value]) {
                seen[value] = true;
                ++distinct;
                box = {x, y, x, y, 0};
            }
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            // Rows are visited downwards, so the current row is the lowest so far, and top keeps
            // the value set at the label's first pixel.
            box.bottom = y;
            ++box.count;
            // Label 0, the background, never competes, however large it is.
            if (value != 0 && box.count > best_count) {
                best_count = box.count;
                best = int(value);
            }
        }
    }

    selections.clear();
    const float width = float(mask.width);
    const float height = float(mask.height);
    int best_index = 0;
    for (int value = 0; value < label_count; ++value) {
        if (!seen[std::size_t(value)])
            continue;  // no background in a mask without zeros
        const region_box& box = boxes[std::size_t(value)];
        // Skipped labels shift the indices: in a mask without zeros, label 1 lands at index 0, so
        // the position is taken here and not from the label.
        if (value == best)
            best_index = int(selections.size());
        // Box edges are inclusive, hence the + 1: left 3 and right 5 make a width of 3 pixels.
        selections.push_back({float(origin[0] + box.left) / width, float(origin[1] + box.top) / height,
                              float(box.right - box.left + 1) / width, float(box.bottom - box.top + 1) / height,
                              float(box.count) / width / height});
    }
    return distinct == 1 ? 0 : best_index;
}

}  // namespace lumaret
