// Runs the real start-up against a data directory and a home directory that each
// test prepares, and reads what it printed and logged.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.hpp"
#include "tests/support/temporary_directory.hpp"
#include "tests/support/virtual_display.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

// One directory, fixed at build time, serves every test here, so these tests must not run at the
// same time.
const fs::path DATA = STARTUP_DATA_PATH;

// A final newline adds no empty last line, and text after the last newline still counts as a line.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The message part of a log line, after the time, thread and level columns.
std::string message_of(const std::string& line)
{
    // Thread and level columns may be padded with spaces, so a line ending in "[77  ] [info    ]
    // Ready" yields "Ready". Being static, the expression is compiled only once.
    static const std::regex prefix(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d\] \[\d+ *\] \[\w+ *\] )");
    std::smatch match;
    // A line that does not fit the pattern is returned with a mark, so that a comparison fails and
    // shows the whole line.
    return std::regex_search(line, match, prefix) ? match.suffix().str() : "unformatted: " + line;
}

// Runs the program as a child process and judges it from outside, by exit code, output and log.
// Every test has a new, empty home and a fresh copy of the resources, so it may damage the
// configuration or plant a log without touching the next test.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removes what an earlier test changed; the copy below would also fail on files that
        // already exist, since it is not told to overwrite.
        fs::remove_all(DATA);
        fs::copy(RESOURCES_PATH, DATA, fs::copy_options::recursive);
    }

    // HOME is a parameter so that a test can name a directory that does not exist, while the
    // working directory stays a real one.
    testing_support::process_result run(const std::string& home_value) const
    {
        // No DISPLAY: the window cannot open, so these runs end after reading the configuration.
        return testing_support::run_process(STARTUP_PROBE, {"--ignored-argument"}, {{"HOME", home_value}},
                                            home.path());
    }
    testing_support::process_result run() const { return run(home.path().string()); }

    fs::path log_folder() const { return home / ".local" / "state" / "lumaret"; }
    fs::path log_file() const { return log_folder() / "lumaret.log"; }
    std::string configuration_file() const { return (DATA / "default.toml").string(); }

    testing_support::temporary_directory home;
};

// A bare X server: no window manager maximises the window or enforces its limits.
TEST_F(Startup, WindowOpensAndClosesWithEveryWorkerStoppedInOrder)
{
    const testing_support::virtual_display display;
    const testing_support::temporary_directory working_directory;
    // Mesa's driver is unloaded before a leak check could name its allocations: no leak
    // check for a process that opens a window (when built with AddressSanitizer).
    testing_support::running_process application = testing_support::start_process(
        STARTUP_PROBE, {},
        {{"HOME", home.path().string()}, {"DISPLAY", display.name()}, {"ASAN_OPTIONS", "detect_leaks=0"}},
        working_directory.path());
    // Closed as a window manager would close it, once the workers are running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Closing waits for the CONVERT worker's start to be logged, since the stopping order checked
    // below needs running workers. A close that does not succeed is tried again every 100 ms until
    // the deadline.
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        const bool started = fs::exists(log_file()) &&
                             read_file(log_file()).find("Thread CONVERT started") != std::string::npos;
        if (started) {
            const auto [width, height] = display.window_size("Lumaret 0.2");
            EXPECT_GE(width, 1280);
            EXPECT_GE(height, 720);
        }
        closed = started && display.close_window("Lumaret 0.2");
        if (!closed)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Checked before waiting for the exit, because an application that was never asked to close
    // has no reason to end.
    ASSERT_TRUE(closed) << read_file(log_file());
    const auto result = testing_support::wait_for(application);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    // The window layout is the user's, not the working directory's.
    EXPECT_TRUE(fs::is_regular_file(log_folder() / "imgui.ini"));
    // The working directory is kept apart from the home, so that any file dropped there by mistake
    // shows up.
    EXPECT_TRUE(fs::is_empty(working_directory.path()));

    std::vector<std::string> messages;
    for (const std::string& line : lines_of(read_file(log_file())))
        messages.push_back(message_of(line));
    // Stops the test before the fixed positions below are read from a list that is too short.
    ASSERT_GE(messages.size(), 15u);
    EXPECT_EQ(messages[0], "Lumaret 0.2");
    EXPECT_EQ(messages[1], "configuration file: \"" + configuration_file() + "\"");
    EXPECT_EQ(messages[2], "curves directory: \"" + (DATA / "curves").string() + "\"");
    EXPECT_EQ(messages[3], "calibration directory: \"" + (DATA / "calibration").string() + "\"");
    // Both user paths are logged even though this test has created neither.
    EXPECT_EQ(messages[4], "user configuration file: \"" + (home / ".config" / "lumaret" / "lumaret.toml").string() +
                               "\"; calibration directory: \"" +
                               (home / ".local" / "share" / "lumaret" / "calibration").string() + "\"");
    // Only the beginning is compared, because the flags that follow depend on the dialog helpers
    // installed on the machine.
    EXPECT_EQ(messages[5].rfind("portable-file-dialogs flags: {scanned: true, zenity: ", 0), 0u) << messages[5];
    EXPECT_EQ(messages.back(), "Application exits");
    // Gives the index of the first message that starts with the prefix, or -1 when there is none.
    const auto position = [&](const std::string& prefix) {
        const auto found = std::find_if(messages.begin(), messages.end(),
                                        [&](const std::string& message) { return message.rfind(prefix, 0) == 0; });
        return found == messages.end() ? -1 : int(found - messages.begin());
    };
    // The workers are stopped one after the other: RAW has terminated before CONVERT is told to
    // stop.
    const char* order[] = {"Thread RAW started",         "Sending STOP to thread RAW",     "Thread RAW terminates",
                           "Sending STOP to thread CONVERT", "Thread CONVERT terminates", "Application exits"};
    // Each message is compared with the one before it. A later message that is missing gives -1
    // and fails, as no position is smaller than that.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(position(order[i - 1]), position(order[i])) << order[i - 1] << " before " << order[i];
    // Positions 0 to 5 are the start-up messages checked above, so the worker starts only after
    // them.
    EXPECT_GT(position("Thread CONVERT started"), 5);
    EXPECT_EQ(position("Sending STOP to thread CALIBRATE"), -1);  // the calibration screen never opened
}

TEST_F(Startup, WithoutADisplayNothingStarts)
{
    const auto result = run();
    // Code 3 means the configuration was accepted and only the window failed; an unusable
    // configuration or log gives 1.
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.output.rfind("Unable to initialise GLFW: ", 0), 0u) << result.output;
    const std::string log = read_file(log_file());
    EXPECT_NE(log.find("] [critical] Unable to initialise GLFW"), std::string::npos);
    // No thread message at all shows that the workers are started only after GLFW has been
    // initialised.
    EXPECT_EQ(log.find("Thread "), std::string::npos);
}

TEST_F(Startup, UnusableConfigurationEndsWithCodeOne)
{
    const std::string prefix = "Fatal error while parsing configuration file \"" + configuration_file() + "\":  \t";
    // The table header lacks its closing bracket, which is a syntax error in TOML.
    write_file(DATA / "default.toml", "[films");
    const auto result = run();
    EXPECT_EQ(result.exit_code, 1);
    // Only the fixed opening is compared here; the rest is the parser's own account of the error.
    EXPECT_EQ(result.output.substr(0, prefix.size()), prefix);
    const std::vector<std::string> lines = lines_of(read_file(log_file()));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("] [critical] Fatal error while parsing"), std::string::npos) << lines.back();

    // A user's file that is not TOML stops the start too, naming that file.
    write_file(DATA / "default.toml", read_file(fs::path(RESOURCES_PATH) / "default.toml"));
    // The temporary home starts out empty, so the configuration folder has to be made first.
    fs::create_directories(home / ".config" / "lumaret");
    write_file(home / ".config" / "lumaret" / "lumaret.toml", "[processing\n");
    const auto user = run();
    EXPECT_EQ(user.exit_code, 1);
    EXPECT_EQ(user.output.rfind("Fatal error while parsing configuration file \"" +
                                    (home / ".config" / "lumaret" / "lumaret.toml").string() + "\":",
                                0),
              0u)
        << user.output;
    EXPECT_NE(user.output.find((home / ".config" / "lumaret" / "lumaret.toml").string() + "\", line 1"),
              std::string::npos)
        << user.output;
    // Removed so that the last run can fail only because the default file is missing.
    fs::remove(home / ".config" / "lumaret" / "lumaret.toml");

    fs::remove(DATA / "default.toml");
    const auto missing = run();
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.output, prefix + "File could not be opened for reading\n");
}

// One missing set file makes that set unusable, and the window starts without it.
TEST_F(Startup, AMissingSetFileIsNamedAndTheRestStarts)
{
    const std::string text = read_file(DATA / "default.toml");
    // A TOML key belongs to the nearest table header above it, so the line placed just before
    // [films] joins the table preceding that one. The insertion works on a copy because text is
    // const.
    write_file(DATA / "default.toml", std::string(text).insert(text.find("[films]"), "Studio = \"gone.calibration\"\n\n"));
    const auto result = run();
    EXPECT_EQ(result.exit_code, 3) << result.output;  // no display: it got as far as the window
    // The level column is padded to the width of "critical", hence the space after "warning".
    EXPECT_NE(read_file(log_file()).find("] [warning ] \"Studio\" cannot be used: Calibration file \"" +
                                         (DATA / "calibration" / "gone.calibration").string() + "\" defined in"),
              std::string::npos)
        << read_file(log_file());
}

TEST_F(Startup, ExistingLogIsAppendedWithoutRotation)
{
    fs::create_directories(log_folder());
    // One mebibyte stays well below the five at which the next test expects a rotation.
    const std::string earlier(1024 * 1024, 'x');
    write_file(log_file(), earlier + "\n");

    run();
    const std::string text = read_file(log_file());
    // One character more than the filler is compared, to include its newline: the earlier text
    // must survive unchanged at the front.
    EXPECT_EQ(text.substr(0, earlier.size() + 1), earlier + "\n");
    EXPECT_NE(text.find("Lumaret 0.2"), std::string::npos);
    EXPECT_FALSE(fs::exists(log_folder() / "lumaret.1.log"));
}

TEST_F(Startup, FullLogRotatesOnWrite)
{
    fs::create_directories(log_folder());
    // Ten bytes short of five mebibytes: the file still fits when it is opened, but the first line
    // written no longer does, which forces the rotation at that moment.
    const std::string full(5 * 1024 * 1024 - 10, 'x');
    write_file(log_file(), full);
    // Already holds the highest number kept, so the rotation must not push it on to a fourth file.
    write_file(log_folder() / "lumaret.3.log", "oldest");

    run();
    // The old log moves away whole, with nothing new added to it, and the first message opens the
    // new file.
    EXPECT_EQ(fs::file_size(log_folder() / "lumaret.1.log"), full.size());
    EXPECT_EQ(message_of(lines_of(read_file(log_file())).front()), "Lumaret 0.2");
    EXPECT_FALSE(fs::exists(log_folder() / "lumaret.4.log"));
}

TEST_F(Startup, UnopenableLogEndsWithCodeOne)
{
    fs::create_directories(log_file());  // a directory where the file should be
    const auto result = run();
    EXPECT_EQ(result.exit_code, 1);
    // The reason that follows the indentation comes from the system, so only the text before it is
    // compared.
    const std::string expected = "Unable to open log file \"" + log_file().string() + "\":\n  ";
    EXPECT_EQ(result.output.substr(0, expected.size()), expected);
}

TEST_F(Startup, LogDirectoryThatCannotBeMadeEndsWithCodeOne)
{
    // The home itself is missing along with its parents, and start-up is expected to fail rather
    // than create it. With no log to write to, the printed output is the only place to look for
    // the message.
    const auto result = run((home / "no" / "such" / "home").string());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("Unable to prepare the log directory"), std::string::npos) << result.output;
}

}  // namespace
