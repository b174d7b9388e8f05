// What makes paths usable for a conversion, and where file dialogs open.
#include "app/widgets/path_checks.hpp"

#include <gtest/gtest.h>

#include "app/widgets/shared_widgets.hpp"
#include "common/paths.hpp"
#include "tests/support/temporary_directory.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh fixture object, so changes to state in one test never reach another. The
// folder holds a file inside a directory and a file beside it.
class PathChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder / "roll");
        testing_support::write_file(folder / "roll" / "img_0001.cr3", "raw");
        testing_support::write_file(folder / "old.tiff", "tiff");
        // With one film and index 0 the film condition of input_verified holds, which leaves the
        // paths alone to decide its answer.
        state.films = {"Kodak Portra 400"};
        state.film = 0;
    }

    testing_support::temporary_directory folder;
    application_state state;
};

TEST_F(PathChecks, InputAndOutputMustSuitTheSource)
{
    struct path_case {
        input_source source;
        std::string input;
        std::string output;
        bool input_ok;
        bool output_ok;
    };
    const std::string root = folder.path().string();
    // The two verdicts are independent: the directory roll is refused as a single input file yet
    // accepted as the output folder. The row with "/roll/../roll/" spells the input file another
    // way, so comparing the two strings would not be enough to refuse it.
    const std::vector<path_case> cases = {
        {input_source::FILE, root + "/roll/img_0001.cr3", root + "/new.tiff", true, true},
        {input_source::FILE, root + "/roll/img_0001.cr3", root + "/old.tiff", true, true},  // overwritten
        {input_source::FILE, root + "/roll/img_0001.cr3", root, true, true},  // as NAME.tiff in the folder
        {input_source::FILE, root + "/roll/img_0001.cr3", root + "/roll/img_0001.cr3", true, false},
        {input_source::FILE, root + "/roll/img_0001.cr3", root + "/roll/../roll/img_0001.cr3", true, false},
        {input_source::FILE, root + "/roll", root + "/roll", false, true},
        {input_source::FILE, root + "/missing.cr3", root + "/missing/new.tiff", false, false},
        {input_source::DIRECTORY, root + "/roll", root, true, true},
        {input_source::DIRECTORY, root + "/roll/img_0001.cr3", root + "/old.tiff", false, false},
        {input_source::DIRECTORY, "", "", false, false},
    };
    for (const path_case& test : cases) {
        SCOPED_TRACE(test.input + " -> " + test.output);
        state.conversion.source = test.source;
        state.conversion.input_path = test.input;
        state.conversion.output_path = test.output;
        EXPECT_EQ(input_valid(state.conversion), test.input_ok);
        EXPECT_EQ(output_valid(state.conversion), test.output_ok);
        // A film is chosen in every row, so the conversion is verified exactly when both paths
        // pass.
        EXPECT_EQ(input_verified(state), test.input_ok && test.output_ok);
    }
}

// A positive never replaces its negative: the field says so as the command line does.
TEST_F(PathChecks, AnOutputOverTheInputIsRefusedInTheCommandLinesWords)
{
    const std::string input = (folder / "roll" / "img_0001.cr3").string();
    state.conversion.input_path = input;
    state.conversion.output_path = input;
    EXPECT_EQ(output_problem(state.conversion), "the positive of \"" + input + "\" would be written over the input \"" +
                                                    input + "\". Choose another output file or folder.");
    // Given a folder, the output takes the input's name with the extension replaced: img_0001.cr3
    // becomes img_0001.tiff directly in that folder, not in roll.
    state.conversion.output_path = folder.path().string();
    EXPECT_EQ(single_output_file(state.conversion), (folder / "img_0001.tiff").string());
}

TEST_F(PathChecks, NothingIsVerifiedWithoutAFilm)
{
    state.conversion.input_path = (folder / "roll" / "img_0001.cr3").string();
    state.conversion.output_path = (folder / "new.tiff").string();
    // Shows that the paths are good, so a refusal in the loop can only come from the film index.
    ASSERT_TRUE(input_verified(state));
    // The list holds one film, so -1 lies before its only valid index and 1 is just past the end.
    for (const int film : {-1, 1}) {
        state.film = film;
        EXPECT_FALSE(input_verified(state));
    }
}

TEST_F(PathChecks, DialogsOpenInTheFilesFolderOrTheOutputFolder)
{
    // An existing file gives its parent folder and an existing folder gives itself, both with a
    // closing slash. When neither the file nor its parent exists, or the path is empty, the result
    // falls back to OUTPUT_PATH.
    EXPECT_EQ(get_start_directory((folder / "roll" / "img_0001.cr3").string()), (folder / "roll").string() + "/");
    EXPECT_EQ(get_start_directory((folder / "roll").string()), (folder / "roll").string() + "/");
    EXPECT_EQ(get_start_directory((folder / "nothing" / "here.cr3").string()), common::OUTPUT_PATH.string() + "/");
    EXPECT_EQ(get_start_directory(""), common::OUTPUT_PATH.string() + "/");
}

}  // namespace
}  // namespace app
