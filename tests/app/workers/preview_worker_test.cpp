/*
 * Runs the preview worker on a thread of its own and checks what it leaves in the shared state for
 * folders, single files and film base requests. Each test fills in a request under `state_mutex`,
 * sends a command addressed to the RAW thread, and polls the state until it shows that the request
 * has ended. Results and errors both come back through that state, so a test reads
 * `critical_error` as well as the fields it asked for. The base fixture stops the thread after the
 * test.
 */
#include "app/workers/preview_worker.hpp"

#include <filesystem>

#include "core/film_base/region_density.hpp"
#include "tests/app/workers/worker_fixture.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;

class PreviewWorker : public WorkerTest {
protected:
    void SetUp() override
    {
        WorkerTest::SetUp();
        start_worker(thread_identifier::RAW, run_preview, std::ref(state), thread_identifier::RAW);
    }

    // Clears `input_complete` and `critical_error` in the same locked block that sets the request:
    // the wait below ends on either of them, so a value left by an earlier call would end it
    // before the new run had done anything.
    void preview(input_source source, const fs::path& input)
    {
        {
            const std::lock_guard lock(state.state_mutex);
            state.conversion.source = source;
            state.conversion.input_path = input.string();
            state.conversion.input_complete = false;
            state.critical_error.clear();
        }
        state.commands.send(thread_identifier::RAW, command::START);
        // A failed ASSERT returns from this helper only, so the calling test still runs its own
        // checks after a timeout.
        ASSERT_TRUE(wait_until([&] { return state.conversion.input_complete || !state.critical_error.empty(); }));
    }
};

TEST_F(PreviewWorker, DirectoryOfMixedEntries)
{
    negative("roll/a.dng");
    fixtures::negative_parameters cropped = testing_support::small_negative();
    cropped.preview_width = 300;  // 4:3 preview of a 3:2 frame
    cropped.preview_height = 225;
    negative("roll/b.dng", fixtures::scene_kind::PICTURE, cropped);
    testing_support::write_file(folder / "roll" / "notes.txt", "notes");
    fs::create_directory(folder / "roll" / "sub");

    // The folder holds four entries, and two thumbnails with no error mean that the text file and
    // the subfolder were passed over quietly.
    preview(input_source::DIRECTORY, folder / "roll");
    EXPECT_EQ(state.critical_error, "");
    EXPECT_EQ(state.conversion.input_thumbnails.size(), 2u);
    ASSERT_EQ(state.conversion.crop_regions.size(), 2u);
    // A default `crop_region` stands for the whole frame, so one of the two files must report it
    // and the other must not.
    const auto full = std::count(state.conversion.crop_regions.begin(), state.conversion.crop_regions.end(),
                                 lumaret::crop_region{});
    EXPECT_EQ(full, 1) << "the 4:3 preview covers only the middle of its frame";
}

TEST_F(PreviewWorker, EmptyMissingAndUnreadableInputs)
{
    fs::create_directory(folder / "empty");
    preview(input_source::DIRECTORY, folder / "empty");
    EXPECT_EQ(state.critical_error, "");
    EXPECT_EQ(state.conversion.input_thumbnails.size(), 0u);
    EXPECT_TRUE(state.conversion.input_complete);

    preview(input_source::DIRECTORY, folder / "missing");
    EXPECT_NE(state.critical_error.find("missing"), std::string::npos) << state.critical_error;
    // Still false from the reset in `preview`: a failed listing ends the wait through the error
    // alone.
    EXPECT_FALSE(state.conversion.input_complete);

    testing_support::write_file(folder / "notes.txt", "notes");
    preview(input_source::FILE, folder / "notes.txt");
    EXPECT_EQ(state.critical_error, "");
    EXPECT_EQ(state.conversion.input_thumbnails.size(), 0u);

    // A new run forgets what the last one left waiting.
    preview(input_source::FILE, negative("frame.dng"));
    // Nothing takes the first run's thumbnail out of the list, so a count of 2 here would mean
    // that runs add up.
    preview(input_source::FILE, folder / "frame.dng");
    EXPECT_EQ(state.conversion.input_thumbnails.size(), 1u);
}

// The film base is measured on the RAW file, over the region drawn on the preview,
// as the command line measures it, and turns Auto off.
TEST_F(PreviewWorker, MeasuresTheFilmBaseOnTheRawFile)
{
    const std::string path = negative("frame.dng").string();
    const lumaret::crop_region rebate{0.2f, 0.12f, 0.6f, 0.16f, false};
    {
        const std::lock_guard lock(state.state_mutex);
        state.conversion.options.rotation = 90;  // the region is drawn on the preview as turned
        state.conversion.base_request = {path, rebate, true};
    }
    state.commands.send(thread_identifier::RAW, command::MEASURE);
    // `pending` going false is the sign that a request has ended, whether it was measured or
    // failed; both halves of the test wait on it.
    ASSERT_TRUE(wait_until([&] { return !state.conversion.base_request.pending; }));
    EXPECT_EQ(state.critical_error, "");
    // The same file, region and quarter turn go straight to the library, so the worker is held to
    // that result and not to a fixed number.
    const lumaret::density_triple expected = lumaret::measure_region_density(path, rebate, 90, false).density;
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(state.conversion.base_density[c], expected[c], 0.002);
    EXPECT_FALSE(state.conversion.automatic_base);
    EXPECT_EQ(state.conversion.base_regions.at(path), rebate);
    EXPECT_EQ(state.conversion.base_note, "measured on \"" + path + "\"");

    // A file that cannot be read is the user's to know, and the request ends.
    {
        const std::lock_guard lock(state.state_mutex);
        state.conversion.base_request = {(folder / "missing.dng").string(), rebate, true};
    }
    state.commands.send(thread_identifier::RAW, command::MEASURE);
    ASSERT_TRUE(wait_until([&] { return !state.conversion.base_request.pending; }));
    EXPECT_NE(state.critical_error.find("missing.dng"), std::string::npos) << state.critical_error;
}

}  // namespace
}  // namespace app
