// A directory run of 8 generated 24-megapixel negatives through the conversion worker,
// as the window starts it.
#include <filesystem>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/startup.hpp"
#include "app/workers/conversion_worker.hpp"
#include "common/paths.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;

// The negatives are generated and the worker thread is started before the timed loop, so neither
// is part of the measurement. One worker serves all the iterations.
void directory_of_8_full_size_negatives(benchmark::State& run)
{
    const fs::path folder = fs::temp_directory_path() / "lumaret-bench-worker";
    // Files left by an interrupted run would otherwise be in the input directory too.
    fs::remove_all(folder);
    fs::create_directories(folder / "roll");
    fs::create_directories(folder / "out");
    lumaret::fixtures::negative_parameters parameters;
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    parameters.width = 6000;
    parameters.height = 4000;
    parameters.noise = 1.0;
    for (int i = 0; i < 8; ++i) {
        parameters.seed = unsigned(i + 1);
        lumaret::fixtures::make_negative(lumaret::fixtures::scene_kind::PICTURE, parameters,
                                         folder / "roll" / ("frame" + std::to_string(i) + ".dng"));
    }

    const std::vector<lumaret::configuration_layer> layers =
        lumaret::single_configuration((common::DATA_PATH / lumaret::CONFIGURATION_FILE).string());
    lumaret::configuration configuration = lumaret::read_configuration(layers);
    app::application_state state;
    app::fill_state(state, configuration, layers);
    state.film = 0;
    state.conversion.source = app::input_source::DIRECTORY;
    state.conversion.input_path = (folder / "roll").string();
    state.conversion.output_path = (folder / "out").string();
    // std::thread copies its arguments unless they are wrapped in std::ref. The worker shares both
    // objects with this thread, so they have to outlive the join below.
    std::thread worker(app::run_convert, std::ref(configuration), std::ref(state), app::thread_identifier::CONVERT);

    for (auto _ : run) {
        {
            // Cleared before START is sent: the flag still set from the previous iteration would
            // end the wait at once.
            const std::lock_guard lock(state.state_mutex);
            state.conversion.output_complete = false;
        }
        state.commands.send(app::thread_identifier::CONVERT, app::command::START);
        while (true) {
            {
                const std::lock_guard lock(state.state_mutex);
                // An error ends the wait as well, since the run may then never be marked complete.
                if (state.conversion.output_complete || !state.critical_error.empty())
                    break;
            }
            // The lock is released before sleeping, so that the worker can take it. The polling
            // can add around 5 ms to the measured time.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        state.conversion.output_thumbnails.clear();
    }
    state.commands.send(app::thread_identifier::CONVERT, app::command::STOP);
    // After the join no other thread uses the state, so the error is read without the lock.
    worker.join();
    if (!state.critical_error.empty())
        run.SkipWithError(state.critical_error.c_str());
    fs::remove_all(folder);
}

// Wall-clock time, because the work is done on the worker's thread while this one mostly sleeps.
BENCHMARK(directory_of_8_full_size_negatives)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
