// What the fuzzers once found (crashes, hangs, sanitizer reports), replayed through
// the same readers on every test run.
#include <filesystem>
#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/fuzz/readers.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret::fuzzing {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryFoundInputIsReadSafely)
{
    const std::pair<const char*, std::function<void(std::string_view)>> readers[] = {
        {"film_curves", film_curves},         {"transform_file", transform_file},   {"configuration", configuration},
        {"reference_table", reference_table}, {"raw_file", raw_file},         {"scan_file", scan_file},
    };
    for (const auto& [name, read] : readers) {
        const fs::path folder = fs::path(LUMARET_FUZZ_REGRESSIONS) / name;
        if (!fs::is_directory(folder))
            continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().string());
            read(testing_support::read_file(entry.path()));
        }
    }
}

}  // namespace
}  // namespace lumaret::fuzzing
