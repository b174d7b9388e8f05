/*
 * Turns a file of 24 patch colours into a chart_reference, holding each patch as D50 Lab and as
 * linear sRGB, and finds the files of the built-in charts. read_chart_reference opens the file
 * twice: read_number_table fetches the numbers, then header_words reads the first filled line
 * again to tell Lab from XYZ. The shape of the table is checked before a value is indexed, each
 * patch's range before it is converted, and the spread of the whole chart last. Each failed check
 * throws calibration_input_error.
 */
#include "core/calibration/chart_reference.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/calibration/reference_densities.hpp"
#include "core/calibration/target_calibration.hpp"

namespace lumaret {

namespace {

// The names of a header line's columns, upper case, without quotes, stars and blanks.
std::vector<std::string> header_words(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string line;
    // Skips leading lines of blanks and separators. In a file with nothing else the last getline
    // leaves the line empty, so no words come out.
    while (std::getline(file, line) && line.find_first_not_of(" \t,\r") == std::string::npos) {
    }
    if (line.starts_with("\xEF\xBB\xBF"))
        line.erase(0, 3);
    std::vector<std::string> words;
    std::string word;
    // The added comma ends the last column, which would otherwise never be pushed.
    for (const char c : line + ",") {
        if (c == ',' || c == '\t' || c == ';') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else if (c != '"' && c != '*' && c != ' ' && c != '\r') {
            word += char(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    // A line that holds numbers is data, whatever names its rows.
    const auto number = [](const std::string& word) {
        // word[0] exists because empty words are never pushed.
        return std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' || word[0] == '.' || word[0] == '+';
    };
    if (std::any_of(words.begin(), words.end(), number))
        return {};
    // The heading of a column of patch names.
    if (words.size() == 4)
        words.erase(words.begin());
    return words;
}

}  // namespace

bool is_built_in_chart(const std::string& name)
{
    return std::any_of(std::begin(BUILT_IN_CHARTS), std::end(BUILT_IN_CHARTS),
                       [&](const built_in_chart& chart) { return name == chart.name; });
}

std::filesystem::path built_in_chart_file(const std::string& name,
                                          const std::vector<std::filesystem::path>& data_directories)
{
    const auto chart = std::find_if(std::begin(BUILT_IN_CHARTS), std::end(BUILT_IN_CHARTS),
                                    [&](const built_in_chart& known) { return name == known.name; });
    if (chart == std::end(BUILT_IN_CHARTS))
        throw calibration_input_error(fmt::format("There is no built-in chart \"{}\"", name));
    std::vector<std::string> tried;
    for (const std::filesystem::path& folder : data_directories) {
        const std::filesystem::path file = folder / "charts" / chart->file_name;
        // With an error_code a folder that cannot be read counts as not holding the file, and the
        // search goes on to the next one instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error))
            return file;
        tried.push_back(file.string());
    }
    throw calibration_input_error(fmt::format("The built-in chart \"{}\" is missing: none of \"{}\" exists", name,
                                              fmt::join(tried, "\", \"")));
}

chart_reference read_chart_reference(const std::string& path)
{
    // Always throws, so the code after each call can rely on the check having passed.
    const auto fail = [&](const std::string& why) {
        throw calibration_input_error(fmt::format("Chart reference file \"{}\": {}", path, why));
    };
    number_table table;
    try {
        table = read_number_table(path);
    } catch (const std::runtime_error& error) {
        // The table reader names the file as a reference file; say what kind.
        std::string message = error.what();
        // 14 is the length of "Reference file"; the path and the reason after it stay as they
        // were.
        if (message.starts_with("Reference file"))
            message.replace(0, 14, "Chart reference file");
        throw calibration_input_error(message);
    }
    const std::vector<std::string> header = header_words(path);
    // Without a header the numbers are taken as L*, a*, b*; XYZ has to be named.
    const bool xyz = header == std::vector<std::string>{"X", "Y", "Z"};
    if (!header.empty() && !xyz && header != std::vector<std::string>{"L", "A", "B"})
        fail(fmt::format("its header names the columns {}; they must be L*, a*, b* or X, Y, Z",
                         fmt::join(header, ", ")));
    // The loops below index the values as 3 * j + channel, which holds only for three columns.
    if (table.columns != 3)
        fail(fmt::format("it has {} columns; it must have three ({})", table.columns, xyz ? "X, Y, Z" : "L*, a*, b*"));
    if (table.rows != CHART_PATCHES)
        fail(fmt::format("it has {} patches; a chart has {} in chart order, top row first", table.rows,
                         CHART_PATCHES));

    chart_reference reference;
    double highest_y = 0.0;
    for (int j = 0; j < table.rows; ++j)
        highest_y = std::max(highest_y, table.values[std::size_t(3 * j + 1)]);
    // A greatest Y of 90 means a white of 100, so 90 becomes 0.9; a greatest Y of 0.9 is left
    // alone. The whole table shares one scale, so a dark patch cannot be mistaken for the other
    // convention.
    const double scale = xyz && highest_y > 2.0 ? 0.01 : 1.0;  // Y of white 100 or 1
    for (int j = 0; j < table.rows; ++j) {
        const colour_triple row{table.values[std::size_t(3 * j)], table.values[std::size_t(3 * j + 1)],
                                table.values[std::size_t(3 * j + 2)]};
        colour_triple xyz_d50;
        if (xyz) {
            xyz_d50 = {row[0] * scale, row[1] * scale, row[2] * scale};
            // No surface reflects more than the white it is lit by, give or take a brightener.
            if (std::any_of(xyz_d50.begin(), xyz_d50.end(), [](double v) { return v < 0.0 || v > 1.2; }))
                fail(fmt::format("patch {}: X, Y, Z {} {} {} are no colour of a chart", j + 1, row[0], row[1], row[2]));
        } else {
            if (row[0] < 0.0 || row[0] > 100.0 || std::fabs(row[1]) > 150.0 || std::fabs(row[2]) > 150.0)
                fail(fmt::format("patch {}: L*, a*, b* {} {} {} are no colour of a chart", j + 1, row[0], row[1],
                                 row[2]));
            xyz_d50 = xyz_from_lab(row, D50_WHITE);
        }
        // Lab input is kept as read instead of going through XYZ and back, which would add
        // rounding errors.
        reference.lab_d50.push_back(xyz ? lab_from_xyz(xyz_d50, D50_WHITE) : row);
        reference.linear_srgb.push_back(linear_srgb_from_xyz(xyz_d50, D50_WHITE));
    }
    // A chart's patches span lightness and colours; a table of one grey, or of
    // zeros, would fit a set that renders everything alike.
    colour_triple lowest{INFINITY, INFINITY, INFINITY}, highest{-INFINITY, -INFINITY, -INFINITY};
    // Starting from the infinities, the first patch sets both ends of each range.
    for (const colour_triple& lab : reference.lab_d50)
        for (std::size_t c = 0; c < 3; ++c) {
            lowest[c] = std::min(lowest[c], lab[c]);
            highest[c] = std::max(highest[c], lab[c]);
        }
    // All three ranges must reach this: a grey scale from L* 20 to 95 with a* and b* near 0 passes
    // on lightness but fails on a*.
    constexpr double SPAN = 20.0;
    if (highest[0] - lowest[0] < SPAN || highest[1] - lowest[1] < SPAN || highest[2] - lowest[2] < SPAN)
        fail(fmt::format("its patches span L* {:.1f} to {:.1f}, a* {:.1f} to {:.1f} and b* {:.1f} to {:.1f}; a colour "
                         "chart's patches span at least {} in each",
                         lowest[0], highest[0], lowest[1], highest[1], lowest[2], highest[2], SPAN));
    return reference;
}

}  // namespace lumaret
