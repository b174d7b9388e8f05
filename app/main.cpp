/*
 * Starts the window program, runs it and shuts it down. The order matters: allocator restart, log,
 * configuration, window, state, then the worker threads, with later steps using what earlier ones
 * set up. The window's frame callback draws and keeps the session, while the workers share the
 * same state and take their STOP through it, so they are joined before the state goes. Exit codes
 * tell failures apart: 1 for the log or the configuration, 3 for the window, 2 for an error while
 * it runs.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "app/dialogs/dialog_backends.hpp"
#include "app/logging.hpp"
#include "app/screens/render.hpp"
#include "app/session.hpp"
#include "app/startup.hpp"
#include "app/version.hpp"
#include "app/workers/conversion_worker.hpp"
#include "app/workers/preview_worker.hpp"
#include "common/huge_pages.hpp"
#include "common/paths.hpp"
#include "core/settings/configuration.hpp"
#include "core/settings/file_replacement.hpp"
#include "gui/application.hpp"
#include "gui/embedded.hpp"

namespace {

// The command goes first, since join blocks until the worker returns; the state must still exist
// until then.
void stop(app::application_state& state, app::thread_identifier thread, std::thread& worker)
{
    spdlog::info("Sending STOP to thread {}", thread);
    state.commands.send(thread, app::command::STOP);
    worker.join();
}

// The {} is filled with DATA_PATH when printed, so a literal brace added to this text has to be
// doubled.
const char* const HELP = R"(Usage: lumaret [--help | --version]

Converts camera RAW photographs of colour negatives into 16-bit TIFF positives,
one file or a whole folder at a time, and calibrates camera, lens and light from
photographs of a clear film frame and of a 24-patch colour-target negative. Every
choice is made in its window (X11); lumaret-cli does the same work without one.

Its shipped configuration, film curves and calibration sets are in {}; your own
settings are in $XDG_CONFIG_HOME/lumaret/lumaret.toml (~/.config/lumaret), the
calibration sets you save in $XDG_DATA_HOME/lumaret/calibration
(~/.local/share/lumaret), and its log is $XDG_STATE_HOME/lumaret/lumaret.log
(~/.local/state/lumaret).

Options:
  --help     this text
  --version  the version
)";

}  // namespace

// Only --help and --version are understood; otherwise argv serves to restart with
// a tuned allocator.
int main(int argc, char** argv)
{
    // Answered before the log is opened, so both work without a writable log folder or a display.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "--version")) {
        if (std::string(argv[1]) == "--version")
            fmt::print("lumaret {}.{}\n", app::VERSION_MAJOR, app::VERSION_MINOR);
        else
            fmt::print(fmt::runtime(HELP), common::DATA_PATH.string());
        return 0;
    }
    // Comes before the log and the threads, which a restart of the process would lose.
    common::restart_with_allocator_tunables(argv, common::HUGE_PAGES);
    lumaret::internal::remove_temporary_files_on_signals();
    const std::filesystem::path log_file = common::LOGS_PATH / "lumaret.log";
    std::shared_ptr<spdlog::logger> logger;
    try {
        logger = app::open_log(log_file);
    } catch (const std::exception& error) {
        fmt::print("Unable to open log file \"{}\":\n  {}\n", log_file.string(), error.what());
        std::exit(1);
    }

    const std::string title = fmt::format("Lumaret {}.{}", app::VERSION_MAJOR, app::VERSION_MINOR);
    spdlog::info(title);

    lumaret::configuration configuration;
    const common::user_files user = common::user_data();
    const std::vector<lumaret::configuration_layer> layers =
        lumaret::layered_configuration(common::DATA_PATH.string(), user.configuration.string(), user.curves.string(),
                                       user.calibration.string());
    // The shipped layer is at the front and the user's at the back; the reference stays good
    // because layers is const and lives until main returns.
    const lumaret::configuration_layer& shipped = layers.front();
    spdlog::info("configuration file: \"{}\"", shipped.file);
    spdlog::info("curves directory: \"{}\"", shipped.curves);
    spdlog::info("calibration directory: \"{}\"", shipped.calibration);
    spdlog::info("user configuration file: \"{}\"; calibration directory: \"{}\"", layers.back().file,
                 layers.back().calibration);
    try {
        configuration = lumaret::read_configuration(layers);
    } catch (const lumaret::configuration_error& error) {
        // The file at fault, the user's own or the shipped one.
        const std::string message =
            fmt::format("Fatal error while parsing configuration file \"{}\":  \t{}", error.file, error.what());
        // Logged as one finished string, which spdlog does not read as a format, so braces in a
        // file name come out as they are.
        spdlog::critical(message);
        fmt::print("{}\n", message);
        std::exit(1);
    }

    for (const auto* unusable : {&configuration.unusable_films, &configuration.unusable_calibration})
        for (const auto& [name, why] : *unusable)
            spdlog::warn("\"{}\" cannot be used: {}", name, why);

    spdlog::info(app::pfd_settings().backends());

    // The session is kept as it changes, so that a crash loses little.
    const std::filesystem::path session_file = common::LOGS_PATH / "session.json";
    app::session_keeper session(session_file);
    // Holds session by reference, so session is declared before the window and outlives it.
    // Keeping comes after rendering, so that changes made in this frame are included.
    const auto frame = [&](gui::platform& platform, app::application_state& state) {
        app::render(platform, state);
        session.keep(state);
    };
    // Without a display there is no window: say so and start nothing.
    std::optional<gui::application<app::application_state>> window;
    try {
        window.emplace(title.c_str(), frame, embedded::icon(), 1280, 720, -1, -1);
    } catch (const std::exception& error) {
        spdlog::critical("Unable to initialise GLFW: {}", error.what());
        fmt::print(stderr, "Unable to initialise GLFW: {}\n", error.what());
        logger->flush();
        std::exit(3);
    }

    window->keep_layout_in((common::LOGS_PATH / "imgui.ini").string());

    app::application_state state;
    app::fill_state(state, configuration, layers);
    // Comes after fill_state, so that the last session's values are laid over the configuration's
    // rather than overwritten by them.
    const std::vector<std::string> not_restored = app::restore_session(state, session_file);
    if (!not_restored.empty())
        state.session_notice = fmt::format("Not restored from the last session:\n- {}", fmt::join(not_restored, "\n- "));

    // std::thread copies its arguments, so std::ref is needed for the workers to share this state;
    // it must outlive them, which the joins below ensure.
    std::thread preview_worker(app::run_preview, std::ref(state), app::thread_identifier::RAW);
    std::thread conversion_worker(app::run_convert, std::ref(configuration), std::ref(state),
                                  app::thread_identifier::CONVERT);

    try {
        window->run(state);
    } catch (const std::exception& error) {
        spdlog::critical("Fatal error: {}", error.what());
        logger->flush();
        // The workers are still running: leaving main would destroy joinable threads, which ends
        // in std::terminate, and std::exit would tear down statics under them. _Exit does neither,
        // but flushes nothing, hence the flush before it.
        std::_Exit(2);
    }

    session.keep(state, true);
    stop(state, app::thread_identifier::RAW, preview_worker);
    stop(state, app::thread_identifier::CONVERT, conversion_worker);
    if (state.calibration.worker)
        stop(state, app::thread_identifier::CALIBRATE, *state.calibration.worker);
    spdlog::info("Application exits");
    logger->flush();
    // Comes last, because stop and the lines above still log.
    spdlog::shutdown();
    return 0;
}
