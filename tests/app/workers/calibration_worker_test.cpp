/*
 * Runs the calibration worker on a thread of its own and checks what it hands back through the
 * shared application state. Tasks go into a queue, START wakes the worker, and the outcome returns
 * as a result record or as critical_error. The main test is a chain in which each step needs the
 * one before: the measured film base goes into the target task, the matrices solved there go into
 * the save, and the conversion worker then uses the saved set. Other tests cover bad reference
 * files, a refused save and a cancelled task, and the last calls the label functions directly,
 * without a thread.
 */
#include "app/workers/calibration_worker.hpp"

#include <filesystem>

#include "app/workers/conversion_worker.hpp"
#include "tests/app/workers/worker_fixture.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace fixtures = lumaret::fixtures;

class CalibrationWorker : public WorkerTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the thread starts, because from then on the worker
        // shares state with the test.
        WorkerTest::SetUp();
        start_worker(thread_identifier::CALIBRATE, run_calibration, std::ref(state), thread_identifier::CALIBRATE);
    }

    // Queues a task, wakes the worker and waits for its result record.
    color_checker_data perform(calibration_task task)
    {
        // The task is queued before START is sent, so the worker finds it on waking.
        state.calibration.tasks.move_back(task);
        state.commands.send(thread_identifier::CALIBRATE, command::START);
        // The wait also ends on a critical error, and nothing here clears an old one: a message
        // left by an earlier task would end the next wait at once.
        EXPECT_TRUE(wait_until([&] { return state.calibration.results.size() > 0 || !state.critical_error.empty(); }));
        color_checker_data result;
        // Taking the record out leaves the queue empty, so the next call waits for its own result
        // and not for this one.
        state.calibration.results.pop(result);
        return result;
    }

    // Copies film_base as it stands, so a test must fill that member before calling this.
    calibration_task target_task(const fs::path& reference)
    {
        calibration_task task;
        task.task = task_type::COLOR_CHECKER;
        task.indentifier = COLOR_CHECKER_IDENTIFIER;
        task.filename = (folder / "target.dng").string();
        task.reference_filename = reference.string();
        task.curves_filename = configuration.films.at("Kodak Portra 400");
        task.film_base = film_base;
        return task;
    }

    std::array<double, 3> film_base{};
};

TEST_F(CalibrationWorker, FilmBaseTargetAndSaveMakeASetTheConversionUses)
{
    // Both frames are made from the same parameters, so the base measured on the clear frame also
    // holds for the target.
    fixtures::negative_parameters parameters = testing_support::small_negative();
    parameters.orientation = fixtures::target_orientation::ROTATED_180;
    negative("clear.dng", fixtures::scene_kind::CLEAR_FRAME, parameters);
    calibration_task base_task;
    base_task.task = task_type::FILM_BASE;
    base_task.indentifier = FILM_BASE_IDENTIFIER;
    base_task.filename = (folder / "clear.dng").string();
    const color_checker_data base = perform(base_task);
    ASSERT_EQ(base.error_message, "");
    // This must stop the test on failure: the copy below writes into an array of three and would
    // run past its end with more values.
    ASSERT_EQ(base.measured.size(), 3u);
    EXPECT_EQ(base.measured_labels.size(), 6u);
    EXPECT_EQ(state.calibration.thumbnails.size(), 1u);
    std::copy(base.measured.begin(), base.measured.end(), film_base.begin());

    negative("target.dng", fixtures::scene_kind::COLOR_TARGET, parameters);
    fixtures::write_reference_densities(folder / "target.txt", facts.reference);
    const color_checker_data target = perform(target_task(folder / "target.txt"));
    ASSERT_EQ(target.error_message, "");
    // 24 patches of three channels make 72 values. The 96 measured labels come to four a patch,
    // the number generate_patch_values gives for one patch in the last test.
    EXPECT_EQ(target.measured.size(), 72u);
    EXPECT_EQ(target.transform.transform_labels.size(), 18u);
    EXPECT_EQ(target.transform.cct_labels.size(), 18u);
    EXPECT_EQ(target.transform.rms_errors_labels.size(), 3u);
    EXPECT_EQ(target.transform.statistics_labels.size(), 4u);
    EXPECT_EQ(target.transform.scene_statistics_labels.size(), 4u);
    EXPECT_EQ(target.corrected_labels.size(), 72u);
    EXPECT_EQ(target.measured_labels.size(), 96u);

    calibration_task save;
    save.task = task_type::SAVE_TRANSFORM;
    save.indentifier = SAVE_IDENTIFIER;
    save.filename = state.configuration_file;
    save.reference_filename = "Film Scan 1";
    save.transform_linear = target.transform.transform_linear;
    save.transform_polynomial = target.transform.transform_polynomial;
    save.cct_linear = target.transform.cct_linear;
    save.cct_polynomial = target.transform.cct_polynomial;
    save.scene_linear = target.transform.scene_linear;
    save.scene_polynomial = target.transform.scene_polynomial;
    EXPECT_EQ(perform(save).identifier, SAVE_IDENTIFIER);
    // The file name has hyphens where the set's name has spaces, while the list checked below
    // keeps the name as given.
    EXPECT_TRUE(fs::exists(common::DATA_PATH / "calibration" / "Film-Scan-1.calibration"));
    {
        // The worker thread shares the list and the index, so both are read under the state's
        // mutex. The new set goes to the end of the list and becomes the selected one.
        const std::lock_guard lock(state.state_mutex);
        EXPECT_EQ(state.available_calibrations.back(), "Film Scan 1");
        EXPECT_EQ(state.calibration_index, int(state.available_calibrations.size()) - 1);
    }
    // No conversion thread runs yet, so the UPDATE sent by the save is still waiting. A thread
    // started earlier could have taken it before this check.
    EXPECT_TRUE(state.commands.exists(thread_identifier::CONVERT, command::UPDATE));
    // Saved again under that name, as if from the command line meanwhile: the window
    // is asked to replace or rename, and replaces when told to.
    const color_checker_data taken = perform(save);
    // A taken name is not an error: the record carries a flag and an empty message, so the same
    // task can be sent again with replace set.
    EXPECT_TRUE(taken.name_taken);
    EXPECT_EQ(taken.error_message, "");
    save.replace = true;
    EXPECT_FALSE(perform(save).name_taken);
    // A name too long for a file name still names a set; its file is shortened.
    calibration_task long_name = save;
    long_name.replace = false;
    long_name.reference_filename = std::string(300, 'x');
    EXPECT_EQ(perform(long_name).error_message, "");
    EXPECT_EQ(state.critical_error, "");

    // The conversion worker reads the new set on UPDATE, which it receives before this
    // START, and converts with it (the configuration is the worker's alone meanwhile),
    // in the colour model that needs the matrices only a new set holds.
    state.conversion.options.model = lumaret::color_model::scene;
    start_worker(thread_identifier::CONVERT, run_convert, std::ref(configuration), std::ref(state),
                 thread_identifier::CONVERT);
    state.conversion.input_path = (folder / "target.dng").string();
    state.conversion.output_path = (folder / "target.tiff").string();
    state.commands.send(thread_identifier::CONVERT, command::START);
    ASSERT_TRUE(wait_until([&] { return state.conversion.output_complete || !state.critical_error.empty(); }));
    EXPECT_EQ(state.critical_error, "");
    EXPECT_TRUE(fs::exists(folder / "target.tiff"));
}

TEST_F(CalibrationWorker, ReferenceFileProblemsComeBackAsMessages)
{
    negative("target.dng", fixtures::scene_kind::COLOR_TARGET);
    // Keeps the text of a well-formed reference file. It already holds the full 25 patches, so the
    // third case, with one line more, is reported as 26.
    const std::string lines = [&] {
        fixtures::write_reference_densities(folder / "good.txt", facts.reference);
        return testing_support::read_file(folder / "good.txt");
    }();
    // The base comes straight from the known facts of the generated negative, so no film base task
    // has to run first.
    film_base = {facts.decoded_base_value[0], facts.decoded_base_value[1], facts.decoded_base_value[2]};
    const std::pair<std::string, std::string> cases[] = {
        {"red,green,blue\n", "it holds no numbers"},
        {"1 2\n3 4\n", "Wrong format of reference data file"},
        {lines + "1 2 3\n", "should contain 25 patches (24 color patches plus 1 for the film base) but it has 26."},
    };
    for (const auto& [text, message] : cases) {
        testing_support::write_file(folder / "reference.txt", text);
        const color_checker_data result = perform(target_task(folder / "reference.txt"));
        // A bad reference file is reported in the result record, so perform returns normally and
        // the worker goes on to the next case.
        EXPECT_NE(result.error_message.find(message), std::string::npos) << result.error_message;
        EXPECT_EQ(state.calibration.thumbnails.size(), 0u);
    }
}

TEST_F(CalibrationWorker, FailedSaveRegistersNothing)
{
    calibration_task save;
    save.task = task_type::SAVE_TRANSFORM;
    save.filename = state.configuration_file;
    save.reference_filename = "..";
    state.calibration.tasks.move_back(save);
    state.commands.send(thread_identifier::CALIBRATE, command::START);
    // Unlike a bad reference file, a failed save is reported through critical_error and delivers
    // no record, so this test waits for the message itself.
    ASSERT_TRUE(wait_until([&] { return !state.critical_error.empty(); }));
    EXPECT_NE(state.critical_error.find("needs a name"), std::string::npos);
    EXPECT_EQ(state.calibration.results.size(), 0u);
    // The single entry was there before the save, so the refused name was not added.
    EXPECT_EQ(state.available_calibrations.size(), 1u);
}

TEST_F(CalibrationWorker, StopDuringATaskDeliversNothing)
{
    negative("clear.dng", fixtures::scene_kind::CLEAR_FRAME);
    calibration_task base_task;
    base_task.task = task_type::FILM_BASE;
    base_task.filename = (folder / "clear.dng").string();
    state.calibration.tasks.move_back(base_task);
    state.commands.send(thread_identifier::CALIBRATE, command::START);
    state.commands.send(thread_identifier::CALIBRATE, command::CANCEL);
    // Both conditions are needed: an empty queue shows that the task was taken, and the missing
    // CANCEL that the worker has received it. Before that, an empty result list would prove
    // nothing.
    ASSERT_TRUE(wait_until([&] { return state.calibration.tasks.size() == 0 &&
                                        !state.commands.exists(thread_identifier::CALIBRATE, command::CANCEL); }));
    EXPECT_EQ(state.calibration.results.size(), 0u);
}

TEST(CalibrationLabels, TextsOfTheScreens)
{
    std::vector<std::string> labels;
    // Values are shown as fractions of 65535, followed by their logarithms: full scale gives 1.000
    // and +0.000, zero gives 0.000 and -inf. Each call replaces the labels left by the one before.
    generate_labels({65535.0, 0.0}, labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"1.000", "0.000", "+0.000", "-inf"}));
    // After the triple of fractions come base-10 logarithms of the second argument over the first:
    // 65535 / 32767.5 = 2 gives 0.30, 65535 / 6553.5 = 10 gives 1.00, and a zero gives -inf.
    generate_patch_values({32767.5, 655.35, 6553.5}, {65535.0, 0.0, 65535.0}, labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"(0.500, 0.010, 0.100)", "0.30", "-inf", "1.00"}));
    // The six values are read as three rows of two and listed column by column: 1, 3, 5, then 2,
    // 4, 6.
    generate_corrected_values({1, 2, 3, 4, 5, 6}, labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"1.00", "3.00", "5.00", "2.00", "4.00", "6.00"}));
    generate_vector_values({0.12345}, labels, "{:.3f}");
    EXPECT_EQ(labels, (std::vector<std::string>{"0.123"}));
}

}  // namespace
}  // namespace app
