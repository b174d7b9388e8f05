#pragma once

#include <string>
#include <vector>

namespace lumaret {

// Reads a plain-text table of numbers: one row per line, numbers separated by one
// character (comma, space, tab or any other) plus any further spaces, tabs or
// commas. Anything else (a header, a blank line, a carriage return, a trailing
// separator, a line over 255 characters, rows of different lengths) gives no values
// and rows = columns = 0. A file that cannot be opened leaves rows and columns as
// they were.
template <typename T>
void load_csv(const std::string& path, std::vector<T>& values, int& rows, int& columns);

extern template void load_csv<double>(const std::string&, std::vector<double>&, int&, int&);

}  // namespace lumaret
