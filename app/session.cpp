#include "app/session.hpp"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "core/settings/file_replacement.hpp"
#include "core/settings/parameter_limits.hpp"

namespace app {

namespace {

using json = nlohmann::json;

template <typename T>
void take(const json& session, const char* key, T& value)
{
    const auto found = session.find(key);
    if (found == session.end())
        return;
    try {
        value = found->get<T>();
    } catch (const json::exception&) {
    }
}

void take_number(const json& session, const char* key, float& value, float lowest, float highest)
{
    float read = value;
    take(session, key, read);
    if (read >= lowest && read <= highest)
        value = read;
}

// The index of `name` among `names`, or `index` when it is not there.
int index_of(const std::vector<std::string>& names, const json& session, const char* key, int index)
{
    std::string name;
    take(session, key, name);
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? index : int(found - names.begin());
}

}  // namespace

void remember_session(const application_state& state, const std::filesystem::path& file)
{
    const conversion_state& c = state.conversion;
    const auto name = [](const std::vector<std::string>& names, int index) {
        return index >= 0 && index < int(names.size()) ? names[std::size_t(index)] : std::string();
    };
    const json session{
        {"source", c.source == input_source::DIRECTORY ? "directory" : "file"},
        {"input", c.input_path},
        {"output", c.output_path},
        {"film", name(state.films, state.film)},
        {"calibration", name(state.available_calibrations, state.calibration_index)},
        {"automatic_base", c.automatic_base},
        {"base", {c.base_density[0], c.base_density[1], c.base_density[2]}},
        {"color_model", c.model == lumaret::color_model::scene ? "scene" : "density"},
        {"automatic_exposure", c.automatic_exposure},
        {"exposure", c.exposure},
        {"auto_neutral", c.auto_neutral},
        {"gamma", c.gamma_factor},
        {"saturation", c.saturation_factor},
        {"dmin", c.dmin},
        {"dmax", c.dmax},
        {"apply_color_correction", c.apply_color_correction},
        {"rotation", c.rotation},
        {"mirror", c.mirror},
        {"full_size", c.full_size},
        {"demosaic", lumaret::name_of(c.demosaic)},
        {"linear_output", c.linear_output},
        {"compression", int(c.compression)},
        {"calibration_warning_dismissed", state.calibration_warning_dismissed},
    };
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::string why;
    if (!lumaret::internal::replace_file(file.string(),
                                         session.dump(2, ' ', false, json::error_handler_t::replace) + "\n", &why))
        spdlog::warn("Unable to remember the session in \"{}\": {}", file.string(), why);
}

void restore_session(application_state& state, const std::filesystem::path& file)
{
    std::ifstream stream(file);
    if (!stream)
        return;
    json session;
    try {
        session = json::parse(stream);
    } catch (const json::exception& error) {
        spdlog::warn("The remembered session \"{}\" cannot be read and is passed over: {}", file.string(),
                     error.what());
        return;
    }
    if (!session.is_object())
        return;
    conversion_state& c = state.conversion;
    std::string source;
    take(session, "source", source);
    if (source == "directory" || source == "file")
        c.source = source == "directory" ? input_source::DIRECTORY : input_source::FILE;
    take(session, "input", c.input_path);
    take(session, "output", c.output_path);
    state.film = index_of(state.films, session, "film", state.film);
    state.calibration_index = index_of(state.available_calibrations, session, "calibration", state.calibration_index);
    take(session, "automatic_base", c.automatic_base);
    std::vector<float> base;
    take(session, "base", base);
    if (base.size() == 3 && std::all_of(base.begin(), base.end(), [](float d) {
            return d >= lumaret::BASE_DENSITY_LOWEST && d <= lumaret::BASE_DENSITY_HIGHEST;
        }))
        std::copy(base.begin(), base.end(), c.base_density);
    std::string model;
    take(session, "color_model", model);
    if (model == "scene" || model == "density")
        c.model = model == "scene" ? lumaret::color_model::scene : lumaret::color_model::density;
    take(session, "automatic_exposure", c.automatic_exposure);
    take_number(session, "exposure", c.exposure, lumaret::EXPOSURE_LOWEST, lumaret::EXPOSURE_HIGHEST);
    take(session, "auto_neutral", c.auto_neutral);
    take_number(session, "gamma", c.gamma_factor, lumaret::GAMMA_LOWEST, lumaret::GAMMA_HIGHEST);
    take_number(session, "saturation", c.saturation_factor, lumaret::SATURATION_LOWEST, lumaret::SATURATION_HIGHEST);
    take_number(session, "dmin", c.dmin, lumaret::DMIN_LOWEST, lumaret::DMIN_HIGHEST);
    take_number(session, "dmax", c.dmax, lumaret::DMAX_LOWEST, lumaret::DMAX_HIGHEST);
    take(session, "apply_color_correction", c.apply_color_correction);
    int rotation = c.rotation;
    take(session, "rotation", rotation);
    if (rotation == lumaret::CAMERA_ROTATION || (rotation >= 0 && rotation < 360 && rotation % 90 == 0))
        c.rotation = rotation;
    take(session, "mirror", c.mirror);
    take(session, "full_size", c.full_size);
    std::string demosaic;
    take(session, "demosaic", demosaic);
    for (int method = 0; method < int(std::size(lumaret::DEMOSAIC_NAMES)); ++method)
        if (demosaic == lumaret::DEMOSAIC_NAMES[method])
            c.demosaic = lumaret::demosaic_method(method);
    take(session, "linear_output", c.linear_output);
    int compression = int(c.compression);
    take(session, "compression", compression);
    if (compression >= 0 && compression <= 2)
        c.compression = lumaret::tiff_compression(compression);
    take(session, "calibration_warning_dismissed", state.calibration_warning_dismissed);
    if (state.calibration_warning_dismissed)
        state.display_calibration_warning = false;
}

}  // namespace app
