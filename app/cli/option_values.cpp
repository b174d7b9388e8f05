/*
 * Reads numbers and regions from option texts and throws usage_error with the option's name when
 * they do not fit. number_in and region both go through numbers_in, which checks count and range.
 */
#include "app/cli/option_values.hpp"

#include <cmath>
#include <sstream>

#include <fmt/format.h>

#include "app/cli/usage_error.hpp"

namespace app::cli {

namespace {

// The number the whole text spells, or NaN.
float parse_number(const std::string& text)
{
    // stof stops at the first character it cannot use: for "0.5x" `used` is 3 of 4, so the text is
    // refused.
    std::size_t used = 0;
    try {
        const float value = std::stof(text, &used);
        return used == text.size() ? value : NAN;
    } catch (const std::exception&) {
        return NAN;  // no number, or one out of a float's range
    }
}

}  // namespace

std::vector<float> numbers_in(const std::string& option, const std::string& text, std::size_t count, float lowest,
                              float highest)
{
    const std::string expected = count == 1 ? "a number" : fmt::format("{} comma-separated numbers", count);
    std::vector<float> values;
    std::istringstream fields(text);
    for (std::string field; std::getline(fields, field, ',');)
        values.push_back(parse_number(field));
    // getline yields no field after a final comma, so "1,2," would pass for two numbers without
    // the second test.
    if (values.size() != count || (!text.empty() && text.back() == ','))
        throw usage_error(fmt::format("{} expects {}, not \"{}\"", option, expected, text));
    // NaN compares false with both bounds, so isfinite is what catches unreadable fields, such as
    // the empty one in "1,,2".
    for (const float value : values)
        if (!std::isfinite(value) || value < lowest || value > highest)
            throw usage_error(fmt::format("{} expects {} from {} to {}, not \"{}\"", option, expected, lowest, highest,
                                          text));
    return values;
}

float number_in(const std::string& option, const std::string& text, float lowest, float highest)
{
    return numbers_in(option, text, 1, lowest, highest)[0];
}

lumaret::crop_region region(const std::string& option, const std::string& text)
{
    const std::vector<float> corners = numbers_in(option, text, 4, 0.0f, 1.0f);
    const lumaret::crop_region result{corners[0], corners[1], corners[2], corners[3], false};
    // Equal corners are refused too, so a region always has some width and height.
    if (result.x0 >= result.x1 || result.y0 >= result.y1)
        throw usage_error(fmt::format("{} needs 0 <= X0 < X1 <= 1 and 0 <= Y0 < Y1 <= 1, not \"{}\"", option, text));
    return result;
}

}  // namespace app::cli
