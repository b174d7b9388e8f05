/*
 * Checks the reader of reference tables on small text files. The first test goes through accepted
 * layouts and compares the table's shape, then its values; the second expects refusals whose
 * messages name the file and, where a line is at fault, its number.
 */
#include "core/calibration/reference_densities.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/error_message.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

TEST(NumberTable, SeparatorsAndWhatEditorsAdd)
{
    const testing_support::temporary_directory folder;
    const std::string path = (folder / "reference.csv").string();
    const struct {
        const char* name;
        std::string text;
        int rows, columns;
    } cases[] = {
        {"commas", "0.1,0.2,0.3\n1,2,3\n", 2, 3},
        {"spaces and tabs", "0.1 0.2\t0.3\n1  ,  2,\t3\n", 2, 3},
        {"exponents, no final newline", "1e-1;2E0;-3\n4;5;6", 2, 3},
        {"any single separator", "1x2x3\n", 1, 3},
        {"header", "red,green,blue\n1,2,3\n", 1, 3},
        {"blank lines", "1,2,3\n\n4,5,6\n\n", 2, 3},
        {"carriage returns", "1,2,3\r\n4,5,6\r\n", 2, 3},
        {"byte-order mark", "\xEF\xBB\xBF" "1,2,3\n", 1, 3},
        {"trailing separators", "1,2,3,\n4,5,6 \n", 2, 3},
        {"row names", "A1,1,2,3\nDark skin,4,5,6\n", 2, 3},
        {"row names under a header", "Patch,R,G,B\n\"A1\" 1 2 3\n", 1, 3},
    };
    for (const auto& item : cases) {
        // The cases share one path and each overwrites the file before it, so a table has to be
        // read before the next case writes.
        testing_support::write_file(path, item.text);
        const number_table table = read_number_table(path);
        EXPECT_EQ(table.rows, item.rows) << item.name;
        EXPECT_EQ(table.columns, item.columns) << item.name;
        EXPECT_EQ(table.values.size(), std::size_t(item.rows * item.columns)) << item.name;
    }
    // The byte-order mark shares a literal with the R here, while the case above splits it from
    // the 1: a hexadecimal escape runs on through any hex digit that follows.
    testing_support::write_file(path, "\xEF\xBB\xBFR,G,B\r\n1e-1;2E0;-3\r\n4;5;6");
    EXPECT_EQ(read_number_table(path).values, (std::vector<double>{0.1, 2.0, -3.0, 4.0, 5.0, 6.0}));
}

TEST(NumberTable, RefusalsNameTheFileLineAndText)
{
    const testing_support::temporary_directory folder;
    const std::string path = (folder / "reference.csv").string();
    const std::string in_file = "Reference file \"" + path + "\": ";
    const std::pair<std::string, std::string> cases[] = {
        {"", "it holds no numbers"},
        {"red,green,blue\n", "it holds no numbers"},
        {"1,2,3\n4,5\n", "line 2 has 2 numbers where the lines before have 3"},
        {"1,2,3\n4,1e400,6\n", "line 2: \"1e400\" is not a finite number"},
        {"1,nan,3\n", "line 1: \"nan\" is not a finite number"},
        {"1,2,3\n4,five,6\n", "line 2: \"five\" is not a finite number"},
        {"1," + std::string(300, '0') + ",3\n", "line 1 is longer than 255 characters"},
    };
    for (const auto& [text, message] : cases) {
        testing_support::write_file(path, text);
        // 1e400 is beyond the largest double, about 1.8e308, and the 300 zeros make a line of 304
        // characters. Words pass as a header or a row name, but not in place of a number.
        EXPECT_EQ(testing_support::error_message([&] { read_number_table(path); }), in_file + message) << text;
    }
    // Opening a FIFO would wait for a writer that never comes.
    const std::string fifo = (folder / "fifo.csv").string();
    // Without the FIFO the next check would meet a missing file and its different message, so a
    // failure here ends the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(testing_support::error_message([&] { read_number_table(fifo); }),
              "Reference file \"" + fifo + "\" is not a regular file");
    const std::string missing = (folder / "missing.csv").string();
    EXPECT_EQ(testing_support::error_message([&] { read_number_table(missing); }),
              "Reference file \"" + missing + "\": there is no such file");
}

}  // namespace
}  // namespace lumaret
