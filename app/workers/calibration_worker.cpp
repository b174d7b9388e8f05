/*
 * Runs the calibration thread: it measures a film base, fits transforms to a photographed target,
 * and saves the fit as a calibration set. run_calibration waits for commands and takes one queued
 * task for each START; perform copies the task's identity into a record and hands it to the
 * function for its kind. Finished records go into the calibration results, with pictures in a
 * separate thumbnail list under the same identifier. Expected failures return as a message in the
 * record, others as the state's critical error. The generate functions turn numbers into the label
 * texts of the tables.
 */
#include "app/workers/calibration_worker.hpp"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "app/workers/thumbnails.hpp"
#include "app/workers/worker_start.hpp"
#include "common/paths.hpp"
#include "core/calibration/calibration_set.hpp"
#include "core/calibration/film_base.hpp"
#include "core/calibration/transform_fitting.hpp"
#include "core/calibration/target_calibration.hpp"
#include "core/film_base/sensor_clipping.hpp"
#include "core/image/cie_lab.hpp"
#include "core/raw/raw_errors.hpp"

namespace app {

namespace {

// Delivers the record and thumbnail unless a STOP or CANCEL came in meanwhile.
void deliver(application_state& state, thread_identifier identifier, color_checker_data& record,
             lumaret::thumbnail& thumbnail, const char* task)
{
    if (state.commands.exists(identifier, command::STOP) || state.commands.exists(identifier, command::CANCEL)) {
        spdlog::info("Thread {} processing stopped or cancelled.", identifier);
        return;
    }
    // Record and thumbnail travel in separate lists and are matched by the identifier, which the
    // callers store as the thumbnail's index. Neither may be used here after it has been handed
    // over.
    state.calibration.results.move_back(record);
    state.calibration.thumbnails.move_back(thumbnail);
    spdlog::info("Thread {} completed task {}.", identifier, task);
}

void outline(lumaret::thumbnail& thumbnail, const lumaret::selection& region, const std::uint8_t* colour)
{
    const lumaret::patch_detection_parameters parameters;
    draw_rectangle(thumbnail, region.x, region.y, region.w, region.h, colour, parameters.line_width);
}

// The clear frame as a neutral picture: each channel scaled so that the measured
// base comes out a light grey, rather than in the camera's raw orange.
void neutralise(lumaret::internal::image_base<unsigned short>& image, const std::vector<double>& base)
{
    // Without three base values the image is left as it is.
    if (base.size() < 3)
        return;
    double gains[3];
    // A base of 32767.5 gets a gain of 1.5, which puts it at three quarters of full scale, about
    // 49151. A channel measured as zero keeps a gain of 1 rather than dividing by zero.
    for (std::size_t c = 0; c < 3; ++c)
        gains[c] = base[c] > 0.0 ? 0.75 * 65535.0 / base[c] : 1.0;
    for (int y = 0; y < image.height; ++y) {
        unsigned short* pixel = image.row(y);
        // The row holds three interleaved channels, so i % 3 picks the gain. The product is capped
        // before the cast: 50000 times 1.5 would be 75000, too large for 16 bits.
        for (int i = 0; i < 3 * image.width; ++i)
            pixel[i] = static_cast<unsigned short>(std::min(65535.0, pixel[i] * gains[i % 3]));
    }
}

void film_base_task(application_state& state, thread_identifier identifier, color_checker_data& record)
{
    const lumaret::patch_detection_parameters parameters;
    // The measurement writes the found region into patches[0], so the element must exist before
    // the call.
    record.patches.resize(1);
    lumaret::internal::image_base<unsigned short> image;
    std::array<float, 3> clipped{};
    lumaret::measure_film_base(record.filename, record.measured, record.patches[0], image, parameters, &clipped);
    record.warning = lumaret::base_clip_warning(record.filename, clipped);
    if (!record.warning.empty())
        spdlog::warn("{}", record.warning);
    // Changes the image in place, so it has to come after the measurement and before the
    // thumbnail. record.measured keeps the unscaled values, and the labels are made from those.
    neutralise(image, record.measured);
    lumaret::thumbnail thumbnail;
    to_thumbnail(image, float(parameters.thumbnail_size), thumbnail);
    thumbnail.index = record.identifier;
    outline(thumbnail, record.patches[0], parameters.detected_color);
    generate_labels(record.measured, record.measured_labels);
    deliver(state, identifier, record, thumbnail, "FILM_BASE");
}

// The target's thumbnail with its patches outlined.
lumaret::thumbnail target_thumbnail(const lumaret::internal::image_base<unsigned short>& image,
                                    const color_checker_data& record)
{
    const lumaret::patch_detection_parameters parameters;
    lumaret::thumbnail thumbnail;
    to_thumbnail(image, float(parameters.thumbnail_size), thumbnail);
    thumbnail.index = record.identifier;
    // A patch with a count of zero is outlined in the other colour, which sets it apart from the
    // detected ones.
    for (const lumaret::selection& patch : record.patches)
        outline(thumbnail, patch, patch.count > 0 ? parameters.detected_color : parameters.filled_color);
    return thumbnail;
}

void take_matrices(const lumaret::calibration_matrices& matrices, transform_data& transform)
{
    // All six matrices are kept for a later save, but only the two polynomial ones without the
    // scene prefix get label texts.
    transform.transform_linear = matrices.transform_linear;
    transform.transform_polynomial = matrices.transform_polynomial;
    transform.cct_linear = matrices.cct_linear;
    transform.cct_polynomial = matrices.cct_polynomial;
    transform.scene_linear = matrices.scene_linear;
    transform.scene_polynomial = matrices.scene_polynomial;
    generate_vector_values(transform.transform_polynomial, transform.transform_labels, "{:.3f}");
    generate_vector_values(transform.cct_polynomial, transform.cct_labels, "{:.3f}");
}

std::vector<double> statistics_of(const std::vector<double>& values)
{
    // The size of the vector and the last argument must agree, since the function writes its
    // results into this buffer.
    std::vector<double> s(4);
    lumaret::statistics(values.data(), values.size(), s.data(), 4);
    return s;
}

void density_table_fit(const std::vector<double>& film_base, const lumaret::film_curve& curve,
                       color_checker_data& record, lumaret::internal::image_base<unsigned short>& image)
{
    // The call also fills the image, from which the caller later draws the target's thumbnail.
    const lumaret::target_calibration result =
        lumaret::calibrate_target(record.filename, record.reference_filename, film_base, curve, image);
    record.measured = result.measured;
    record.patches = result.patches;
    record.reference = result.reference;
    record.corrected = result.corrected;
    transform_data& transform = record.transform;
    take_matrices(result.matrices, transform);
    // Measured values become densities relative to the film base, while the reference labels come
    // from the calibration's own relative values, not from record.reference.
    generate_patch_values(record.measured, film_base, record.measured_labels);
    generate_vector_values(result.relative_reference, record.reference_labels, "{:.2f}");
    generate_corrected_values(record.corrected, record.corrected_labels);
    generate_vector_values({result.rms.begin(), result.rms.end()}, transform.rms_errors_labels, "{:.3f}");
    generate_vector_values({result.delta_e_statistics.begin(), result.delta_e_statistics.end()},
                           transform.statistics_labels, "{:.1f}");
    generate_vector_values({result.delta_e_scene_statistics.begin(), result.delta_e_scene_statistics.end()},
                           transform.scene_statistics_labels, "{:.1f}");
}

// A chart's colours: the patch table shows the chart's L*a*b* and the fitted ones.
void chart_fit(const std::vector<double>& film_base, const lumaret::film_curve& curve, color_checker_data& record,
               lumaret::internal::image_base<unsigned short>& image)
{
    const lumaret::chart_reference reference = lumaret::read_chart_reference(record.reference_filename);
    const lumaret::chart_calibration result =
        lumaret::calibrate_chart(record.filename, reference, film_base, curve, image);
    record.measured = result.measured;
    record.patches = result.patches;
    std::vector<double> chart, fitted;
    // Reference and fitted colours are read with the same index, so the fit must hold a colour for
    // each reference patch, in the same order.
    for (std::size_t j = 0; j < reference.linear_srgb.size(); ++j) {
        const lumaret::colour_triple wanted = lumaret::lab_from_linear_srgb(reference.linear_srgb[j]);
        const lumaret::colour_triple& colour = result.fit.fitted[j];
        // Negative channels of a fitted colour count as zero before the conversion: (-0.02, 0.3,
        // 0.5) is read as (0, 0.3, 0.5). The fit itself is not changed.
        const lumaret::colour_triple got = lumaret::lab_from_linear_srgb(
            {std::max(colour[0], 0.0), std::max(colour[1], 0.0), std::max(colour[2], 0.0)});
        // Appended flat, three numbers to a patch, so the labels made below run patch by patch.
        chart.insert(chart.end(), wanted.begin(), wanted.end());
        fitted.insert(fitted.end(), got.begin(), got.end());
    }
    transform_data& transform = record.transform;
    take_matrices(result.fit.matrices, transform);
    generate_patch_values(record.measured, film_base, record.measured_labels);
    generate_vector_values(chart, record.reference_labels, "{:.1f}");
    generate_vector_values(fitted, record.corrected_labels, "{:.1f}");
    // Three error lists are summed up in the same way, each into labels of its own. The left-out
    // errors are filled in only for charts; the density table fit fills the RMS labels instead.
    generate_vector_values(statistics_of(result.fit.delta_e_density), transform.statistics_labels, "{:.1f}");
    generate_vector_values(statistics_of(result.fit.delta_e), transform.scene_statistics_labels, "{:.1f}");
    generate_vector_values(statistics_of(result.fit.delta_e_left_out), transform.cross_validated_labels, "{:.1f}");
    transform.fit_summary = lumaret::describe_fit(result.fit);
    spdlog::info("Chart calibration of \"{}\": {}", record.filename, transform.fit_summary);
}

void color_checker_task(application_state& state, thread_identifier identifier, const calibration_task& task,
                        color_checker_data& record)
{
    lumaret::film_curve curve;
    // Outside the try block below, so a failure to load the curves is dealt with by perform.
    lumaret::load_curves(task.curves_filename, curve);
    const std::vector<double> film_base(task.film_base.begin(), task.film_base.end());
    lumaret::internal::image_base<unsigned short> image;
    try {
        // Both fits fill the same record and image, so all that follows is the same for either
        // kind of target.
        if (is_chart(record.reference_type))
            chart_fit(film_base, curve, record, image);
        else
            density_table_fit(film_base, curve, record, image);
    } catch (const lumaret::calibration_input_error& problem) {
        // A problem with the target or its reference goes back to the window as a message, without
        // a thumbnail and without the stop check in deliver. Caught here, it does not reach the
        // handlers in perform.
        record.error_message = problem.what();
        spdlog::warn("{}", problem.what());
        state.calibration.results.move_back(record);
        return;
    }
    lumaret::thumbnail thumbnail = target_thumbnail(image, record);
    deliver(state, identifier, record, thumbnail, "COLOR_CHECKER");
}

void save_task(application_state& state, thread_identifier identifier, const calibration_task& task,
               color_checker_data& record)
{
    // The values are matched by position, so their order must follow the fields of
    // calibration_matrices; two matrices of the same type could be swapped without a compile
    // error.
    const lumaret::calibration_matrices matrices{task.transform_linear, task.transform_polynomial, task.cct_linear,
                                                 task.cct_polynomial,      task.scene_linear,
                                                 task.scene_polynomial};
    // Throws, registering nothing, when the set cannot be stored: the user gets the reason.
    try {
        lumaret::save_calibration_set(state.configuration_layers, task.reference_filename, matrices,
                                      is_chart(task.reference_type) ? lumaret::calibration_kind::chart_colours
                                                                    : lumaret::calibration_kind::density_table,
                                      task.replace);
    } catch (const lumaret::set_name_taken&) {
        // Saved meanwhile, from the command line or another window: the user chooses.
        spdlog::info("A calibration set \"{}\" was saved meanwhile", task.reference_filename);
        // Sent back with this flag and no error message, so that a taken name can be told from a
        // failure. Nothing below runs, and the lists stay unchanged.
        record.name_taken = true;
        state.calibration.results.move_back(record);
        return;
    }
    // Reached only when the set has been stored, so the CONVERT thread is not told to update after
    // a failed save.
    state.commands.send(thread_identifier::CONVERT, command::UPDATE);
    {
        // The lock covers both lists and the index together, so a reader holding it does not see a
        // new set without its selection. The block ends before the result is handed over.
        const std::lock_guard lock(state.state_mutex);
        auto& sets = state.available_calibrations;
        const auto existing = std::find(sets.begin(), sets.end(), task.reference_filename);
        // Added only when missing, so replacing a set does not list its name twice.
        if (existing == sets.end())
            sets.push_back(task.reference_filename);
        if (std::find(state.calibrated_sets.begin(), state.calibrated_sets.end(), task.reference_filename) ==
            state.calibrated_sets.end())
            state.calibrated_sets.push_back(task.reference_filename);
        // Searched for again because push_back may have invalidated the earlier iterator. A new
        // name added to three sets gives index 3; a replaced one gives its old place.
        state.calibration_index = int(std::find(sets.begin(), sets.end(), task.reference_filename) - sets.begin());
    }
    // Answered after the list has the set, so the window returns to a list that shows it.
    state.calibration.results.move_back(record);
    spdlog::info("Thread {} completed task SAVE_TRANSFORM.", identifier);
}

void perform(application_state& state, thread_identifier identifier, const calibration_task& task)
{
    color_checker_data record;
    // Copied before any work starts, so that a record returned with an error still tells which
    // task it answers.
    record.filename = task.filename;
    record.reference_filename = task.reference_filename;
    record.reference_type = task.reference_type;
    record.film_index = task.film_index;
    record.identifier = task.indentifier;
    try {
        switch (task.task) {
        case task_type::FILM_BASE:
            spdlog::info("Thread {} received FILM_BASE task {}", identifier, task);
            film_base_task(state, identifier, record);
            break;
        case task_type::COLOR_CHECKER:
            spdlog::info("Thread {} received COLOR_CHECKER task: {}", identifier, task);
            color_checker_task(state, identifier, task, record);
            break;
        case task_type::SAVE_TRANSFORM:
            spdlog::info("Thread {} received SAVE_TRANSFORM task: {}", identifier, task);
            save_task(state, identifier, task, record);
            break;
        // These kinds have no work here and send back no record.
        case task_type::NONE:
        case task_type::TRANSFORM:
            break;
        }
    } catch (const lumaret::libraw_error& error) {
        // A raw file that cannot be read concerns this one task: the message goes into its record,
        // and the thread carries on with the next command.
        record.error_message = error.what();
        spdlog::warn("{}", error.what());
        state.calibration.results.move_back(record);
    } catch (const std::exception& error) {
        // Any other standard exception is published as the state's critical error, and no record
        // is returned for the task. The lock is held while the message is written and the
        // calibration state is logged.
        spdlog::critical("Fatal error in thread {}: {}", identifier, error.what());
        const std::lock_guard lock(state.state_mutex);
        state.critical_error = error.what();
        spdlog::critical("State: {}", state.calibration);
    }
}

std::string density_text(double ratio, const char* format)
{
    // The logarithm is taken only of positive ratios. A base of 20000 over a patch of 2000 gives
    // 10, shown as 1.00 with two decimals. The format is known only at run time, hence
    // fmt::runtime.
    return ratio > 0.0 ? fmt::format(fmt::runtime(format), std::log10(ratio)) : "-inf";
}

}  // namespace

void generate_labels(const std::vector<double>& values, std::vector<std::string>& labels)
{
    labels.clear();
    // All shares of full scale come first and all logarithms after them, so three values give six
    // labels. A value of 6553.5 gives 0.100 in the first half and -1.000 in the second; zero gives
    // 0.000 and -inf.
    for (const double value : values)
        labels.push_back(fmt::format("{:.3f}", value / 65535.0));
    for (const double value : values)
        labels.push_back(value > 0.0 ? fmt::format("{:+.3f}", std::log10(value) - 4.81647330376525) : "-inf");
}

void generate_patch_values(const std::vector<double>& values, const std::vector<double>& film_base,
                           std::vector<std::string>& labels)
{
    labels.clear();
    // Each patch yields four labels, the three shares in one text and then a density per channel.
    // Written as i + 2 < size, the test skips an incomplete last triple and does not wrap around
    // for an empty list.
    for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
        labels.push_back(fmt::format("({:.3f}, {:.3f}, {:.3f})", values[i] / 65535.0, values[i + 1] / 65535.0,
                                     values[i + 2] / 65535.0));
        // film_base must hold three values. A patch channel that reads zero under a positive base
        // gives an infinite ratio and the label inf.
        for (std::size_t c = 0; c < 3; ++c)
            labels.push_back(density_text(film_base[c] / values[i + c], "{:.2f}"));
    }
}

void generate_vector_values(const std::vector<double>& values, std::vector<std::string>& labels, const char* format)
{
    labels.clear();
    for (const double value : values)
        labels.push_back(fmt::format(fmt::runtime(format), value));
}

void generate_corrected_values(const std::vector<double>& values, std::vector<std::string>& labels)
{
    labels.clear();
    // The values lie channel by channel, all patches of the first channel before the second, while
    // the labels run patch by patch. With 72 values n is 24, and the third channel of patch 2 is
    // read at 2 * 24 + 2 = 50.
    const std::size_t n = values.size() / 3;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t c = 0; c < 3; ++c)
            labels.push_back(fmt::format("{:.2f}", values[c * n + j]));
}

void reset_color_checker(color_checker_data& data, bool clear_filenames)
{
    data.identifier = NO_IDENTIFIER;
    data.error_message.clear();
    data.warning.clear();
    data.measured.clear();
    data.measured_labels.clear();
    data.patches.clear();
    data.reference.clear();
    data.reference_labels.clear();
    data.corrected.clear();
    data.corrected_labels.clear();
    // Replaced as a whole, so matrices, labels and summary of an earlier fit go together.
    data.transform = transform_data{};
    data.texture.reset();
    // The filenames outlast a reset unless the caller asks otherwise.
    if (clear_filenames) {
        data.filename.clear();
        data.reference_filename.clear();
    }
}

void reset_calibration(application_state& state)
{
    calibration_state& calibration = state.calibration;
    calibration.status = stage::NONE;
    calibration.name.clear();
    // Cleared separately because both resets below keep their filenames; the colour checker's
    // picture and reference therefore stay chosen.
    calibration.film_base.filename.clear();
    reset_color_checker(calibration.film_base, false);
    reset_color_checker(calibration.color_checkers, false);
    calibration.thumbnails.clear();
}

void run_calibration(application_state& state, thread_identifier identifier)
{
    start_worker_thread(identifier);
    command received{};
    while (true) {
        // The wait is limited; when it ends without a command, the loop simply waits again.
        if (!state.commands.receive(identifier, received, 250.0f))
            continue;
        if (received == command::STOP) {
            spdlog::info("Thread {} received STOP.", identifier);
            spdlog::info("Thread {} terminates", identifier);
            return;
        }
        // Between tasks there is nothing to abandon. A CANCEL that arrives during a measurement or
        // fit is looked for in deliver, before the result is handed over.
        if (received == command::CANCEL) {
            spdlog::info("Thread {} received CANCEL.", identifier);
            continue;
        }
        calibration_task task;
        // The pop is tried only after a START, and each START takes at most one task, so whoever
        // queues a task must also send a START for it. With an empty queue the command has no
        // effect.
        if (received == command::START && state.calibration.tasks.pop(task))
            perform(state, identifier, task);
    }
}

}  // namespace app
