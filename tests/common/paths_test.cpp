/*
 * Checks where the program looks for the user's home, pictures, configuration, data and logs.
 * These paths depend on environment variables, so the tests change them through guard objects that
 * put the old values back at the end of a scope. Most checks compare path strings only, while
 * those for the output and log folders work on real files in a temporary home. The environment
 * belongs to the whole process, so tests that change it cannot share a process in parallel.
 */
#include "common/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/temporary_directory.hpp"

namespace common {
namespace {

namespace fs = std::filesystem;

// Sets HOME (or unsets it with nullopt) for one test and restores it afterwards.
class scoped_home {
public:
    explicit scoped_home(const std::optional<std::string>& value)
    {
        // Copied into a string at once, because `setenv` may invalidate the pointer that `getenv`
        // returned.
        if (const char* current = std::getenv("HOME"))
            previous = current;
        if (value)
            setenv("HOME", value->c_str(), 1);
        else
            unsetenv("HOME");
    }
    ~scoped_home()
    {
        // An empty optional means that HOME was not set, which differs from set but empty; the two
        // are restored differently.
        if (previous)
            setenv("HOME", previous->c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::optional<std::string> previous;
};

TEST(Paths, HomeComesFromTheEnvironmentThenThePasswordDatabase)
{
    {
        const scoped_home home("/some/where");
        EXPECT_EQ(get_user_home(), "/some/where");
    }
    {
        // HOME set to nothing is taken as it is. Only an unset HOME, as in the last part of the
        // test, leads to the password database.
        const scoped_home home("");
        EXPECT_EQ(get_user_home(), "");
        EXPECT_EQ(get_output_dir(), "");
    }
    const scoped_home home(std::nullopt);
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(get_user_home(), entry->pw_dir);
}

TEST(Paths, OutputIsPicturesOnlyWhenItIsADirectory)
{
    const testing_support::temporary_directory folder;
    // Declared after `folder`, so HOME is restored before the directory it points to is removed.
    const scoped_home home(folder.path().string());
    EXPECT_EQ(get_output_dir(), folder.path().string());

    // A plain file of that name does not count, and the answer stays the home folder.
    testing_support::write_file(folder / "Pictures", "not a folder");
    EXPECT_EQ(get_output_dir(), folder.path().string());

    fs::remove(folder / "Pictures");
    fs::create_directory(folder / "Pictures");
    EXPECT_EQ(get_output_dir(), (folder / "Pictures").string());
    // Asking for the output folder must not create the state folders as a side effect.
    EXPECT_FALSE(fs::exists(folder / ".local"));
}

// Sets an environment variable (or unsets it with nullopt) for one test.
class scoped_variable {
public:
    // Keeps the name's pointer and not a copy, so the name must outlive the object; the tests pass
    // string literals.
    scoped_variable(const char* name, const std::optional<std::string>& value) : name(name)
    {
        if (const char* current = std::getenv(name))
            previous = current;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~scoped_variable()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

TEST(Paths, UserFilesFollowTheXdgBaseDirectories)
{
    // Only strings are compared here, so this home need not exist.
    const scoped_home home("/home/someone");
    {
        const scoped_variable config("XDG_CONFIG_HOME", std::nullopt), data("XDG_DATA_HOME", std::nullopt),
            state("XDG_STATE_HOME", std::nullopt);
        EXPECT_EQ(user_data().configuration, "/home/someone/.config/lumaret/lumaret.toml");
        EXPECT_EQ(user_data().calibration, "/home/someone/.local/share/lumaret/calibration");
        EXPECT_EQ(state_home(), "/home/someone/.local/state");
    }
    // One of the three is relative on purpose: data must fall back to the default below HOME while
    // the other two are followed.
    const scoped_variable config("XDG_CONFIG_HOME", "/xdg/config"), data("XDG_DATA_HOME", "relative/data"),
        state("XDG_STATE_HOME", "/xdg/state");
    EXPECT_EQ(user_data().configuration, "/xdg/config/lumaret/lumaret.toml");
    EXPECT_EQ(user_data().curves, "/home/someone/.local/share/lumaret/curves");  // a relative value is ignored
    EXPECT_EQ(state_home(), "/xdg/state");
}

TEST(Paths, LogDirectoryIsCreatedOnceAndTheOldFolderMovedThere)
{
    const testing_support::temporary_directory folder;
    const scoped_home home(folder.path().string());
    const scoped_variable state("XDG_STATE_HOME", std::nullopt);
    fs::create_directory(folder / ".lumaret");
    testing_support::write_file(folder / ".lumaret" / "lumaret.log", "kept");
    const fs::path logs = folder / ".local" / "state" / "lumaret";
    // The first call creates the folder and moves the old log into it. The second call below finds
    // nothing left to move and must return the same path.
    EXPECT_EQ(get_log_dir(), logs);
    EXPECT_EQ(testing_support::read_file(logs / "lumaret.log"), "kept");
    EXPECT_FALSE(fs::exists(folder / ".lumaret"));
    EXPECT_EQ(get_log_dir(), logs);

    // HOME is replaced again inside the outer guard. The guards end in reverse order, each
    // restoring what it found, so the original value comes back last.
    const scoped_home missing((folder / "no" / "such" / "home").string());
    EXPECT_THROW(get_log_dir(), std::exception);
    const scoped_home blocked((folder / "blocked").string());
    // Here the home is a regular file, so no folder can be created below it.
    testing_support::write_file(folder / "blocked", "a file, not a home");
    EXPECT_THROW(get_log_dir(), std::exception);
}

}  // namespace
}  // namespace common
