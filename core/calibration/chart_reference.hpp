#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/image/cie_lab.hpp"

namespace lumaret {

inline constexpr int CHART_PATCHES = 24;

// The colours of a chart's patches in chart order (top row first), as published and
// as linear sRGB (D65 white: the chart's D50 colours adapted with Bradford).
struct chart_reference {
    std::vector<colour_triple> lab_d50;
    std::vector<colour_triple> linear_srgb;
};

// The built-in charts, by the name the command line takes, and their files in the
// data directory's "charts" folder.
struct built_in_chart {
    const char* name;
    const char* file_name;
    const char* description;
};
inline constexpr built_in_chart BUILT_IN_CHARTS[] = {
    {"colorchecker", "colorchecker24-after-nov2014.csv", "ColorChecker Classic 24, X-Rite's values after November 2014"},
    {"colorchecker-before-2014", "colorchecker24-before-nov2014.csv",
     "ColorChecker Classic 24, X-Rite's values before November 2014"},
};

// Whether `name` is one of the built-in charts'.
bool is_built_in_chart(const std::string& name);

// The file of a built-in chart in the "charts" folder of the first data directory that
// holds it. Throws calibration_input_error when none does: the installation is broken.
std::filesystem::path built_in_chart_file(const std::string& name,
                                          const std::vector<std::filesystem::path>& data_directories);

// Reads a table of the 24 patches' colours: CIE L*, a*, b* relative to D50 (as chart
// makers publish them), or X, Y, Z relative to D50 (Y of white 1 or 100) when a
// header line names the columns X, Y, Z. A header line is allowed; what the
// reference tables accept (byte-order mark, CRLF, blank lines) is too. Throws
// calibration_input_error naming the file and what is wrong with it.
chart_reference read_chart_reference(const std::string& path);

}  // namespace lumaret
