#include "app/workers/conversion_worker.hpp"

#include <cmath>
#include <filesystem>
#include <random>

#include "tests/app/workers/worker_fixture.hpp"
#include "tests/support/temporary_directory.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;
using testing_support::read_file;

class ConversionWorker : public WorkerTest {
protected:
    void SetUp() override
    {
        WorkerTest::SetUp();
        start_worker(thread_identifier::CONVERT, run_convert, std::ref(configuration), std::ref(state),
                     thread_identifier::CONVERT);
    }

    // Starts a run and waits for its end: complete, or a critical error.
    void run(command what)
    {
        {
            const std::lock_guard lock(state.state_mutex);
            state.conversion.output_complete = false;
            state.critical_error.clear();
        }
        state.commands.send(thread_identifier::CONVERT, what);
        ASSERT_TRUE(wait_until([&] { return state.conversion.output_complete || !state.critical_error.empty(); }));
    }

    std::pair<float, float> progress()
    {
        const std::lock_guard lock(state.progress.progress_mutex);
        return {state.progress.complete, state.progress.total};
    }
};

// Between runs only the live preview's reduced copy is kept: a repeat decodes the
// file again, and says which file it cannot read once it is gone.
TEST_F(ConversionWorker, SingleFileStartThenRepeatDecodesTheFileAgain)
{
    state.conversion.input_path = negative("frame.dng").string();
    state.conversion.output_path = (folder / "frame.tiff").string();
    state.conversion.automatic_crop = false;  // the whole frame first, then half of it
    run(command::START);
    EXPECT_EQ(state.critical_error, "");
    ASSERT_TRUE(fs::exists(folder / "frame.tiff"));
    EXPECT_EQ(progress(), std::make_pair(7.0f, 7.0f));
    EXPECT_EQ(state.conversion.output_thumbnails.size(), 1u);
    const std::string first = read_file(folder / "frame.tiff");

    state.conversion.options.gamma = 1.5f;
    state.conversion.crop_regions = {{0.0f, 0.0f, 0.5f, 1.0f, false}};
    run(command::REPEAT);
    EXPECT_EQ(state.critical_error, "");
    EXPECT_EQ(progress(), std::make_pair(7.0f, 7.0f));
    const std::string second = read_file(folder / "frame.tiff");
    EXPECT_LT(second.size(), first.size() * 3 / 4);  // half the width
    EXPECT_EQ(state.conversion.output_thumbnails.size(), 1u);

    fs::remove(folder / "frame.dng");
    run(command::REPEAT);
    EXPECT_NE(state.critical_error.find((folder / "frame.dng").string()), std::string::npos)
        << state.critical_error;
    EXPECT_EQ(read_file(folder / "frame.tiff"), second);
}

// Once a single file is converted, a live preview renders the options as they stand
// from the copy kept in memory: no file read, nothing written, at most 1280 pixels.
TEST_F(ConversionWorker, LivePreviewRendersWithoutTheFileAndWritesNothing)
{
    fixtures::negative_parameters parameters = testing_support::scanned_frame();
    parameters.width = 3200;
    parameters.height = 2132;
    state.conversion.input_path = negative("frame.dng", fixtures::scene_kind::PICTURE, parameters).string();
    state.conversion.output_path = (folder / "frame.tiff").string();
    run(command::START);
    ASSERT_EQ(state.critical_error, "");
    ASSERT_TRUE(wait_until([&] { return state.conversion.live_available; }));
    EXPECT_EQ(state.conversion.before_images.size(), 1u);
    const auto written = fs::last_write_time(folder / "frame.tiff");

    fs::remove(folder / "frame.dng");
    const auto render = [&](float gamma) {
        render_request request;
        {
            const std::lock_guard lock(state.state_mutex);
            state.conversion.options.gamma = gamma;
            request = options_as_they_stand(state);
            state.conversion.live_request = request;
        }
        state.commands.send(thread_identifier::CONVERT, command::RENDER);
        EXPECT_TRUE(wait_until([&] { return state.conversion.live_rendered == request; }));
        lumaret::internal::image_base<unsigned char> picture;
        EXPECT_TRUE(state.conversion.live_images.pop(picture));
        return picture;
    };
    const auto plain = render(1.0f);
    const auto brighter = render(1.6f);
    // The picture alone (automatic crop is on from the start): 0.86 by 0.66 of the
    // 1600 x 1066 decode less its margins, reduced to at most 1280 pixels: by 2.
    EXPECT_NEAR(plain.width, (0.86 * 1600 - 6.4) / 2, 1.0);
    EXPECT_NEAR(plain.height, (0.66 * 1066 - 6.4) / 2, 1.0);
    double difference = 0.0;
    for (int y = 0; y < plain.height; ++y)
        for (int i = 0; i < 3 * plain.width; ++i)
            difference += std::abs(int(plain.row(y)[i]) - int(brighter.row(y)[i]));
    EXPECT_GT(difference / (3.0 * plain.width * plain.height), 2.0);
    EXPECT_EQ(fs::last_write_time(folder / "frame.tiff"), written);
    EXPECT_EQ(state.critical_error, "");

    // A set that cannot serve: the preview says why rather than keep the last picture.
    testing_support::write_file(common::DATA_PATH / "calibration" / "Default.calibration", "not a transform");
    {
        const std::lock_guard lock(state.state_mutex);
        state.conversion.live_request->film = -2;  // another request than the last
    }
    state.commands.send(thread_identifier::CONVERT, command::RENDER);
    ASSERT_TRUE(
        wait_until([&] { return state.conversion.live_rendered && state.conversion.live_rendered->film == -2; }));
    EXPECT_NE(state.conversion.live_failure.find("Default.calibration"), std::string::npos)
        << state.conversion.live_failure;
    fs::copy_file(fs::path(LUMARET_RESOURCES_PATH) / "calibration" / "Default.calibration",
                  common::DATA_PATH / "calibration" / "Default.calibration", fs::copy_options::overwrite_existing);
    render(1.6f);  // the set mended: the failure is gone
    EXPECT_EQ(state.conversion.live_failure, "");
}

// With Auto on (the default), the film base is found on the frame, shown in the
// window's fields and drawn where it was found; a frame without bare film says so.
TEST_F(ConversionWorker, FindsTheFilmBaseOnTheFrameOrSaysItCannot)
{
    state.conversion.input_path = negative("frame.dng").string();
    state.conversion.output_path = (folder / "frame.tiff").string();
    run(command::START);
    EXPECT_EQ(state.critical_error, "");
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(state.conversion.base_density[c], -std::log10(facts.decoded_base_value[c] / 65535.0), 0.01);
    EXPECT_EQ(state.conversion.base_note, "found on \"" + state.conversion.input_path + "\"");
    const lumaret::crop_region found = state.conversion.base_regions.at(state.conversion.input_path);
    EXPECT_GT(found.x1 - found.x0, 0.5f);
    EXPECT_TRUE(state.conversion.automatic_base);

    // A frame cropped inside the picture shows no bare film.
    state.conversion.input_path = negative("inside.dng", lumaret::fixtures::scene_kind::PICTURE,
                                           testing_support::small_negative())
                                      .string();
    state.conversion.output_path = (folder / "inside.tiff").string();
    run(command::START);
    EXPECT_EQ(state.critical_error.find("No film base was found on \"" + state.conversion.input_path + "\""), 0u)
        << state.critical_error;
    EXPECT_FALSE(fs::exists(folder / "inside.tiff"));

    // Typed, the base is used as it is.
    state.conversion.automatic_base = false;
    std::fill(state.conversion.base_density, state.conversion.base_density + 3, 0.25f);
    run(command::START);
    EXPECT_EQ(state.critical_error, "");
    EXPECT_TRUE(fs::exists(folder / "inside.tiff"));
    EXPECT_EQ(state.conversion.base_density[1], 0.25f);
}

TEST_F(ConversionWorker, DirectoryRunMatchesCropRegionsInListingOrder)
{
    negative("roll/a.dng");
    negative("roll/b.dng");
    negative("roll/c.dng");
    testing_support::write_file(folder / "roll" / "notes.txt", "notes");
    fs::create_directory(folder / "roll" / "sub");
    const std::string whole = testing_support::read_file(folder / "roll" / "c.dng");
    testing_support::write_file(folder / "roll" / "truncated.dng", whole.substr(0, whole.size() / 2));
    testing_support::write_file(folder / "roll" / ".c.tiff.lumaret-Ab12Cd", "left by a killed run");
    fs::create_directory(folder / "out");
    const std::vector<std::string> raw_files = {"a", "b", "c"};  // in name order, as the previews show them
    state.conversion.source = input_source::DIRECTORY;
    state.conversion.input_path = (folder / "roll").string();
    state.conversion.output_path = (folder / "out").string();
    state.conversion.automatic_crop = false;  // the first frame whole
    // Each preview's region belongs to its file.
    state.conversion.crop_regions = {{0, 0, 1, 1, false}, {0, 0, 1, 1, true}, {0.0f, 0.0f, 0.5f, 0.5f, false}};
    for (const std::string& name : raw_files)
        state.conversion.input_files.push_back((folder / "roll" / (name + ".dng")).string());
    run(command::START);
    EXPECT_EQ(state.critical_error, "");
    EXPECT_TRUE(fs::exists(folder / "out" / (raw_files[0] + ".tiff")));
    EXPECT_FALSE(fs::exists(folder / "out" / (raw_files[1] + ".tiff"))) << "excluded";
    const auto full = fs::file_size(folder / "out" / (raw_files[0] + ".tiff"));
    const auto cropped = fs::file_size(folder / "out" / (raw_files[2] + ".tiff"));
    EXPECT_LT(cropped, full / 3);
    // The two positives, and the roll's solution beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "out"), {}), 3);
    EXPECT_TRUE(fs::exists(folder / "out" / "roll.roll.json"));
    EXPECT_NE(state.conversion.roll_report.find("neutral of the roll"), std::string::npos)
        << state.conversion.roll_report;
    EXPECT_EQ(state.conversion.output_thumbnails.size(), 2u);
    // Every file not converted is named, as the command line names it.
    EXPECT_EQ(state.conversion.summary.rfind("wrote 2 positives to \"" + (folder / "out").string() +
                                                 "\", skipped 2 (notes.txt, sub), 1 failed (truncated.dng: ",
                                             0),
              0u)
        << state.conversion.summary;
    // One film base for the roll, found on its frames.
    // The truncated file shows none, the excluded one is left out.
    EXPECT_EQ(state.conversion.base_note, "of the roll, the median of 2 frames");
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(state.conversion.base_density[c], -std::log10(facts.decoded_base_value[c] / 65535.0), 0.01);
}

// The command line's checks, the same functions: no positive over its negative, no
// two frames into one file, and a damaged frame is that frame's failure alone.
TEST_F(ConversionWorker, NothingIsLostAsTheCommandLineLosesNothing)
{
    const fs::path frame = negative("frame.dng");
    const std::string raw = read_file(frame);
    state.conversion.input_path = frame.string();
    state.conversion.output_path = frame.string();
    run(command::START);
    EXPECT_EQ(state.critical_error, "the positive of \"" + frame.string() + "\" would be written over the input \"" +
                                        frame.string() + "\"");
    EXPECT_EQ(read_file(frame), raw);

    // frame.dng and frame.nef would both be frame.tiff.
    const fs::path twins = folder / "twins";
    fs::create_directories(twins);
    fs::copy_file(frame, twins / "frame.dng");
    fs::copy_file(frame, twins / "frame.nef");
    fs::create_directory(folder / "out");
    state.conversion.source = input_source::DIRECTORY;
    state.conversion.input_path = twins.string();
    state.conversion.output_path = (folder / "out").string();
    run(command::START);
    EXPECT_NE(state.critical_error.find("would both be written to \"" + (folder / "out" / "frame.tiff").string()),
              std::string::npos)
        << state.critical_error;
    EXPECT_TRUE(fs::is_empty(folder / "out"));

    // A RAW file that opens but is damaged inside, between two good frames.
    const fs::path roll = folder / "roll";
    negative("roll/a.dng");
    negative("roll/c.dng");
    std::string damaged = read_file(testing_support::RAW_SAMPLES / "canon_eos_d30.crw");
    std::mt19937 random(3);
    std::uniform_int_distribution<std::size_t> position(damaged.size() / 8, damaged.size() / 2);
    for (int flipped = 0; flipped < 300; ++flipped)
        damaged[position(random)] ^= char(0xff);
    testing_support::write_file(roll / "b.crw", damaged);
    state.conversion.input_path = roll.string();
    run(command::START);
    EXPECT_EQ(state.critical_error, "");
    EXPECT_TRUE(fs::exists(folder / "out" / "a.tiff"));
    EXPECT_TRUE(fs::exists(folder / "out" / "c.tiff"));
    EXPECT_EQ(state.conversion.summary.rfind("wrote 2 positives to \"" + (folder / "out").string() +
                                                 "\", 1 failed (b.crw: RAW file \"" + (roll / "b.crw").string() +
                                                 "\" is damaged",
                                             0),
              0u)
        << state.conversion.summary;
}

TEST_F(ConversionWorker, CancelAndStopEndADirectoryRunBetweenFiles)
{
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        negative(std::string("roll/") + name + ".dng");
    state.conversion.source = input_source::DIRECTORY;
    state.conversion.input_path = (folder / "roll").string();
    for (const command interruption : {command::CANCEL, command::STOP}) {
        const fs::path out = folder / fmt::format("out-{}", interruption);
        fs::create_directory(out);
        state.conversion.output_path = out.string();
        state.conversion.output_thumbnails.clear();
        state.commands.send(thread_identifier::CONVERT, command::START);
        ASSERT_TRUE(wait_until([&] { return state.conversion.output_thumbnails.size() >= 1; }));
        state.commands.send(thread_identifier::CONVERT, interruption);
        ASSERT_TRUE(wait_until([&] { return !state.commands.exists(thread_identifier::CONVERT, interruption); }));
        const std::lock_guard lock(state.state_mutex);
        EXPECT_FALSE(state.conversion.output_complete);
        EXPECT_LT(std::distance(fs::directory_iterator(out), {}), 6);
    }
    workers.back().second.join();  // STOP ended the thread
    workers.pop_back();
}

TEST_F(ConversionWorker, ProblemsReachTheUserAndNothingIsWritten)
{
    state.conversion.input_path = negative("frame.dng").string();
    state.conversion.output_path = (folder / "missing" / "frame.tiff").string();
    run(command::START);
    EXPECT_EQ(state.critical_error, "Unable to create file \"" + (folder / "missing" / "frame.tiff").string() + "\": No such file or directory");

    state.conversion.output_path = (folder / "frame.tiff").string();
    const fs::path transform_file = common::DATA_PATH / "calibration" / "Default.calibration";
    fs::remove(transform_file);
    run(command::START);
    EXPECT_EQ(state.critical_error, "Unable to read transform file \"" + transform_file.string() + "\"");
    EXPECT_FALSE(fs::exists(folder / "frame.tiff"));
}

TEST_F(ConversionWorker, ExcludedSingleFileWritesNothing)
{
    state.conversion.input_path = negative("frame.dng").string();
    state.conversion.output_path = (folder / "frame.tiff").string();
    state.conversion.crop_regions = {{0, 0, 1, 1, true}};
    run(command::START);
    EXPECT_EQ(state.critical_error, "");
    EXPECT_TRUE(state.conversion.output_complete);
    EXPECT_FALSE(fs::exists(folder / "frame.tiff"));
}

TEST_F(ConversionWorker, NoFilmChosenIsAnErrorNotTheEndOfTheThread)
{
    state.film = -1;
    state.conversion.input_path = negative("frame.dng").string();
    state.conversion.output_path = (folder / "frame.tiff").string();
    run(command::START);
    EXPECT_FALSE(state.critical_error.empty());
    state.film = 0;
    run(command::START);
    EXPECT_EQ(state.critical_error, "");
    EXPECT_TRUE(fs::exists(folder / "frame.tiff"));
}

TEST_F(ConversionWorker, UpdateKeepsTheOldConfigurationWhenTheNewOneIsBroken)
{
    testing_support::write_file(common::DATA_PATH / lumaret::CONFIGURATION_FILE, "[films");
    state.commands.send(thread_identifier::CONVERT, command::UPDATE);
    ASSERT_TRUE(wait_until([&] { return !state.critical_error.empty(); }));
    EXPECT_EQ(configuration.films.size(), 18u);  // the shipped films

    // Still converting with what it had.
    fs::copy_file(LUMARET_RESOURCES_PATH "/default.toml", common::DATA_PATH / lumaret::CONFIGURATION_FILE,
                  fs::copy_options::overwrite_existing);
    state.conversion.input_path = negative("frame.dng").string();
    state.conversion.output_path = (folder / "frame.tiff").string();
    run(command::START);
    EXPECT_EQ(state.critical_error, "");
    EXPECT_TRUE(fs::exists(folder / "frame.tiff"));
}

}  // namespace
}  // namespace app
