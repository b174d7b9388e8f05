#include "core/settings/configuration.hpp"

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/settings/file_checks.hpp"
#include "core/settings/file_replacement.hpp"
#include "core/settings/number_text.hpp"
#include "core/settings/parameter_limits.hpp"

namespace lumaret {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t LARGEST_CONFIGURATION = 1 << 20;

struct file_table {
    const char* key;                  // "films" or "calibration"
    const char* missing_table;        // message tail when the table is absent
    const char* entry_kind;           // "Curves file" or "Calibration file"
    const char* owner;                // "film" or "calibration set"
    const char* empty_table_message;  // message when the table has no entry
};

constexpr file_table FILMS{"films", "\" should contain at least one film curve defined in the [films] section.",
                           "Curves file", "film", "At least one film curve must be specified."};
constexpr file_table CALIBRATION{"calibration",
                                 "\" should contain at least one calibration set in the [calibration] section.",
                                 "Calibration file", "calibration set", "At least default calibration must be present"};

std::map<std::string, std::string> read_file_table(const toml::table& document, const file_table& kind,
                                                   const std::string& configuration_file,
                                                   const std::string& directory)
{
    const toml::table* table = document[kind.key].as_table();
    if (table == nullptr)
        throw std::runtime_error("Configuration file \"" + configuration_file + kind.missing_table);

    std::map<std::string, std::string> entries;
    for (const auto& [key, value] : *table) {
        const std::string name(key.str());
        const std::string* file_name = value.is_string() ? &value.as_string()->get() : nullptr;
        // A number or table here is a mistake in the file, never a file name.
        if (file_name == nullptr)
            throw std::runtime_error(fmt::format("{} for {} \"{}\" in the [{}] section of \"{}\" must be a string.",
                                                 kind.entry_kind, kind.owner, name, kind.key, configuration_file));
        const std::string path = (fs::path(directory) / *file_name).string();
        if (!fs::is_regular_file(path))
            throw std::runtime_error(fmt::format("{} \"{}\" defined in \"{}\" for {} \"{}\" does not exist.",
                                                 kind.entry_kind, path, configuration_file, kind.owner, name));
        entries[name] = path;
    }
    if (entries.empty())
        throw std::runtime_error(kind.empty_table_message);
    return entries;
}

// A TOML basic string. Keys are written this way too: the library's writer leaves
// some keys bare (a name with an apostrophe, say) that its own reader then rejects.
std::string quoted(const std::string& text)
{
    std::string result = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            result += {'\\', c};
        else if (c == '\t')
            result += "\\t";
        else if (c == '\n')
            result += "\\n";
        else if (c == '\r')
            result += "\\r";
        else if (byte < 0x20 || byte == 0x7f)
            result += fmt::format("\\u{:04X}", byte);
        else
            result += c;
    }
    return result + '"';
}

std::string file_table_text(const char* key, const std::map<std::string, std::string>& entries)
{
    std::string text = fmt::format("[{}]\n", key);
    for (const auto& [name, path] : entries)
        text += fmt::format("{} = {}\n", quoted(name), quoted(fs::path(path).filename().string()));
    return text + '\n';
}

std::string to_text(const configuration& configuration)
{
    toml::table processing{
        {"use_root_polynomial", configuration.use_root_polynomial},
        {"apply_color_correction", configuration.apply_color_correction},
        {"Dmin_offset", as_written(configuration.Dmin_offset)},
        {"Dmax", as_written(configuration.Dmax)},
        {"gamma", as_written(configuration.gamma)},
        {"saturation", as_written(configuration.saturation)},
        {"color_model", name_of(configuration.model)},
        {"full_size", configuration.full_size},
        {"mirror", configuration.mirror},
        {"neutral", configuration.auto_neutral ? "auto" : "none"},
    };
    if (configuration.rotation == CAMERA_ROTATION)
        processing.insert("rotate", "camera");
    else
        processing.insert("rotate", configuration.rotation);
    if (configuration.exposure)
        processing.insert("exposure", as_written(*configuration.exposure));
    else
        processing.insert("exposure", "auto");
    const toml::table settings{
        {"processing", processing},
        {"output", toml::table{{"compression", name_of(configuration.compression)},
                               {"linear", configuration.linear_output}}},
        {"gui", toml::table{{"preview_height", configuration.preview_height}}},
    };
    std::ostringstream text;
    text << file_table_text("calibration", configuration.calibration) << file_table_text("films", configuration.films)
         << settings << '\n';
    return text.str();
}

// Whether the text reads back as the same film and calibration names and files.
bool reads_back(const std::string& text, const configuration& configuration)
{
    const auto same = [&](const toml::table& document, const char* key,
                          const std::map<std::string, std::string>& entries) {
        const toml::table* table = document[key].as_table();
        if (table == nullptr || table->size() != entries.size())
            return false;
        for (const auto& [name, path] : entries)
            if (table->get_as<std::string>(name) == nullptr ||
                table->get_as<std::string>(name)->get() != fs::path(path).filename().string())
                return false;
        return true;
    };
    try {
        const toml::table document = toml::parse(text);
        return same(document, "films", configuration.films) &&
               same(document, "calibration", configuration.calibration);
    } catch (const toml::parse_error&) {
        return false;
    }
}

// Values of the [processing] and [gui] tables, checked: a value of the wrong type or
// out of range names the file, the key and the value. An older form of a number,
// a table with the number as its "factor", is read too.
struct setting_reader {
    const toml::table& document;
    const std::string& file;

    template <typename T>
    T number(const char* table, const char* key, T fallback, T lowest, T highest) const
    {
        toml::node_view<const toml::node> node = document[table][key];
        if (node.is_table())
            node = node["factor"];
        if (!node)
            return fallback;
        const std::optional<double> value = node.is_number() ? node.value<double>() : std::nullopt;
        if (!value)
            throw std::runtime_error(fmt::format("Configuration file \"{}\": [{}] {} must be a number, not {}", file,
                                                 table, key, as_text(node)));
        const bool whole = std::is_integral_v<T> ? *value == std::floor(*value) : true;
        if (!std::isfinite(*value) || !whole || *value < double(lowest) || *value > double(highest))
            throw std::runtime_error(fmt::format("Configuration file \"{}\": [{}] {} = {} is outside {} to {}", file,
                                                 table, key, *value, lowest, highest));
        return T(*value);
    }

    bool flag(const char* table, const char* key, bool fallback) const
    {
        const toml::node_view<const toml::node> node = document[table][key];
        if (!node)
            return fallback;
        if (!node.is_boolean())
            throw std::runtime_error(fmt::format("Configuration file \"{}\": [{}] {} must be true or false, not {}",
                                                 file, table, key, as_text(node)));
        return node.value<bool>().value_or(fallback);
    }

    // One of `names`, as text; its index.
    int choice(const char* table, const char* key, int fallback, std::initializer_list<const char*> names) const
    {
        const toml::node_view<const toml::node> node = document[table][key];
        if (!node)
            return fallback;
        int index = 0;
        std::string listed;
        for (const char* name : names) {
            if (node.is_string() && node.as_string()->get() == name)
                return index;
            listed += fmt::format("{}\"{}\"", index++ == 0 ? "" : " or ", name);
        }
        throw std::runtime_error(fmt::format("Configuration file \"{}\": [{}] {} must be {}, not {}", file, table,
                                             key, listed, as_text(node)));
    }

    static std::string as_text(const toml::node_view<const toml::node> node)
    {
        std::ostringstream text;
        text << node;
        return text.str();
    }
};

// 0, 90, 180 or 270 degrees, or "camera".
int read_rotation(const toml::node_view<const toml::node> node, const std::string& file)
{
    if (!node)
        return 0;
    if (node.value<std::string>() == "camera")
        return CAMERA_ROTATION;
    const std::optional<std::int64_t> degrees = node.is_integer() ? node.value<std::int64_t>() : std::nullopt;
    if (!degrees || *degrees < 0 || *degrees >= 360 || *degrees % 90 != 0)
        throw std::runtime_error(
            fmt::format("Configuration file \"{}\": [processing] rotate must be 0, 90, 180, 270 or \"camera\", not {}",
                        file, setting_reader::as_text(node)));
    return int(*degrees);
}

}  // namespace

const char* name_of(color_model model)
{
    return model == color_model::scene ? "scene" : "density";
}

const char* name_of(tiff_compression compression)
{
    constexpr const char* NAMES[] = {"none", "deflate", "lzw"};
    return NAMES[int(compression)];
}

configuration read_configuration(const std::string& configuration_file, const std::string& curves_directory,
                                 const std::string& calibration_directory)
{
    configuration result;
    check_input_file(configuration_file, "Configuration file", LARGEST_CONFIGURATION);
    toml::table document;
    try {
        document = toml::parse_file(configuration_file);
    } catch (const toml::parse_error& error) {
        if (error.source().begin.line == 0)  // not read at all: the library's words name no place
            throw;
        throw std::runtime_error(fmt::format("Configuration file \"{}\", line {}, column {}: {}", configuration_file,
                                             error.source().begin.line, error.source().begin.column,
                                             error.description()));
    }

    result.films = read_file_table(document, FILMS, configuration_file, curves_directory);
    result.calibration = read_file_table(document, CALIBRATION, configuration_file, calibration_directory);

    const setting_reader read{document, configuration_file};
    result.preview_height =
        read.number("gui", "preview_height", result.preview_height, PREVIEW_HEIGHT_LOWEST, PREVIEW_HEIGHT_HIGHEST);
    result.use_root_polynomial = read.flag("processing", "use_root_polynomial", result.use_root_polynomial);
    result.Dmin_offset = read.number("processing", "Dmin_offset", result.Dmin_offset, DMIN_LOWEST, DMIN_HIGHEST);
    result.Dmax = read.number("processing", "Dmax", result.Dmax, DMAX_LOWEST, DMAX_HIGHEST);
    result.gamma = read.number("processing", "gamma", result.gamma, GAMMA_LOWEST, GAMMA_HIGHEST);
    result.saturation = read.number("processing", "saturation", result.saturation, SATURATION_LOWEST,
                                    SATURATION_HIGHEST);
    result.apply_color_correction =
        read.flag("processing", "apply_color_correction", result.apply_color_correction);
    result.model = color_model(read.choice("processing", "color_model", int(result.model), {"density", "scene"}));
    result.auto_neutral = read.choice("processing", "neutral", 0, {"none", "auto"}) == 1;
    result.compression = tiff_compression(
        read.choice("output", "compression", int(result.compression), {"none", "deflate", "lzw"}));
    result.linear_output = read.flag("output", "linear", result.linear_output);
    result.full_size = read.flag("processing", "full_size", result.full_size);
    result.mirror = read.flag("processing", "mirror", result.mirror);
    result.rotation = read_rotation(std::as_const(document)["processing"]["rotate"], configuration_file);
    // "auto", or a number of EV.
    if (const auto exposure = document["processing"]["exposure"]; exposure && exposure.value<std::string>() != "auto")
        result.exposure = read.number("processing", "exposure", 0.0f, EXPOSURE_LOWEST, EXPOSURE_HIGHEST);
    return result;
}

bool save_configuration(const configuration& configuration, const std::string& configuration_file)
{
    const std::string text = to_text(configuration);
    return reads_back(text, configuration) && internal::replace_file(configuration_file, text);
}

float from_string(const std::string& text, std::size_t* position, float& value)
{
    value = std::stof(text, position);
    return value;
}

double from_string(const std::string& text, std::size_t* position, double& value)
{
    value = std::stod(text, position);
    return value;
}

}  // namespace lumaret
