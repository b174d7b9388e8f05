#include "core/calibration/reference_densities.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/settings/configuration.hpp"
#include "core/settings/file_checks.hpp"

namespace lumaret {

namespace {

constexpr std::size_t LONGEST_LINE = 255;

// The numbers of one line (its newline included, when it has one); false when a
// position holds no number.
template <typename T>
bool parse_line(const std::string& line, std::vector<T>& values, int& count)
{
    std::size_t position = 0;
    count = 0;
    while (position < line.size()) {
        std::size_t used = 0;
        T value{};
        try {
            from_string(line.substr(position), &used, value);
        } catch (const std::invalid_argument&) {
            return false;
        }
        values.push_back(value);
        ++count;
        position += used + 1;  // the number and its one separator
        while (position < line.size() && std::strchr(" \t,", line[position]) != nullptr)
            ++position;
    }
    return true;
}

}  // namespace

template <typename T>
void load_csv(const std::string& path, std::vector<T>& values, int& rows, int& columns)
{
    values.clear();
    constexpr std::uintmax_t LARGEST = 1 << 20;  // a table of a few hundred numbers
    std::error_code error;
    if (std::filesystem::exists(path, error) && (!is_regular_file(path) || std::filesystem::file_size(path) > LARGEST))
        return;
    std::ifstream file(path);
    if (!file)
        return;
    rows = 0;
    columns = 0;
    const auto refuse = [&] {
        values.clear();
        rows = 0;
        columns = 0;
    };
    std::string line;
    while (std::getline(file, line)) {
        if (line.size() > LONGEST_LINE)
            return refuse();
        if (!file.eof())
            line += '\n';
        int count = 0;
        if (!parse_line(line, values, count))
            return refuse();
        if (rows > 0 && count != columns)
            return refuse();
        columns = count;
        ++rows;
    }
}

template void load_csv<double>(const std::string&, std::vector<double>&, int&, int&);

}  // namespace lumaret
