#pragma once

#include <string>
#include <vector>

namespace lumaret {

// A table of numbers, row by row.
struct number_table {
    std::vector<double> values;
    int rows = 0;
    int columns = 0;
};

// Reads a plain-text table of numbers: one row per line, numbers separated by one
// character (comma, space, tab or any other) plus any further spaces, tabs or
// commas. What spreadsheets and editors add is accepted: a byte-order mark, CRLF
// line ends, a header line of words, a first column of row names ("A1", "Dark
// skin"), blank lines and trailing separators. Throws
// std::runtime_error naming the file, and the line and text where one is at fault,
// for anything else: a file that is missing, not a regular file or over 1 MiB, a
// line over 255 characters, text that is not a finite number, rows of different
// lengths, no numbers at all.
number_table read_number_table(const std::string& path);

}  // namespace lumaret
