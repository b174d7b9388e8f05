#pragma once

#include <cstddef>

struct GLFWimage;

namespace embedded {

// Roboto Regular, as a TrueType file.
extern const unsigned char roboto_regular[];
extern const std::size_t roboto_regular_size;

// The application's 400 x 400 RGBA icon, decoded on first use.
const GLFWimage* icon();

}  // namespace embedded
