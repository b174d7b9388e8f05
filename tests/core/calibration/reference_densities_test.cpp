#include "core/calibration/reference_densities.hpp"

#include <gtest/gtest.h>

#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

TEST(LoadCsv, SeparatorsAndRefusals)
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
        {"empty file", "", 0, 0},
        {"header", "red,green,blue\n1,2,3\n", 0, 0},
        {"blank line", "1,2,3\n\n4,5,6\n", 0, 0},
        {"carriage returns", "1,2,3\r\n4,5,6\r\n", 0, 0},
        {"trailing separator", "1,2,3,\n", 0, 0},
        {"trailing space", "1,2,3 \n", 0, 0},
        {"changing column count", "1,2,3\n4,5\n", 0, 0},
        {"a line over 255 characters", "1," + std::string(300, '0') + ",3\n", 0, 0},
    };
    for (const auto& item : cases) {
        testing_support::write_file(path, item.text);
        std::vector<double> values{42.0};
        int rows = -1, columns = -1;
        load_csv<double>(path, values, rows, columns);
        EXPECT_EQ(rows, item.rows) << item.name;
        EXPECT_EQ(columns, item.columns) << item.name;
        EXPECT_EQ(values.size(), std::size_t(item.rows * item.columns)) << item.name;
    }

    testing_support::write_file(path, "1e-1;2E0;-3\n4;5;6");
    std::vector<double> values;
    int rows = 0, columns = 0;
    load_csv<double>(path, values, rows, columns);
    EXPECT_EQ(values, (std::vector<double>{0.1, 2.0, -3.0, 4.0, 5.0, 6.0}));

    rows = 7;
    columns = 9;
    load_csv<double>((folder / "missing.csv").string(), values, rows, columns);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(rows, 7);  // an unreadable file leaves the counts alone
    EXPECT_EQ(columns, 9);
}

}  // namespace
}  // namespace lumaret
