// Saving calibration sets: the user's configuration keeps every byte it had but the
// one entry added, saves at once all stay, and a failed save changes nothing.
#include "core/calibration/calibration_set.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "core/conversion/transform_file.hpp"
#include "core/settings/configuration.hpp"
#include "tests/support/error_message.hpp"
#include "tests/support/file_size_limit.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fs = std::filesystem;
using testing_support::error_message;
using testing_support::read_file;
using testing_support::write_file;

// Each test gets a temporary data directory with one film curve, one calibration set and the
// configuration that names them. The tests save through `save` and then read the result back from
// disk, either as raw bytes or through `settings`.
class CalibrationSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(data / "curves");
        fs::create_directory(data / "calibration");
        // The contents are placeholders: these tests check names, paths and bytes, and do not load
        // these two files as curves or matrices.
        write_file(data / "curves" / "portra.curves", "curves");
        write_file(data / "calibration" / "Default.calibration", "matrices");
        write_file(configuration_file(), "[films]\nPortra = \"portra.curves\"\n"
                                         "[calibration]\nDefault = \"Default.calibration\"\n");
        // The values grow with the index and differ between the matrices, so coefficients written
        // in the wrong order or to the wrong matrix show up when read back.
        for (int i = 0; i < 18; ++i) {
            // The three calls are joined by commas into one statement, so all of them depend on
            // the `if`: the linear matrices get 9 values and the polynomial ones 18.
            if (i < 9)
                matrices.transform_linear.push_back(i), matrices.cct_linear.push_back(-i),
                    matrices.scene_linear.push_back(2 * i);
            matrices.transform_polynomial.push_back(0.5 * i);
            matrices.cct_polynomial.push_back(-0.5 * i);
            matrices.scene_polynomial.push_back(0.25 * i);
        }
    }

    std::string configuration_file() const { return (data / "default.toml").string(); }
    // Builds a new list at each call, so a test may alter its copy without touching the others.
    std::vector<configuration_layer> layers() const { return single_configuration(configuration_file()); }
    // Returns the bare file name chosen for the set, not its path. Without `replace`, a name that
    // the configuration already has is refused with an exception.
    std::string save(const std::string& name, bool replace = false) const
    {
        return save_calibration_set(layers(), name, matrices, calibration_kind::density_table, replace);
    }
    // Read from disk at each call, so it shows what the last save really left there.
    configuration settings() const { return read_configuration(layers()); }
    // Counts direct entries, folders included, and does not descend into them.
    std::size_t files_in(const fs::path& folder) const
    {
        return std::size_t(std::distance(fs::directory_iterator(folder), {}));
    }

    testing_support::temporary_directory data;
    calibration_matrices matrices;
};

TEST_F(CalibrationSet, NamesBecomeSafeUniqueFileNames)
{
    struct name_case {
        const char* name;
        const char* file_name;
        bool replace;
    };
    // The order matters, since later cases collide with files that earlier ones made. Each space
    // becomes a dash; slashes, backslashes, double quotes and tabs become underscores; letters
    // outside ASCII stay. A file name that is taken gets "-2" at its end: "Film-Scan 1" would
    // reduce to the file of "Film Scan 1".
    const name_case cases[] = {
        {"Film Scan 1", "Film-Scan-1.calibration", false},
        {"two  spaces", "two--spaces.calibration", false},
        {"../../etc/passwd", ".._.._etc_passwd.calibration", false},
        {"a/b", "a_b.calibration", false},
        {"a_b", "a_b-2.calibration", false},  // "a/b" has that file already
        {"Film Scan 1", "Film-Scan-1.calibration", true},  // the same set replaced: its own file
        {"Film-Scan 1", "Film-Scan-1-2.calibration", false},
        {"Lumière «Portra»", "Lumière-«Portra».calibration", false},
        // Names a TOML writer must quote and escape, each of which once made the file unreadable.
        {"Bob's \"Ωμέγα\"\tback\\slash", "Bob's-_Ωμέγα__back_slash.calibration", false},
        {"[films] a = b # not a comment", "[films]-a-=-b-#-not-a-comment.calibration", false},
    };
    // The file name is altered but the entry's key is not: reading the configuration back must
    // find the set under the exact name given, quotes and tab included.
    for (const auto& [name, file_name, replace] : cases) {
        EXPECT_EQ(save(name, replace), file_name) << name;
        EXPECT_TRUE(fs::is_regular_file(data / "calibration" / file_name)) << name;
        EXPECT_EQ(settings().calibration.at(name), (data / "calibration" / file_name).string());
    }
    double transform[18], cct[18];
    ASSERT_TRUE(read_transform_matrix((data / "calibration" / "a_b-2.calibration").string(), true, transform, cct));
    // The last polynomial coefficient, 0.5 * 17, comes back from the file that got the numbered
    // name.
    EXPECT_EQ(transform[17], 8.5);
    // Ten cases, one of which replaces its own file, make nine new files.
    EXPECT_EQ(files_in(data / "calibration"), 10u);  // with Default
    // An orphan file of an earlier run is kept: the new set gets a name of its own.
    write_file(data / "calibration" / "Orphan.calibration", "kept");
    // The configuration has no entry "Orphan", so the name is not refused; the clash is with the
    // file on disk.
    EXPECT_EQ(save("Orphan"), "Orphan-2.calibration");
    EXPECT_EQ(read_file(data / "calibration" / "Orphan.calibration"), "kept");
}

// Entries that name subfolders and absolute paths, comments and tables the program
// does not know: a save adds its one line and leaves the rest as the user wrote it.
TEST_F(CalibrationSet, ASaveAddsItsEntryAndLeavesEveryOtherByte)
{
    fs::create_directories(data / "curves" / "mine");
    fs::create_directories(data / "calibration" / "old");
    write_file(data / "curves" / "mine" / "gold.curves", "curves");
    write_file(data / "calibration" / "old" / "Studio.calibration", "studio matrices");
    const fs::path elsewhere = data / "elsewhere.calibration";
    write_file(elsewhere, "absolute matrices");
    // A file of the bare name the entries once were rewritten to.
    write_file(data / "calibration" / "Studio.calibration", "another set's matrices");
    // The text mixes CRLF line ends, a quoted key, trailing comments, spaces inside a table
    // header, an absolute path in single quotes and a table of another tool. A save that parsed
    // the file and wrote it out again would lose some of these.
    const std::string text = "# Studio notes: Portra at box speed\r\n"
                             "[films]\r\n"
                             "Portra = \"portra.curves\"\r\n"
                             "\"My Gold\" = \"mine/gold.curves\"   # bought in 2019\r\n"
                             "\r\n"
                             "[ calibration ]  # my sets\r\n"
                             "Default = \"Default.calibration\"\r\n"
                             "Studio = \"old/Studio.calibration\"\r\n"
                             "Far = '" + elsewhere.string() + "'\r\n"
                             "\r\n"
                             "[export]\r\n"
                             "tool = \"my-script\"\r\n";
    write_file(configuration_file(), text);

    EXPECT_EQ(save("New rig"), "New-rig.calibration");
    std::string expected = text;
    // The new entry goes directly below the table's header, ahead of the existing ones, and ends
    // in CRLF like the lines around it.
    expected.insert(expected.find("Default = "), "\"New rig\" = \"New-rig.calibration\"\r\n");
    EXPECT_EQ(read_file(configuration_file()), expected);
    const configuration after = settings();
    // Relative entries are resolved against the calibration or curves folder, subfolders included,
    // while the absolute one stays as written.
    EXPECT_EQ(after.calibration.at("Studio"), (data / "calibration" / "old" / "Studio.calibration").string());
    EXPECT_EQ(after.calibration.at("Far"), elsewhere.string());
    EXPECT_EQ(after.films.at("My Gold"), (data / "curves" / "mine" / "gold.curves").string());

    // Replacing a set keeps its file and the file's entry: the configuration does not change.
    EXPECT_EQ(save("Studio", true), "Studio.calibration");
    EXPECT_EQ(read_file(configuration_file()), expected);
    // The file held plain text before, so a kind that can be read from it shows that the matrices
    // were written there.
    EXPECT_EQ(kind_of_set((data / "calibration" / "old" / "Studio.calibration").string()),
              calibration_kind::density_table);
    EXPECT_EQ(read_file(data / "calibration" / "Studio.calibration"), "another set's matrices");

    // A configuration without the table gets one at its end.
    write_file(configuration_file(), "[films]\nPortra = \"portra.curves\"\n");
    // Two layers, the shipped one first and the user's last. The shipped file has a [calibration]
    // table, but the new table must still be added to the user's file, which lacks one.
    const std::vector<configuration_layer> user = {
        {(data / "shipped.toml").string(), (data / "curves").string(), (data / "calibration").string(), false},
        {configuration_file(), (data / "curves").string(), (data / "calibration").string(), true}};
    write_file(data / "shipped.toml", "[films]\nPortra = \"portra.curves\"\n[calibration]\nDefault = "
                                      "\"Default.calibration\"\n");
    save_calibration_set(user, "Added", matrices);
    // A blank line separates the new table from the text before it.
    EXPECT_EQ(read_file(configuration_file()),
              "[films]\nPortra = \"portra.curves\"\n\n[calibration]\n\"Added\" = \"Added.calibration\"\n");
}

TEST_F(CalibrationSet, SavesAtOnceAllStayAndATakenNameIsRefused)
{
    std::vector<std::thread> savers;
    // Sized before the threads start, so each one writes to a slot of its own without a lock and
    // the vector never moves.
    std::vector<std::string> failures(8);
    // `i` is captured by value, because the loop changes it while the threads run.
    for (int i = 0; i < 8; ++i)
        savers.emplace_back([&, i] { failures[std::size_t(i)] = error_message([&] { save("Set " + std::to_string(i)); }); });
    for (std::thread& saver : savers)
        saver.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(failures[std::size_t(i)], "no exception");
        // Each save reads the configuration, adds a line and writes it back. If two overlapped,
        // the later write would drop the other's entry, and one of the eight names would be
        // missing here.
        EXPECT_TRUE(settings().calibration.contains("Set " + std::to_string(i))) << i;
    }

    std::string first, second;
    std::thread one([&] { first = error_message([&] { save("Twin"); }); });
    std::thread other([&] { second = error_message([&] { save("Twin"); }); });
    one.join();
    other.join();
    const std::string taken = "a calibration set \"Twin\" exists already; give --replace to replace it";
    // Either thread may come first, so both outcomes are accepted, but exactly one save must
    // succeed and the other must report the name as taken.
    EXPECT_TRUE((first == "no exception" && second == taken) || (first == taken && second == "no exception"))
        << first << " / " << second;
    // The refused twin must not leave a file behind either, which would make eleven.
    EXPECT_EQ(files_in(data / "calibration"), 10u);  // Default, eight sets and one twin
}

TEST_F(CalibrationSet, AFailedSaveChangesNothing)
{
    const std::string before = read_file(configuration_file());
    // These three names are refused for what they are: a folder reference, an empty name, and a
    // lone byte 0xE9, which is Latin-1 and not valid UTF-8.
    EXPECT_EQ(error_message([&] { save(".."); }), "The calibration set needs a name that can be a file name, not \"..\".");
    EXPECT_EQ(error_message([&] { save(""); }), "The calibration set needs a name that can be a file name, not \"\".");
    EXPECT_EQ(error_message([&] { save("Caf\xe9"); }),
              "The calibration set's name \"Caf\xe9\" is not UTF-8 text, which is all a configuration file holds");

    // A file where the calibration folder should be.
    write_file(data / "blocked", "a file");
    std::vector<configuration_layer> blocked = layers();
    blocked.back().calibration = (data / "blocked").string();
    // `rfind` with position 0 tests for a prefix; the system's own reason after the colon is not
    // compared.
    EXPECT_EQ(error_message([&] { save_calibration_set(blocked, "Studio", matrices); })
                  .rfind("Unable to create folder \"" + (data / "blocked").string() + "\": ", 0),
              0u);
    EXPECT_EQ(read_file(configuration_file()), before);
    // Removed so that it does not enter the count of the data directory at the end.
    fs::remove(data / "blocked");

    // The configuration cannot be written (the set's file could): no orphan file stays.
    write_file(configuration_file(), before + "# " + std::string(4000, 'x') + "\n");
    const std::string padded = read_file(configuration_file());
    const std::string failure = testing_support::with_file_size_limit(2000, [&] { return error_message([&] { save("Rig"); }); });
    EXPECT_EQ(failure, "Unable to write configuration file \"" + configuration_file() + "\": File too large");
    EXPECT_EQ(read_file(configuration_file()), padded);
    EXPECT_EQ(files_in(data / "calibration"), 1u);  // Default alone
    EXPECT_EQ(files_in(data.path()), 4u);           // no temporary file beside the configuration either
}

// The configuration may be a link into the user's own files: the link stays, its
// file changes. Nothing but a regular file is ever replaced.
TEST_F(CalibrationSet, SavesThroughALinkAndNeverOverADevice)
{
    fs::create_directory(data / "kept");
    fs::rename(configuration_file(), data / "kept" / "mine.toml");
    // The link's target is relative and resolves from the folder that holds the link.
    fs::create_symlink(fs::path("kept") / "mine.toml", configuration_file());
    save("Linked");
    // A new file renamed onto the configuration's own path would replace the link, leaving the
    // user's real file without the entry.
    EXPECT_TRUE(fs::is_symlink(configuration_file()));
    EXPECT_NE(read_file(data / "kept" / "mine.toml").find("\"Linked\" = \"Linked.calibration\""), std::string::npos);

    fs::remove(configuration_file());
    fs::create_symlink("/dev/null", configuration_file());
    EXPECT_NE(error_message([&] { save("Device"); }), "no exception");
    // Checked because a rename onto the device, by a user with enough rights, would leave a
    // regular file in its place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(CalibrationSet, NewFilesFollowTheUmaskAndAReplacedFileKeepsItsMode)
{
    // New files start from mode 0666, and a umask of 027 takes away group write and everything for
    // others, which leaves 0640. The umask belongs to the whole process, so it is put back right
    // after the save.
    const mode_t previous = ::umask(027);
    save("Private");
    ::umask(previous);
    EXPECT_EQ(fs::status(data / "calibration" / "Private.calibration").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Narrowed to 0600, which the usual umask would not give a new file: with 022 it would be
    // 0644. Keeping 0600 after the replacement shows that the mode was carried over from the old
    // file.
    fs::permissions(data / "calibration" / "Private.calibration", fs::perms::owner_read | fs::perms::owner_write);
    save("Private", true);
    EXPECT_EQ(fs::status(data / "calibration" / "Private.calibration").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace lumaret
