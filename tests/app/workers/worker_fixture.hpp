/*
 * Gives a worker test its own copy of the data directory, an application state filled from it, and
 * the means to run workers against that state. A test starts a worker with `start_worker`, sends
 * it commands through `state`, and uses `wait_until` to see the outcome under the lock. `TearDown`
 * then stops and joins the threads while the state they use still exists. Input files come from
 * `negative`, which writes them below the test's temporary folder.
 */
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "app/state/application_state.hpp"
#include "common/paths.hpp"
#include "core/settings/configuration.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace app {

// A state filled from a fresh copy of the bundled data directory, as start-up fills it,
// and a folder for the test's files.
class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old copy has to go first: a recursive copy without an overwrite option fails on
        // files that already exist. The path is shared, so two of these tests running at once in
        // the same place would disturb each other.
        std::filesystem::remove_all(common::DATA_PATH);
        std::filesystem::copy(LUMARET_RESOURCES_PATH, common::DATA_PATH, std::filesystem::copy_options::recursive);
        configuration = read();
        // The data directory alone, so that saved sets land in this test's copy.
        fill_state(state, configuration,
                   lumaret::single_configuration((common::DATA_PATH / lumaret::CONFIGURATION_FILE).string()));
        const auto portra = std::find(state.films.begin(), state.films.end(), "Kodak Portra 400");
        // The film is kept as an index into `films`; if the name were absent, the index would
        // equal the list's size.
        state.film = int(portra - state.films.begin());
    }

    void TearDown() override
    {
        // STOP goes out before the join, which would otherwise wait for a worker that has no
        // reason to end. A fixture that overrides this must still call it, since destroying a
        // joinable `std::thread` terminates the program.
        for (auto& [identifier, worker] : workers) {
            state.commands.send(identifier, command::STOP);
            worker.join();
        }
    }

    static lumaret::configuration read()
    {
        return lumaret::read_configuration((common::DATA_PATH / lumaret::CONFIGURATION_FILE).string(),
                                           (common::DATA_PATH / "curves").string(),
                                           (common::DATA_PATH / "calibration").string());
    }

    template <typename Function, typename... Arguments>
    void start_worker(thread_identifier identifier, Function function, Arguments&&... arguments)
    {
        // `std::thread` copies its arguments, so a worker that needs the shared state must be
        // given `std::ref(state)`. The identifier is kept beside the thread as the address for
        // STOP.
        workers.emplace_back(identifier, std::thread(function, std::forward<Arguments>(arguments)...));
    }

    // Waits, polling, until `condition` holds under state_mutex; false after the deadline.
    bool wait_until(const std::function<bool()>& condition, std::chrono::seconds deadline = std::chrono::seconds(120))
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            {
                // The condition runs with the lock held and must not take it again. The lock is
                // released before the sleep, so that a worker can make progress between polls.
                const std::lock_guard lock(state.state_mutex);
                if (condition())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // A picture is a scanned frame with bare film around it, unless parameters say otherwise.
    std::filesystem::path negative(const std::string& name,
                                   lumaret::fixtures::scene_kind scene = lumaret::fixtures::scene_kind::PICTURE,
                                   std::optional<lumaret::fixtures::negative_parameters> parameters = std::nullopt)
    {
        // The name may contain folders: "roll/a.dng" creates "roll" first.
        std::filesystem::create_directories((folder / name).parent_path());
        if (!parameters)
            parameters = scene == lumaret::fixtures::scene_kind::PICTURE ? testing_support::scanned_frame()
                                                                          : testing_support::small_negative();
        // Overwritten by each call, so `facts` describes the latest negative only.
        facts = lumaret::fixtures::make_negative(scene, *parameters, folder / name);
        return folder / name;
    }

    testing_support::temporary_directory folder;
    lumaret::configuration configuration;
    application_state state;
    lumaret::fixtures::negative_facts facts;
    std::vector<std::pair<thread_identifier, std::thread>> workers;
};

}  // namespace app
