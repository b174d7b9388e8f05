#include "app/session.hpp"

#include <algorithm>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "core/settings/file_checks.hpp"
#include "core/settings/file_replacement.hpp"
#include "core/settings/parameter_limits.hpp"

namespace app {

namespace {

using json = nlohmann::json;

constexpr std::uintmax_t LARGEST_SESSION = 1 << 20;  // a session is a few hundred bytes
constexpr std::size_t LONGEST_TEXT = 4096;           // a path, at most PATH_MAX

// Reads the session's values, noting in the user's words what it passes over.
class session_reader {
public:
    explicit session_reader(const json& session) : session(session) {}

    template <typename T>
    bool take(const char* key, T& value)
    {
        const auto found = session.find(key);
        if (found == session.end())
            return false;
        try {
            T read = found->get<T>();
            if constexpr (std::is_same_v<T, std::string>) {
                if (read.size() > LONGEST_TEXT) {
                    ignored(key, fmt::format("{} bytes long", read.size()));
                    return false;
                }
            }
            value = std::move(read);
            return true;
        } catch (const json::exception&) {
            ignored(key, "not readable");
            return false;
        }
    }

    void number(const char* key, float& value, float lowest, float highest)
    {
        float read = value;
        if (!take(key, read))
            return;
        if (read >= lowest && read <= highest)
            value = read;
        else
            ignored(key, fmt::format("{} lies outside {} to {}", read, lowest, highest));
    }

    // The index of the name kept under `key` among `names`, or -1 when it names
    // none of them (noted as `what` that no longer exists).
    int index_of(const std::vector<std::string>& names, const char* key, const char* what)
    {
        std::string name;
        if (!take(key, name) || name.empty())
            return -1;
        const auto found = std::find(names.begin(), names.end(), name);
        if (found != names.end())
            return int(found - names.begin());
        notes.push_back(fmt::format("the {} \"{}\" no longer exists", what, name));
        return -1;
    }

    void ignored(const char* key, const std::string& why)
    {
        notes.push_back(fmt::format("\"{}\" ({})", key, why));
    }

    std::vector<std::string> notes;

private:
    const json& session;
};

}  // namespace

std::string session_text(application_state& state)
{
    const std::lock_guard lock(state.state_mutex);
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
        {"neutral", lumaret::name_of(c.neutral)},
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
    return session.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void session_keeper::keep(application_state& state, bool now)
{
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - last_look < std::chrono::seconds(1))
        return;
    last_look = time;
    const std::string text = session_text(state);
    if (text == written)
        return;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::string why;
    if (!lumaret::internal::replace_file(file.string(), text, &why)) {
        spdlog::warn("Unable to remember the session in \"{}\": {}", file.string(), why);
        return;
    }
    written = text;
}

std::vector<std::string> restore_session(application_state& state, const std::filesystem::path& file)
{
    std::error_code missing;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, missing)))
        return {};
    json session;
    try {
        // A FIFO would wait for a writer, a huge file slow every frame that shows it.
        lumaret::check_input_file(file.string(), "The remembered session", LARGEST_SESSION);
        std::ifstream stream(file, std::ios::binary);
        session = json::parse(stream);
    } catch (const std::exception& error) {
        spdlog::warn("The remembered session \"{}\" cannot be read and is passed over: {}", file.string(),
                     error.what());
        return {fmt::format("the remembered session \"{}\" cannot be read: {}", file.string(), error.what())};
    }
    if (!session.is_object())
        return {fmt::format("the remembered session \"{}\" holds no session", file.string())};
    session_reader read(session);
    conversion_state& c = state.conversion;
    std::string source;
    read.take("source", source);
    if (source == "directory" || source == "file")
        c.source = source == "directory" ? input_source::DIRECTORY : input_source::FILE;
    read.take("input", c.input_path);
    read.take("output", c.output_path);
    if (const int film = read.index_of(state.films, "film", "film"); film >= 0)
        state.film = film;
    const std::size_t notes = read.notes.size();
    if (const int set = read.index_of(state.available_calibrations, "calibration", "calibration set"); set >= 0)
        state.calibration_index = set;
    else if (read.notes.size() > notes && state.calibration_index >= 0)
        read.notes.back() += fmt::format("; \"{}\" is chosen",
                                         state.available_calibrations[std::size_t(state.calibration_index)]);
    read.take("automatic_base", c.automatic_base);
    std::vector<float> base;
    const std::size_t before_base = read.notes.size();
    const bool base_read = read.take("base", base);
    if (base_read && base.size() == 3 && std::all_of(base.begin(), base.end(), [](float d) {
            return d >= lumaret::BASE_DENSITY_LOWEST && d <= lumaret::BASE_DENSITY_HIGHEST;
        })) {
        std::copy(base.begin(), base.end(), c.base_density);
    } else if (session.contains("base") && !c.automatic_base) {
        // Densities the user typed and that are lost: the base is found on the frames again.
        if (read.notes.size() == before_base)
            read.ignored("base", "not three densities");
        read.notes.back().insert(read.notes.back().size() - 1, "; the film base is found on the frames");
        c.automatic_base = true;
    }
    std::string model;
    read.take("color_model", model);
    if (model == "scene" || model == "density")
        c.model = model == "scene" ? lumaret::color_model::scene : lumaret::color_model::density;
    read.take("automatic_exposure", c.automatic_exposure);
    read.number("exposure", c.exposure, lumaret::EXPOSURE_LOWEST, lumaret::EXPOSURE_HIGHEST);
    std::string neutral;
    read.take("neutral", neutral);
    for (int choice = 0; choice < int(std::size(lumaret::NEUTRAL_NAMES)); ++choice)
        if (neutral == lumaret::NEUTRAL_NAMES[choice])
            c.neutral = lumaret::neutral_choice(choice);
    read.number("gamma", c.gamma_factor, lumaret::GAMMA_LOWEST, lumaret::GAMMA_HIGHEST);
    read.number("saturation", c.saturation_factor, lumaret::SATURATION_LOWEST, lumaret::SATURATION_HIGHEST);
    read.number("dmin", c.dmin, lumaret::DMIN_LOWEST, lumaret::DMIN_HIGHEST);
    read.number("dmax", c.dmax, lumaret::DMAX_LOWEST, lumaret::DMAX_HIGHEST);
    read.take("apply_color_correction", c.apply_color_correction);
    int rotation = c.rotation;
    read.take("rotation", rotation);
    if (rotation == lumaret::CAMERA_ROTATION || (rotation >= 0 && rotation < 360 && rotation % 90 == 0))
        c.rotation = rotation;
    read.take("mirror", c.mirror);
    read.take("full_size", c.full_size);
    std::string demosaic;
    read.take("demosaic", demosaic);
    for (int method = 0; method < int(std::size(lumaret::DEMOSAIC_NAMES)); ++method)
        if (demosaic == lumaret::DEMOSAIC_NAMES[method])
            c.demosaic = lumaret::demosaic_method(method);
    read.take("linear_output", c.linear_output);
    int compression = int(c.compression);
    read.take("compression", compression);
    if (compression >= 0 && compression <= 2)
        c.compression = lumaret::tiff_compression(compression);
    read.take("calibration_warning_dismissed", state.calibration_warning_dismissed);
    if (state.calibration_warning_dismissed)
        state.display_calibration_warning = false;
    for (const std::string& note : read.notes)
        spdlog::warn("Not restored from the last session: {}", note);
    return read.notes;
}

}  // namespace app
