/*
 * Keeps the window's choices between runs as a JSON object. session_text turns the state into
 * text, session_keeper::keep compares it with what it last wrote and replaces the file when they
 * differ, and restore_session reads the file back through session_reader, which notes what it
 * cannot use. Saving and restoring both walk the options with lumaret::for_each_option, so a new
 * type of option needs a json_of and a session_reader::option that fit it. Films and calibration
 * sets are kept by name, so the state's lists must be filled before restore_session runs.
 */
#include "app/session.hpp"

#include <algorithm>
#include <array>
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
    // Keeps a reference to the session, which must outlive the reader.
    explicit session_reader(const json& session) : session(session) {}

    // Returns true only when the value was stored. A missing key is passed over in silence, while
    // a value of the wrong type or an overlong text is noted; in these cases `value` keeps what it
    // had.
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

    // Both limits are included: with a range of 0 to 2, a kept 2 is stored, while 2.1 is noted and
    // leaves `value` alone.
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
        // An empty name is what session_text writes when nothing was chosen, so it earns no note.
        if (!take(key, name) || name.empty())
            return -1;
        const auto found = std::find(names.begin(), names.end(), name);
        if (found != names.end())
            return int(found - names.begin());
        notes.push_back(fmt::format("the {} \"{}\" no longer exists", what, name));
        return -1;
    }

    // The option overloads are chosen by the type of the field. Those for float, bool, int and the
    // optional exposure are no templates and so win over the Choice template, which takes the
    // enumerations.
    void option(const lumaret::option_field<float>& field, float& value)
    {
        number(field.name, value, field.lowest, field.highest);
    }

    void option(const lumaret::option_field<bool>& field, bool& value) { take(field.name, value); }

    template <typename Choice>
    void option(const lumaret::option_field<Choice>& field, Choice& value)
    {
        // Older sessions kept the compression as its index.
        if (const auto found = session.find(field.name); found != session.end() && found->is_number_unsigned()) {
            // Checked against the number of names before the cast: with three names, index 2 is
            // taken and index 3 leaves the value as it was.
            const std::size_t index = found->template get<std::size_t>();
            if (index < lumaret::choice_names(value).size())
                value = Choice(index);
            return;
        }
        named(field.name, lumaret::choice_names(value), [&](const std::string& name) {
            const std::optional<Choice> choice = lumaret::choice_named<Choice>(name);
            if (choice)
                value = *choice;
            return choice.has_value();
        });
    }

    // "auto" or EV; older sessions kept "automatic_exposure" beside the number.
    void option(const lumaret::option_field<std::optional<float>>& field, std::optional<float>& value)
    {
        // A text is tried first, then the older switch, then the number. A switch that is on wins
        // over a number kept beside it.
        const auto found = session.find(field.name);
        if (found != session.end() && found->is_string()) {
            named(field.name, std::array{"auto"}, [&](const std::string& name) {
                if (name == "auto")
                    value.reset();
                return name == "auto";
            });
            return;
        }
        bool automatic = false;
        if (take("automatic_exposure", automatic) && automatic) {
            value.reset();
            return;
        }
        if (found == session.end())
            return;
        // The 0 only gives number() something to start from when the exposure is automatic.
        float ev = value.value_or(0.0f);
        // number() returns nothing, so a grown list of notes is the sign that it refused the
        // value. Without the comparison a refused number would turn an automatic exposure into 0
        // EV.
        const std::size_t before = notes.size();
        number(field.name, ev, field.lowest, field.highest);
        if (notes.size() == before)
            value = ev;
    }

    // Degrees, or "camera".
    void option(const lumaret::option_field<int>& field, int& value)
    {
        const auto found = session.find(field.name);
        if (found != session.end() && found->is_string()) {
            named(field.name, lumaret::rotation_names(), [&](const std::string& name) {
                const std::optional<int> rotation = lumaret::rotation_named(name);
                if (rotation)
                    value = *rotation;
                return rotation.has_value();
            });
            return;
        }
        int degrees = value;
        // Quarter turns from 0 to 270 pass, as does the value that stands for the camera's
        // rotation: 90 is stored, 45 and 360 are noted. A missing key is not worth a note.
        if (take(field.name, degrees) &&
            (degrees == lumaret::CAMERA_ROTATION || (degrees >= 0 && degrees < 360 && degrees % 90 == 0)))
            value = degrees;
        else if (found != session.end())
            ignored(field.name, fmt::format("{} is no rotation", found->dump()));
    }

    void ignored(const char* key, const std::string& why)
    {
        // The closing parenthesis comes last; restore_session relies on that when it extends a
        // note about the base.
        notes.push_back(fmt::format("\"{}\" ({})", key, why));
    }

    // Public because restore_session counts the notes, extends the latest and returns them all.
    std::vector<std::string> notes;

private:
    // A name among `names`, set by `set`, which says whether it took it.
    template <typename Names, typename Set>
    void named(const char* key, const Names& names, Set&& set)
    {
        // A failed take has already left its note if one was due, so only a name that `set`
        // refuses is noted here, together with the names that would do.
        std::string name;
        if (take(key, name) && !set(name))
            ignored(key, fmt::format("\"{}\" is not {}", name, lumaret::listed(names)));
    }

    const json& session;
};

// An option as the session keeps it: numbers and switches as themselves, choices by
// name, the exposure as EV or "auto", the rotation in degrees or "camera".
json json_of(float value)
{
    return value;
}

json json_of(bool value)
{
    return value;
}

// A name keeps its meaning when the enumeration is reordered, which an index would not.
template <typename Choice>
json json_of(Choice choice)
{
    return lumaret::name_of(choice);
}

json json_of(const std::optional<float>& exposure)
{
    // Both branches are made json, since a conditional needs one common type for the number and
    // the text.
    return exposure ? json(*exposure) : json("auto");
}

json json_of(int rotation)
{
    return rotation == lumaret::CAMERA_ROTATION ? json("camera") : json(rotation);
}

}  // namespace

std::string session_text(application_state& state)
{
    const std::lock_guard lock(state.state_mutex);
    const conversion_state& c = state.conversion;
    // An index outside the list gives an empty name, so a film of -1 is kept as "" and read back
    // as no choice.
    const auto name = [](const std::vector<std::string>& names, int index) {
        return index >= 0 && index < int(names.size()) ? names[std::size_t(index)] : std::string();
    };
    // Film and calibration set go in by name because their indices depend on the configuration the
    // lists were filled from.
    json session{
        {"source", c.source == input_source::DIRECTORY ? "directory" : "file"},
        {"input", c.input_path},
        {"output", c.output_path},
        {"film", name(state.films, state.film)},
        {"calibration", name(state.available_calibrations, state.calibration_index)},
        {"automatic_base", c.automatic_base},
        {"automatic_crop", c.automatic_crop},
        {"base", {c.base_density[0], c.base_density[1], c.base_density[2]}},
        {"calibration_warning_dismissed", state.calibration_warning_dismissed},
    };
    lumaret::for_each_option([&](const auto& field) { session[field.name] = json_of(c.options.*field.member); });
    // A path need not be valid UTF-8. The replace handler writes a substitute character for bad
    // bytes, where the default would throw.
    return session.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void session_keeper::keep(application_state& state, bool now)
{
    const auto time = std::chrono::steady_clock::now();
    // Building the text takes the lock and walks every option, so it is done at most once a second
    // unless `now` asks for it.
    if (!now && time - last_look < std::chrono::seconds(1))
        return;
    last_look = time;
    const std::string text = session_text(state);
    // Compared with the last text that reached the file, so an unchanged session costs no write.
    if (text == written)
        return;
    // The error is not looked at: if the folder cannot be made, replacing the file fails and
    // reports why.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::string why;
    if (!lumaret::internal::replace_file(file.string(), text, &why)) {
        spdlog::warn("Unable to remember the session in \"{}\": {}", file.string(), why);
        return;
    }
    // Set only after a successful write, so a failed one is tried again at the next look.
    written = text;
}

std::vector<std::string> restore_session(application_state& state, const std::filesystem::path& file)
{
    std::error_code missing;
    // symlink_status does not follow links, so a link to nothing still counts as present and is
    // reported below instead of passing for a first start.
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
    // A bare number or an array is valid JSON too, but has no keys to read.
    if (!session.is_object())
        return {fmt::format("the remembered session \"{}\" holds no session", file.string())};
    // From here the state is changed without taking state_mutex, so no worker may be using it yet.
    session_reader read(session);
    conversion_state& c = state.conversion;
    std::string source;
    read.take("source", source);
    if (source == "directory" || source == "file")
        c.source = source == "directory" ? input_source::DIRECTORY : input_source::FILE;
    read.take("input", c.input_path);
    read.take("output", c.output_path);
    // A result of -1 keeps the film already set.
    if (const int film = read.index_of(state.films, "film", "film"); film >= 0)
        state.film = film;
    // The count tells a set that could not be restored from one that was never kept. In the first
    // case the note goes on to name the set that stays chosen, as in: the calibration set "old" no
    // longer exists; "new" is chosen.
    const std::size_t notes = read.notes.size();
    if (const int set = read.index_of(state.available_calibrations, "calibration", "calibration set"); set >= 0)
        state.calibration_index = set;
    else if (read.notes.size() > notes && state.calibration_index >= 0)
        read.notes.back() += fmt::format("; \"{}\" is chosen",
                                         state.available_calibrations[std::size_t(state.calibration_index)]);
    // Read before the base, whose fallback depends on it.
    read.take("automatic_base", c.automatic_base);
    // A session kept before automatic crop existed converted whole frames: it still does.
    c.automatic_crop = false;
    read.take("automatic_crop", c.automatic_crop);
    std::vector<float> base;
    const std::size_t before_base = read.notes.size();
    const bool base_read = read.take("base", base);
    // All three densities must lie within the limits, or none is copied.
    if (base_read && base.size() == 3 && std::all_of(base.begin(), base.end(), [](float d) {
            return d >= lumaret::BASE_DENSITY_LOWEST && d <= lumaret::BASE_DENSITY_HIGHEST;
        })) {
        std::copy(base.begin(), base.end(), c.base_density);
    } else if (session.contains("base") && !c.automatic_base) {
        // Densities the user typed and that are lost: the base is found on the frames again.
        if (read.notes.size() == before_base)
            read.ignored("base", "not three densities");
        // Inserted before the closing parenthesis, giving: "base" (not three densities; the film
        // base is found on the frames). There is a last note to extend, because either take or the
        // line above has just added one.
        read.notes.back().insert(read.notes.back().size() - 1, "; the film base is found on the frames");
        c.automatic_base = true;
    }
    lumaret::for_each_option([&](const auto& field) { read.option(field, c.options.*field.member); });
    read.take("calibration_warning_dismissed", state.calibration_warning_dismissed);
    // Only ever switches the warning off; a session without the dismissal leaves the startup's
    // decision in place.
    if (state.calibration_warning_dismissed)
        state.display_calibration_warning = false;
    for (const std::string& note : read.notes)
        spdlog::warn("Not restored from the last session: {}", note);
    return read.notes;
}

}  // namespace app
