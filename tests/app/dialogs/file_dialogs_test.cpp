// The file dialogs run a stand-in for the desktop's dialog helper, placed on PATH,
// which records the arguments it received and answers as told.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dialogs/file_dialogs.hpp"
#include "tests/support/temporary_directory.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

// Each test sees a PATH that holds only its own temporary directory, so the helpers it installs
// there are the only ones a dialog can find. That makes the choice of helper, and the case of
// having none, independent of the desktop the tests run on.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string before PATH is overwritten, since the pointer from getenv may not
        // outlive the setenv.
        const char* path = std::getenv("PATH");
        saved_path = path ? path : "";
        ::setenv("PATH", helpers.path().c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", saved_path.c_str(), 1); }

    // A helper named `name` that prints `reply` and exits with `status`.
    void install_helper(const std::string& name, const std::string& reply, int status) const
    {
        // The reply is kept in a file beside the script, so that it needs no shell quoting.
        write_file(helpers / "reply", reply);
        const fs::path helper = helpers / name;
        // The script sets a PATH of its own because the one it inherits holds only the helpers,
        // without dirname or cat. Arguments are written one to a line, and each run overwrites
        // those of the run before.
        write_file(helper, "#!/bin/sh\n"
                           "PATH=/usr/bin:/bin\n"
                           "echo $$ > \"$(dirname \"$0\")/pid\"\n"
                           "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > \"$(dirname \"$0\")/arguments\"\n"
                           "cat \"$(dirname \"$0\")/reply\"\n"
                           "exit " + std::to_string(status) + "\n");
        // Without the execute bit the file could not be run as a helper.
        fs::permissions(helper, fs::perms::owner_all);
    }

    std::vector<std::string> received_arguments() const
    {
        std::vector<std::string> lines;
        std::istringstream text(read_file(helpers / "arguments"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    template <typename Dialog>
    static void wait(Dialog& dialog)
    {
        // Each call waits briefly for the helper to end, so the loop does not spin. It has no
        // limit of its own and suits only helpers that exit by themselves.
        while (!dialog.ready(1)) {
        }
    }

    testing_support::temporary_directory helpers;
    std::string saved_path;
};

TEST_F(FileDialogs, OpenFilePassesTitleAndFiltersVerbatimAndReturnsTheChosenFile)
{
    install_helper("zenity", "/films/roll 12/frame 01.dng\n", 0);
    // Nothing in the title may reach a shell.
    const std::string title = "Select \"input\" $(touch injected) `touch injected`; touch injected";
    // Filters come in pairs of name and pattern, so these four strings make the two --file-filter
    // arguments expected below.
    pfd::open_file dialog(title, "/films/roll 12/", {"RAW files", "*", "Comma Separated Values", "*.csv"},
                          pfd::opt::force_overwrite);
    wait(dialog);
    EXPECT_EQ(dialog.result(), std::vector<std::string>{"/films/roll 12/frame 01.dng"});
    EXPECT_EQ(received_arguments(),
              (std::vector<std::string>{"--file-selection", "--title=" + title, "--filename=/films/roll 12/",
                                        "--file-filter=RAW files | *", "--file-filter=Comma Separated Values | *.csv"}));
    EXPECT_FALSE(fs::exists(helpers / "injected"));
    EXPECT_FALSE(fs::exists("injected"));
}

TEST_F(FileDialogs, CancelledOrMissingHelperGivesAnEmptyResult)
{
    // A helper that prints nothing and exits with 1 stands for the user's cancelling.
    install_helper("qarma", "", 1);
    pfd::open_file cancelled("Select input RAW file", "/tmp/");
    wait(cancelled);
    EXPECT_TRUE(cancelled.result().empty());
    pfd::select_folder cancelled_folder("Select output folder", "/tmp/");
    wait(cancelled_folder);
    EXPECT_EQ(cancelled_folder.result(), "");

    // With PATH now empty of helpers there is no process to wait for, so the dialog must be ready
    // at once.
    fs::remove(helpers / "qarma");
    pfd::select_folder nothing("Select output folder", "/tmp/");
    EXPECT_TRUE(nothing.ready(0));
    EXPECT_EQ(nothing.result(), "");
}

TEST_F(FileDialogs, KdialogIsUsedWithItsOwnArgumentsWhenItIsTheOnlyHelper)
{
    install_helper("kdialog", "/films/scans\n", 0);
    pfd::select_folder folder("Select output folder", "/films/");
    wait(folder);
    // The folder comes back with the newline the helper printed, unlike the file names of
    // open_file, which are split at line ends.
    EXPECT_EQ(folder.result(), "/films/scans\n");
    EXPECT_EQ(received_arguments(),
              (std::vector<std::string>{"--getexistingdirectory", "/films/", "--title", "Select output folder"}));

    // The same filter pair is turned round for this helper: pattern first, then a bar and the
    // name.
    pfd::open_file file("Select CSV file", "/films/", {"Comma Separated Values", "*.csv"});
    wait(file);
    EXPECT_EQ(received_arguments(), (std::vector<std::string>{"--getopenfilename", "/films/",
                                                              "*.csv |Comma Separated Values", "--title",
                                                              "Select CSV file"}));
}

TEST_F(FileDialogs, ZenityIsPreferredAndAPendingHelperIsKilledWithItsDialog)
{
    install_helper("kdialog", "/wrong\n", 0);
    const fs::path helper = helpers / "zenity";
    // With exec, sleep takes over the shell's process id, so the id recorded in the file is that
    // of the process still pending when the dialog goes.
    write_file(helper, "#!/bin/sh\nPATH=/usr/bin:/bin\necho $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 60\n");
    fs::permissions(helper, fs::perms::owner_all);
    pid_t pid = 0;
    {
        pfd::select_folder dialog("Select output folder", "/tmp/");
        // The shell creates the file before echo fills it, so existence alone is not enough:
        // std::stoi would throw on empty text. Polling with ready also fails the test if the
        // helper ends early.
        while (!fs::exists(helpers / "pid") || read_file(helpers / "pid").empty())
            ASSERT_FALSE(dialog.ready(10));
        pid = std::stoi(read_file(helpers / "pid"));
        // Signal 0 delivers nothing and only asks whether the process exists.
        EXPECT_EQ(::kill(pid, 0), 0);
    }
    // Killed and reaped: no such process any more.
    EXPECT_EQ(::kill(pid, 0), -1);
    // A killed but unreaped process would still accept signal 0, so ESRCH proves both. Nothing may
    // come between this and the kill above that sets errno.
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
