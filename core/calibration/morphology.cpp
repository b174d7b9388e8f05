/*
 * Closes a grey-level image by running OpenCV directly on the caller's pixel buffers. The
 * constructor fixes the image size and the element size, and each call to close must bring images
 * of exactly that size.
 */
#include "core/calibration/morphology.hpp"

#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "core/image/opencv_threads.hpp"

namespace lumaret {

morphology::morphology(const std::array<std::int64_t, 2>& size, const std::array<std::int64_t, 2>& mask)
    : size(size), mask(mask)
{
    if (size[0] <= 0 || size[1] <= 0 || mask[0] <= 0 || mask[1] <= 0)
        throw std::runtime_error("Unable to initialise specification structure size for morphological operations");
}

void morphology::close(const mono::monochrome_base<unsigned char>& source,
                       mono::monochrome_base<unsigned char>& destination)
{
    if (source.width != destination.width || source.height != destination.height || source.width != size[0] ||
        source.height != size[1])
        throw std::runtime_error("Source and destination image must be of the same size");
    // The cast only satisfies the matrix constructor, which takes a non-const pointer; the source
    // is not written.
    const cv::Mat in(source.height, source.width, CV_8UC1, const_cast<unsigned char*>(source.data),
                     std::size_t(source.step));
    // Size and type already match the result, so OpenCV writes into the destination's own memory
    // instead of allocating.
    cv::Mat out(destination.height, destination.width, CV_8UC1, destination.data, std::size_t(destination.step));
    internal::run_opencv_in_the_calling_thread();
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(int(mask[0]), int(mask[1])));
    cv::morphologyEx(in, out, cv::MORPH_CLOSE, element, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}

}  // namespace lumaret
