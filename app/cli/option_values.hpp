#pragma once

#include <string>
#include <vector>

#include "core/image/region.hpp"

namespace app::cli {

// Values of options given as text, checked: each throws usage_error naming the
// option and the text when it is not what the option takes.

// A finite number from lowest to highest.
float number_in(const std::string& option, const std::string& text, float lowest, float highest);

// `count` finite comma-separated numbers, each from lowest to highest.
std::vector<float> numbers_in(const std::string& option, const std::string& text, std::size_t count, float lowest,
                              float highest);

// X0,Y0,X1,Y1 in fractions of a frame, with 0 <= X0 < X1 <= 1 and 0 <= Y0 < Y1 <= 1.
lumaret::crop_region region(const std::string& option, const std::string& text);

}  // namespace app::cli
