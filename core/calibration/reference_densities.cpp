#include "core/calibration/reference_densities.hpp"

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "core/settings/file_checks.hpp"

namespace lumaret {

namespace {

constexpr std::size_t LONGEST_LINE = 255;
constexpr std::uintmax_t LARGEST_FILE = 1 << 20;  // a table of a few hundred numbers
constexpr const char* SEPARATORS = " \t,";

bool is_blank(const std::string& line)
{
    return line.find_first_not_of(SEPARATORS) == std::string::npos;
}

// Whether a field is a word: it begins with a letter, quotes aside, and is no "inf"
// or "nan" (numbers, refused as values later).
bool is_word(const std::string& field)
{
    const std::size_t start = field.find_first_not_of(" \"");
    if (start == std::string::npos || !std::isalpha(static_cast<unsigned char>(field[start])))
        return false;
    std::string word = field.substr(start);
    while (!word.empty() && (word.back() == '"' || word.back() == ' '))
        word.pop_back();
    for (char& c : word)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return word != "inf" && word != "nan" && word != "infinity";
}

// The line without a first field that names the row ("A1", "Dark skin", as charts'
// tables carry them): a word where numbers follow. Fields are separated by commas or
// tabs where the line has them, else by spaces.
std::string without_name(const std::string& line)
{
    const bool delimited = line.find_first_of(",\t") != std::string::npos;
    const std::size_t start = line.find_first_not_of(" \t,");
    if (start == std::string::npos)
        return line;
    const std::size_t end = line.find_first_of(delimited ? ",\t" : " ", start);
    if (end == std::string::npos || !is_word(line.substr(start, end - start)))
        return line;
    return line.substr(end);
}

// A line of words, such as "red,green,blue" or "\"L*\",\"a*\",\"b*\"" as spreadsheets
// quote them: no number where the line starts.
bool is_header(const std::string& line)
{
    const std::size_t start = line.find_first_not_of(" \t,\"");
    return start != std::string::npos && std::isalpha(static_cast<unsigned char>(line[start])) &&
           std::strchr("iInN", line[start]) == nullptr;  // not "inf" or "nan", refused as numbers below
}

}  // namespace

number_table read_number_table(const std::string& path)
{
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error(fmt::format("Reference file \"{}\": {}", path, why));
    };
    if (!std::filesystem::exists(path))
        fail("there is no such file");
    check_input_file(path, "Reference file", LARGEST_FILE);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        fail("it cannot be opened");

    number_table table;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (number == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.erase(0, 3);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > LONGEST_LINE)
            fail(fmt::format("line {} is longer than {} characters", number, LONGEST_LINE));
        line = without_name(line);
        if (is_blank(line) || (table.rows == 0 && is_header(line)))
            continue;

        int count = 0;
        std::size_t position = line.find_first_not_of(SEPARATORS);
        while (position < line.size()) {
            std::size_t used = 0;
            double value = NAN;
            try {
                value = std::stod(line.substr(position), &used);
            } catch (const std::exception&) {
                used = 0;
            }
            const std::size_t end = used == 0 ? line.find_first_of(SEPARATORS, position) : position + used;
            const std::string text = line.substr(position, end == std::string::npos ? end : end - position);
            if (used == 0 || !std::isfinite(value))
                fail(fmt::format("line {}: \"{}\" is not a finite number", number, text));
            table.values.push_back(value);
            ++count;
            position += used;
            // One separator of any kind, then any spaces, tabs and commas.
            if (position < line.size())
                ++position;
            while (position < line.size() && std::strchr(SEPARATORS, line[position]) != nullptr)
                ++position;
        }
        if (table.rows > 0 && count != table.columns)
            fail(fmt::format("line {} has {} numbers where the lines before have {}", number, count, table.columns));
        table.columns = count;
        ++table.rows;
    }
    if (table.rows == 0)
        fail("it holds no numbers");
    return table;
}

}  // namespace lumaret
