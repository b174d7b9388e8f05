/*
 * Switches OpenCV's own threading off, once per process however many threads call it.
 */
#include "core/image/opencv_threads.hpp"

#include <mutex>

#include <opencv2/core/utility.hpp>

namespace lumaret::internal {

void run_opencv_in_the_calling_thread()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(0); });
}

}  // namespace lumaret::internal
