#pragma once

namespace lumaret::internal {

// Target detection works on images of about 600 x 400 pixels, and frames convert side
// by side, on worker threads of their own: OpenCV's thread pool would only add threads
// to those. Called before OpenCV works.
void run_opencv_in_the_calling_thread();

}  // namespace lumaret::internal
