#pragma once

#include <exception>
#include <string>

namespace testing_support {

// The text of the exception that `action` throws, or "no exception".
template <typename Action>
std::string error_message(Action&& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no exception";
}

}  // namespace testing_support
