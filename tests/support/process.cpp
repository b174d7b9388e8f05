/*
 * Starts a child program with its output sent into a pipe, then collects that output and the exit
 * code. start_process returns as soon as the child is forked, and wait_for reads until the pipe
 * ends before it reaps the child. Call wait_for once per process, since it closes the descriptor
 * and leaves the struct unchanged.
 */
#include "tests/support/process.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

running_process start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment,
                              const std::filesystem::path& working_directory)
{
    std::vector<std::string> argument_texts{program.string()};
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment_texts;
    for (const auto& [name, value] : environment)
        environment_texts.push_back(name + "=" + value);

    // argv and envp point into the strings above, so both text vectors must be complete first:
    // growing one could move its strings.
    std::vector<char*> argv;
    for (auto& text : argument_texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& text : environment_texts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        dup2(pipe_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        // Changing directory comes before execve, so a relative program path is resolved from
        // working_directory. _exit leaves without flushing stdio buffers copied from the parent.
        if (chdir(working_directory.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent's copy of the write end must go, or the read in wait_for would never see the end
    // of the output.
    close(pipe_ends[1]);
    return {child, pipe_ends[0]};
}

process_result wait_for(running_process& process)
{
    process_result result;
    char buffer[4096];
    ssize_t count;
    // Drained before waitpid, because a child blocked on a full pipe would never exit.
    while ((count = read(process.output, buffer, sizeof buffer)) > 0)
        result.output.append(buffer, std::size_t(count));
    close(process.output);

    int status = 0;
    waitpid(process.pid, &status, 0);
    // A child that returns 3 gives 3; one ended by signal 9 gives 128 + 9 = 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

process_result run_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::filesystem::path& working_directory)
{
    running_process process = start_process(program, arguments, environment, working_directory);
    return wait_for(process);
}

}  // namespace testing_support
