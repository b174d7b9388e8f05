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
        if (const char* current = std::getenv("HOME"))
            previous = current;
        if (value)
            setenv("HOME", value->c_str(), 1);
        else
            unsetenv("HOME");
    }
    ~scoped_home()
    {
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
    const scoped_home home(folder.path().string());
    EXPECT_EQ(get_output_dir(), folder.path().string());

    testing_support::write_file(folder / "Pictures", "not a folder");
    EXPECT_EQ(get_output_dir(), folder.path().string());

    fs::remove(folder / "Pictures");
    fs::create_directory(folder / "Pictures");
    EXPECT_EQ(get_output_dir(), (folder / "Pictures").string());
    EXPECT_FALSE(fs::exists(folder / ".lumaret"));
}

TEST(Paths, LogDirectoryIsCreatedOnce)
{
    const testing_support::temporary_directory folder;
    const scoped_home home(folder.path().string());
    EXPECT_EQ(get_log_dir(), folder / ".lumaret");
    EXPECT_TRUE(fs::is_directory(folder / ".lumaret"));
    testing_support::write_file(folder / ".lumaret" / "lumaret.log", "kept");
    EXPECT_EQ(get_log_dir(), folder / ".lumaret");
    EXPECT_EQ(testing_support::read_file(folder / ".lumaret" / "lumaret.log"), "kept");

    const scoped_home blocked((folder / "lumaret.log").string());
    testing_support::write_file(folder / "lumaret.log" , "a file, not a home");
    EXPECT_THROW(get_log_dir(), std::exception);
}

}  // namespace
}  // namespace common
