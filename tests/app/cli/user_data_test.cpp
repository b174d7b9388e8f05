// Where the command line keeps what the user saves, and what it does when that
// goes wrong: the shipped data read-only, the user's sets in the user's folders,
// saves at once that all stay, and a missing set that spoils nothing else.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/cli/cli_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
using testing_support::FILM;
using testing_support::read_file;
using testing_support::write_file;
using Cli = testing_support::cli_fixture;

// A clear frame and a target negative of one roll, with the target's reference densities.
class CalibratingCli : public Cli {
protected:
    // Runs before each test, so each one starts with its own three files. Both negatives share one
    // set of parameters, which gives them the same film base. The reference densities come out of
    // making the target and can only be written after it.
    void SetUp() override
    {
        const fixtures::negative_parameters parameters = testing_support::small_negative();
        fixtures::make_negative(fixtures::scene_kind::CLEAR_FRAME, parameters, folder / "clear.dng");
        const fixtures::negative_facts facts =
            fixtures::make_negative(fixtures::scene_kind::COLOR_TARGET, parameters, folder / "target.dng");
        fixtures::write_reference_densities(folder / "target.txt", facts.reference);
    }

    // Only builds the arguments and runs nothing, so the same list serves cli, which waits, and
    // start_process, which does not. Without --config in `more`, the save goes to the user's
    // folders under HOME.
    std::vector<std::string> calibrate(const std::string& name, const std::vector<std::string>& more = {}) const
    {
        std::vector<std::string> arguments = {"calibrate", "--film-base", (folder / "clear.dng").string(),
                                              "--target", (folder / "target.dng").string(), "--reference",
                                              (folder / "target.txt").string(), "--film", FILM, "--save", name};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    // A copy of the shipped data of the test's own, as --config names it.
    std::string own_data() const
    {
        // Meant for one call per test: a second copy would meet files that exist already, and
        // fs::copy throws on those without an option to overwrite or skip.
        fs::copy(LUMARET_RESOURCES_PATH, folder / "data", fs::copy_options::recursive);
        return (folder / "data" / "default.toml").string();
    }
};

TEST_F(CalibratingCli, SetsAreSavedInTheUsersFoldersAndTheShippedDataStays)
{
    // Read before the save, to be compared byte for byte after it.
    const std::string shipped = read_file(fs::path(LUMARET_DATA_PATH) / "default.toml");
    const auto saved = cli(calibrate("Mine"));
    ASSERT_EQ(saved.exit_code, 0) << saved.output;
    // The whole file is compared: it holds the new set alone, with no copy of the shipped ones,
    // and names the set's file without a folder. The file itself lies under .local/share.
    EXPECT_EQ(read_file(folder / ".config" / "lumaret" / "lumaret.toml"),
              "[calibration]\n\"Mine\" = \"Mine.calibration\"\n");
    EXPECT_TRUE(fs::is_regular_file(folder / ".local" / "share" / "lumaret" / "calibration" / "Mine.calibration"));
    EXPECT_EQ(read_file(fs::path(LUMARET_DATA_PATH) / "default.toml"), shipped);

    // Default comes from the shipped configuration and Mine from the user's, so the list shows
    // that both were read.
    const auto listed = cli({"list"});
    EXPECT_NE(listed.output.find("Calibration sets:\n  Default\n  Mine\n"), std::string::npos) << listed.output;
    const auto converted = cli({"convert", "--film", FILM, "--calibration", "Mine", (folder / "target.dng").string()});
    EXPECT_EQ(converted.exit_code, 0) << converted.output;

    // The user's own settings are read over the shipped ones, and the user's sets kept.
    write_file(folder / ".config" / "lumaret" / "lumaret.toml",
               read_file(folder / ".config" / "lumaret" / "lumaret.toml") + "[output]\ncompression = \"wrong\"\n");
    // A wrong value stops even `list`, and the message has to name the user's file, not the
    // shipped one, as the place to correct.
    const auto refused = cli({"list"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.output.find((folder / ".config" / "lumaret" / "lumaret.toml").string() +
                                  "\": [output] compression must be"),
              std::string::npos)
        << refused.output;
}

// Saves at once, as scripts start them: every set stays, and of two saves of one
// name one is refused.
TEST_F(CalibratingCli, SavesAtOnceAllStayAndATakenNameIsRefused)
{
    // All the saves below change this one configuration file, which is what puts them in each
    // other's way.
    const std::string configuration = own_data();
    std::vector<testing_support::running_process> running;
    const std::vector<std::string> names = {"Set 1", "Set 2", "Set 3", "Set 4", "Twin", "Twin"};
    // Every process is started before the first is waited for. If two of them read the file and
    // then both wrote it, the later write would drop the other's set, and the list below would
    // lack it.
    for (const std::string& name : names)
        running.push_back(testing_support::start_process(LUMARET_CLI, calibrate(name, {"--config", configuration}),
                                                         {{"HOME", folder.path().string()}}, folder.path()));
    int refused = 0;
    for (testing_support::running_process& process : running) {
        const testing_support::process_result result = testing_support::wait_for(process);
        // Which of the two Twins comes first is a matter of timing, so a refusal is accepted from
        // any process here, and the count after the loop settles that there was exactly one.
        // Anything else has to succeed.
        if (result.exit_code == 2 &&
            result.output.find("a calibration set \"Twin\" exists already; give --replace to replace it") !=
                std::string::npos)
            ++refused;
        else
            EXPECT_EQ(result.exit_code, 0) << result.output;
    }
    EXPECT_EQ(refused, 1);
    const auto listed = cli({"list", "--config", configuration});
    EXPECT_NE(listed.output.find("  Default\n  Set 1\n  Set 2\n  Set 3\n  Set 4\n  Twin\n"), std::string::npos)
        << listed.output;
    // Default's file, four numbered sets and one Twin make 6. One more would be a temporary file
    // or something left by the refused save. The empty braces stand for the end iterator.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "data" / "calibration"), {}), 6);
}

// One set's file gone: only that set cannot be used, and `list` says so.
TEST_F(CalibratingCli, AMissingSetFileMakesOnlyThatSetUnusable)
{
    const std::string configuration = own_data();
    const std::string text = read_file(configuration);
    // Placed just before Default, the entry falls into the same table. No Studio.calibration is
    // ever created, so the set is defined but has no file.
    write_file(configuration, std::string(text).insert(text.find("Default = "), "Studio = \"Studio.calibration\"\n"));
    // The same sentence has to appear in the list and in the refusal to convert, so it is built
    // once, with full paths.
    const std::string missing = "Calibration file \"" + (folder / "data" / "calibration" / "Studio.calibration").string() +
                                "\" defined in \"" + configuration + "\" for calibration set \"Studio\" does not exist.";

    // A broken set is part of the answer and no failure of `list`, hence exit code 0.
    const auto listed = cli({"list", "--config", configuration});
    EXPECT_EQ(listed.exit_code, 0) << listed.output;
    EXPECT_NE(listed.output.find("  Default\n  Studio  (unusable: " + missing + ")\n"), std::string::npos)
        << listed.output;
    const auto with_default = cli({"convert", "--config", configuration, "--film", FILM, "--calibration", "Default",
                                   (folder / "target.dng").string()});
    EXPECT_EQ(with_default.exit_code, 0) << with_default.output;
    // The same command as above except for the set's name, so the refusal can only come from the
    // set.
    const auto with_studio = cli({"convert", "--config", configuration, "--film", FILM, "--calibration", "Studio",
                                  (folder / "target.dng").string()});
    EXPECT_EQ(with_studio.exit_code, 2);
    EXPECT_NE(with_studio.output.find("the calibration set \"Studio\" cannot be used: " + missing), std::string::npos)
        << with_studio.output;
    // A save rewrites the configuration that still names the missing file, and must not stumble
    // over it.
    EXPECT_EQ(cli(calibrate("New", {"--config", configuration})).exit_code, 0);
    // Replacing it writes its file anew.
    EXPECT_EQ(cli(calibrate("Studio", {"--config", configuration, "--replace"})).exit_code, 0);
    // Here npos is the wanted result: no set is reported as unusable any more.
    EXPECT_EQ(cli({"list", "--config", configuration}).output.find("unusable"), std::string::npos);
}

TEST_F(CalibratingCli, ANameThatIsNotUtf8IsRefusedAndLeavesNoFile)
{
    const std::string configuration = own_data();
    // The lone byte E9 at the end is an unfinished UTF-8 sequence, and TOML files have to be
    // UTF-8. The message gives the name back with its byte unchanged.
    const auto refused = cli(calibrate("Caf\xe9", {"--config", configuration}));
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.output.find("--save: the name \"Caf\xe9\" is not UTF-8 text, which is all a configuration "
                                  "file holds"),
              std::string::npos)
        << refused.output;
    // Just the shipped set's file is left, so the refused save has put nothing into the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "data" / "calibration"), {}), 1);
}

}  // namespace
