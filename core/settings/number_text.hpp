#pragma once

#include <string>

#include <fmt/format.h>

namespace lumaret {

// The double whose shortest decimal form is the float's own, so that a file reads
// 1.3 rather than 1.2999999523162842.
inline double as_written(float value)
{
    return std::stod(fmt::format("{}", value));
}

}  // namespace lumaret
