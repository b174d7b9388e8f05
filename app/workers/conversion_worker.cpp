#include "app/workers/conversion_worker.hpp"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "app/workers/thumbnails.hpp"
#include "app/workers/worker_start.hpp"
#include "common/paths.hpp"
#include "core/conversion/neutral_balance.hpp"
#include "core/conversion/positive_output.hpp"
#include "core/conversion/region_density.hpp"
#include "core/conversion/transform_file.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

void set_critical_error(application_state& state, const std::string& message)
{
    const std::lock_guard lock(state.state_mutex);
    state.critical_error = message;
}

// The camera densities above the film base of the regions picked as neutral, measured
// on their RAW files as the conversion decodes them.
void measure_neutral_picks(application_state& state, const lumaret::configuration& configuration,
                           lumaret::program_arguments& arguments)
{
    std::vector<neutral_pick> picks;
    {
        const std::lock_guard lock(state.state_mutex);
        picks = state.conversion.neutral_picks;
    }
    arguments.neutral_densities.clear();
    for (const neutral_pick& pick : picks) {
        const std::array<float, 3> density =
            lumaret::measure_region_density(pick.path, pick.region, configuration.rotation, configuration.mirror);
        arguments.neutral_densities.push_back({density[0] - arguments.base_density[0],
                                               density[1] - arguments.base_density[1],
                                               density[2] - arguments.base_density[2]});
    }
}

void publish_choices(application_state& state, const lumaret::configuration& configuration,
                     const lumaret::program_arguments& arguments)
{
    std::string choices = lumaret::describe_color_choices(configuration, arguments);
    if (lumaret::implausible_gains(arguments.neutral_gains))
        choices += " (far from 1: is the neutral region neutral?)";
    if (!choices.empty())
        spdlog::info("\"{}\": {}", arguments.input_path, choices);
    const std::lock_guard lock(state.state_mutex);
    state.conversion.color_choices = choices;
}

bool inputs_usable(const float* transform, const lumaret::tone_lut& lut, lumaret::program_arguments& arguments)
{
    if (transform == nullptr) {
        arguments.error = "transform cannot be a null pointer";
        return false;
    }
    for (const auto& channel : lut)
        if (channel.data == nullptr) {
            arguments.error = "LUT cannot be empty";
            return false;
        }
    return true;
}

void update_configuration(lumaret::configuration& configuration, application_state& state,
                          thread_identifier identifier)
{
    std::string file;
    {
        const std::lock_guard lock(state.state_mutex);
        spdlog::info("Thread {} received UPDATE; state.configuration_file=\"{}\"", identifier,
                     state.configuration_file);
        file = state.configuration_file;
    }
    try {
        configuration = lumaret::read_configuration(file, (common::DATA_PATH / "curves").string(),
                                                     (common::DATA_PATH / "calibration").string());
    } catch (const std::exception& error) {
        // The previous configuration stays in force; the user learns why.
        spdlog::critical("Error in thread {}: {}", identifier, error.what());
        set_critical_error(state, error.what());
    }
}

void start(std::unique_ptr<lumaret::processor>& raw, bool repeat, lumaret::configuration& configuration,
           application_state& state, thread_identifier identifier)
{
    {
        const std::lock_guard lock(state.state_mutex);
        spdlog::info("Thread {} received START.", identifier);
    }
    lumaret::program_arguments arguments;
    try {
        internal::populate(state, configuration, arguments);
        lumaret::film_curve curve;
        lumaret::load_curves(configuration.films.at(arguments.film), curve);
        const std::string& transform_file = configuration.calibration.at(arguments.calibration);
        lumaret::internal::buffer_container<float> transform, cct;
        if (!lumaret::read_transform_matrix(transform_file, configuration.use_root_polynomial, transform, cct)) {
            spdlog::critical("Error in thread {}: Unable to read transform file \"{}\": {}", identifier, transform_file,
                             lumaret::transform_file_fault(transform_file));
            set_critical_error(state, fmt::format("Unable to read transform file \"{}\"", transform_file));
            return;
        }
        if (configuration.model == lumaret::color_model::scene &&
            lumaret::read_scene_matrix(transform_file, configuration.use_root_polynomial, cct) !=
                lumaret::scene_correction::found) {
            const std::string message = lumaret::no_scene_correction_message(arguments.calibration);
            spdlog::critical("Error in thread {}: {}", identifier, message);
            set_critical_error(state, message);
            return;
        }
        measure_neutral_picks(state, configuration, arguments);
        const lumaret::tone_lut lut = lumaret::generate_lut(arguments.base_density, 16);
        const float* correction = configuration.apply_color_correction ? cct.data : nullptr;
        const bool root = configuration.use_root_polynomial;
        if (arguments.directory) {
            if (!convert_folder(raw, state, arguments, configuration, lut, transform.data, correction, root, curve,
                                identifier))
                set_critical_error(state, arguments.error);
            return;
        }
        lumaret::internal::image_base<unsigned char> thumbnail;
        if (convert_raw(raw, repeat, state, arguments, configuration, lut, transform.data, correction, root, curve,
                        thumbnail)) {
            if (thumbnail.data != nullptr)
                state.conversion.output_thumbnails.move_back(thumbnail);
        } else {
            set_critical_error(state, arguments.error);
        }
    } catch (const std::exception& error) {
        report_fatal_error(state, identifier, error);
    }
}

}  // namespace

namespace internal {

void populate(application_state& state, lumaret::configuration& configuration, lumaret::program_arguments& arguments)
{
    const std::lock_guard lock(state.state_mutex);
    const conversion_state& conversion = state.conversion;
    configuration.gamma = conversion.gamma_factor;
    configuration.saturation = conversion.saturation_factor;
    configuration.Dmin_offset = conversion.dmin;
    configuration.Dmax = conversion.dmax;
    configuration.apply_color_correction = conversion.apply_color_correction;
    configuration.model = conversion.model;
    configuration.exposure =
        conversion.automatic_exposure ? std::nullopt : std::optional<float>(conversion.exposure);
    configuration.auto_neutral = conversion.auto_neutral;
    configuration.rotation = conversion.rotation;
    configuration.mirror = conversion.mirror;
    configuration.full_size = conversion.full_size;
    configuration.linear_output = conversion.linear_output;
    configuration.compression = conversion.compression;
    arguments.input_path = conversion.input_path;
    arguments.output_path = conversion.output_path;
    arguments.directory = conversion.source == input_source::DIRECTORY;
    arguments.film = state.films.at(std::size_t(state.film));
    arguments.calibration = state.available_calibrations.at(std::size_t(state.calibration_index));
    std::copy(conversion.base_density, conversion.base_density + 3, arguments.base_density);
}

void clear_output(application_state& state)
{
    const std::lock_guard lock(state.state_mutex);
    retire_textures(state, state.conversion.output_textures);
    state.conversion.output_thumbnails.clear();
    state.conversion.output_complete = false;
    state.previous_progress = 0.0f;
    const std::lock_guard progress_lock(state.progress.progress_mutex);
    state.progress.complete = 0.0f;
    state.progress.total = 1.0f;
}

}  // namespace internal

bool convert_raw(std::unique_ptr<lumaret::processor>& raw, bool repeat, application_state& state,
                 lumaret::program_arguments& arguments, const lumaret::configuration& configuration,
                 const lumaret::tone_lut& lut, const float* transform, const float* cct, bool root,
                 const lumaret::film_curve& curve, lumaret::internal::image_base<unsigned char>& thumbnail)
{
    internal::clear_output(state);
    bool result = inputs_usable(transform, lut, arguments);
    if (result) {
        {
            const std::lock_guard lock(state.state_mutex);
            if (!state.conversion.crop_regions.empty())
                arguments.crop = state.conversion.crop_regions[0];
        }
        lumaret::internal::image_base<float> image;
        lumaret::image_data camera;
        if (repeat) {
            spdlog::info("Repeating \"{}\" with the image decoded before", arguments.input_path);
            if (!raw || raw->imgdata.image == nullptr) {
                arguments.error = "There is no decoded image to repeat. Start a new conversion.";
                result = false;
            } else if (raw->decoded_full_size != configuration.full_size) {
                // The other size needs the file decoded again.
                result = lumaret::process_image(raw, arguments, configuration, lut, transform, cct, root, curve,
                                                true, image, &camera, &state.progress);
            } else {
                lumaret::postprocess_image(raw, arguments, configuration, lut, transform, cct, root, curve, image,
                                           &camera, &state.progress, true);
            }
        } else {
            spdlog::info("Decoding \"{}\"", arguments.input_path);
            result = lumaret::process_image(raw, arguments, configuration, lut, transform, cct, root, curve, true,
                                            image, &camera, &state.progress);
        }
        // An excluded single file opens but converts nothing: there is nothing to write.
        if (result && image.data != nullptr) {
            spdlog::info("\"{}\" -> \"{}\"", arguments.input_path, arguments.output_path);
            lumaret::write_positive(image, arguments.output_path, camera);
            thumbnail = internal::make_thumbnail(image, configuration.preview_height);
            publish_choices(state, configuration, arguments);
        }
    }
    const std::lock_guard lock(state.state_mutex);
    state.conversion.output_complete = true;
    return result;
}

bool convert_folder(std::unique_ptr<lumaret::processor>& raw, application_state& state,
                    lumaret::program_arguments& arguments, const lumaret::configuration& configuration,
                    const lumaret::tone_lut& lut, const float* transform, const float* cct, bool root,
                    const lumaret::film_curve& curve, const thread_identifier& identifier)
{
    internal::clear_output(state);
    if (!inputs_usable(transform, lut, arguments))
        return false;
    const fs::path input_directory = arguments.input_path;
    const fs::path output_directory = arguments.output_path;
    lumaret::program_arguments file = arguments;
    std::size_t index = 0;
    for (const auto& entry : fs::directory_iterator(input_directory)) {
        if (state.commands.exists(identifier, command::STOP) || state.commands.exists(identifier, command::CANCEL)) {
            spdlog::info("Thread {} processing stopped or cancelled.", identifier);
            return true;
        }
        file.input_path = entry.path().string();
        file.output_path = (output_directory / entry.path().stem()).string() + ".tiff";
        {
            const std::lock_guard lock(state.state_mutex);
            const auto& regions = state.conversion.crop_regions;
            file.crop = index < regions.size() ? regions[index] : lumaret::crop_region{};
        }
        lumaret::internal::image_base<float> image;
        lumaret::image_data camera;
        if (!lumaret::process_image(raw, file, configuration, lut, transform, cct, root, curve, true, image, &camera,
                                    &state.progress))
            continue;
        if (file.crop.excluded) {
            spdlog::info("Skipping \"{}\"", file.input_path);
        } else {
            spdlog::info("\"{}\" -> \"{}\"", file.input_path, file.output_path);
            lumaret::write_positive(image, file.output_path, camera);
            publish_choices(state, configuration, file);
            lumaret::internal::image_base<unsigned char> thumbnail =
                internal::make_thumbnail(image, configuration.preview_height);
            state.conversion.output_thumbnails.move_back(thumbnail);
        }
        ++index;
    }
    const std::lock_guard lock(state.state_mutex);
    state.conversion.output_complete = true;
    return true;
}

void run_convert(lumaret::configuration& configuration, application_state& state, thread_identifier identifier)
{
    start_worker_thread(identifier);
    std::unique_ptr<lumaret::processor> raw;
    command received{};
    while (true) {
        if (!state.commands.receive(identifier, received, 250.0f))
            continue;
        switch (received) {
        case command::CANCEL:
            spdlog::info("Thread {} received CANCEL", identifier);
            break;
        case command::STOP:
            spdlog::info("Thread {} received STOP", identifier);
            spdlog::info("Thread {} terminates", identifier);
            return;
        case command::START:
        case command::REPEAT:
            start(raw, received == command::REPEAT, configuration, state, identifier);
            break;
        case command::UPDATE:
            update_configuration(configuration, state, identifier);
            break;
        }
    }
}

}  // namespace app
