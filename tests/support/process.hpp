#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct process_result {
    int exit_code = -1;  // the signal number plus 128 when a signal ended it
    std::string output;  // standard output and standard error, interleaved
};

// Runs a program with exactly the given environment, in `working_directory`.
process_result run_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& working_directory);

}  // namespace testing_support
