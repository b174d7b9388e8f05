#pragma once

#include <exception>
#include <map>
#include <string>

namespace lumaret {

// LibRaw's error codes in the system's own words; look codes up with at().
extern const std::map<int, std::string> error_description;

// The failure of a calibration decode.
class libraw_error : public std::exception {
public:
    explicit libraw_error(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

}  // namespace lumaret
