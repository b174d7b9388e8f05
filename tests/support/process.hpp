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

// A program running in the background; its output is collected when it is waited for.
struct running_process {
    int pid = -1;
    int output = -1;  // the read end of its standard output and standard error
};

running_process start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment,
                              const std::filesystem::path& working_directory);
process_result wait_for(running_process& process);

// Runs a program with exactly the given environment, in `working_directory`.
process_result run_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& working_directory);

}  // namespace testing_support
