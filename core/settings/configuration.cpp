/*
 * Reads TOML layers in order into one configuration, later ones over earlier. Each layer is
 * parsed, its [films] and [calibration] entries are merged by name, and its settings are read with
 * the value reached so far as fallback, so a key that is absent changes nothing. A failure inside
 * a layer is thrown again as a configuration_error carrying that layer's file. Only after the last
 * layer are the two tables checked for having an entry at all, and one whose file is missing
 * counts.
 */
#include "core/settings/configuration.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <optional>
#include <type_traits>
#include <utility>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/settings/file_checks.hpp"
#include "core/settings/key_nesting.hpp"
#include "core/settings/parameter_limits.hpp"

namespace lumaret {

namespace {

namespace fs = std::filesystem;

// In bytes, 1,048,576; the check comes before the file is read into memory whole.
constexpr std::uintmax_t LARGEST_CONFIGURATION = 1 << 20;

// What differs between the two tables of files, so that read_file_table can serve both with the
// same rules.
struct file_table {
    const char* key;                  // "films" or "calibration"
    // Begins with the quote that closes the layer's file name, so it has to follow that name
    // directly.
    const char* missing_table;        // message tail when the table is absent
    const char* entry_kind;           // "Curves file" or "Calibration file"
    const char* owner;                // "film" or "calibration set"
    // Used once the layers are merged, not for each layer.
    const char* empty_table_message;  // message when the table has no entry
};

constexpr file_table FILMS{"films", "\" should contain at least one film curve defined in the [films] section.",
                           "Curves file", "film", "At least one film curve must be specified."};
constexpr file_table CALIBRATION{"calibration",
                                 "\" should contain at least one calibration set in the [calibration] section.",
                                 "Calibration file", "calibration set", "At least default calibration must be present"};

// Adds the table's entries to `entries` (over earlier layers' of the same name); an
// entry whose file is missing goes to `unusable` instead.
void read_file_table(const toml::table& document, const file_table& kind, const configuration_layer& layer,
                     const std::string& directory, bool required, std::map<std::string, std::string>& entries,
                     std::map<std::string, std::string>& unusable)
{
    // Null when the key is absent and also when it holds something other than a table; either is
    // an error only where the table is required.
    const toml::table* table = document[kind.key].as_table();
    if (table == nullptr) {
        if (required)
            throw std::runtime_error("Configuration file \"" + layer.file + kind.missing_table);
        return;
    }
    for (const auto& [key, value] : *table) {
        const std::string name(key.str());
        // Points into the parsed document, which outlives this loop.
        const std::string* file_name = value.is_string() ? &value.as_string()->get() : nullptr;
        // A number or table here is a mistake in the file, never a file name.
        if (file_name == nullptr)
            throw std::runtime_error(fmt::format("{} for {} \"{}\" in the [{}] section of \"{}\" must be a string.",
                                                 kind.entry_kind, kind.owner, name, kind.key, layer.file));
        // A relative name is joined to the directory: "a.csv" in "data/curves" becomes
        // "data/curves/a.csv". An absolute name replaces the directory.
        const std::string path = (fs::path(directory) / *file_name).string();
        // The name is taken out of both maps first, so it ends up in exactly one. A later layer
        // whose file is missing thus hides an earlier usable entry, and a later good file clears
        // an earlier complaint.
        entries.erase(name);
        unusable.erase(name);
        if (is_regular_file(path))
            entries[name] = path;
        else
            unusable[name] = fmt::format("{} \"{}\" defined in \"{}\" for {} \"{}\" does not exist.",
                                         kind.entry_kind, path, layer.file, kind.owner, name);
    }
}

// Values of the [processing] and [gui] tables, checked: a value of the wrong type or
// out of range names the file, the key and the value. An older form of a number,
// a table with the number as its "factor", is read too.
struct setting_reader {
    // Both members are references, so the document and the file name must outlive the reader.
    const toml::table& document;
    const std::string& file;

    template <typename T>
    T number(const char* table, const char* key, T fallback, T lowest, T highest) const
    {
        // Indexing a table that is absent gives an empty view rather than an error, so a missing
        // table and a missing key both lead to the fallback.
        toml::node_view<const toml::node> node = document[table][key];
        if (node.is_table())
            node = node["factor"];
        if (!node)
            return fallback;
        // Read as a double whatever T is, so for an integer setting 400 and 400.0 are both
        // accepted, while 400.5 fails the test for whole numbers below.
        const std::optional<double> value = node.is_number() ? node.value<double>() : std::nullopt;
        if (!value)
            throw std::runtime_error(fmt::format("Configuration file \"{}\": [{}] {} must be a number, not {}", file,
                                                 table, key, as_text(node)));
        const bool whole = std::is_integral_v<T> ? *value == std::floor(*value) : true;
        // TOML can spell inf and nan, and nan would slip through both comparisons, hence isfinite.
        // The limits themselves are allowed. The cast to T must stay after this test, which keeps
        // it within the range.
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
        // No conversion is made: 1 or "true" in quotes is refused.
        if (!node.is_boolean())
            throw std::runtime_error(fmt::format("Configuration file \"{}\": [{}] {} must be true or false, not {}",
                                                 file, table, key, as_text(node)));
        return node.value<bool>().value_or(fallback);
    }

    // One of `names`, as text; its index.
    int choice(const char* table, const char* key, int fallback, std::span<const char* const> names) const
    {
        const toml::node_view<const toml::node> node = document[table][key];
        if (!node)
            return fallback;
        std::string listed;
        // The match is exact, case included. The list for the message grows as names fail to
        // match, so it is complete when the loop ends without a return.
        for (std::size_t index = 0; index < names.size(); ++index) {
            if (node.is_string() && node.as_string()->get() == names[index])
                return int(index);
            listed += fmt::format("{}\"{}\"", index == 0 ? "" : " or ", names[index]);
        }
        throw std::runtime_error(fmt::format("Configuration file \"{}\": [{}] {} must be {}, not {}", file, table,
                                             key, listed, as_text(node)));
    }

    static std::string as_text(const toml::node_view<const toml::node> node)
    {
        // Gives the value as the TOML library prints it, for use in messages.
        std::ostringstream text;
        text << node;
        return text.str();
    }
};

// Parses the file after checking its size and how deeply its keys nest.
toml::table parse_configuration(const std::string& file)
{
    // Size first, then nesting, then parsing: each step sees only what the one before let through.
    check_input_file(file, "Configuration file", LARGEST_CONFIGURATION);
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw std::runtime_error("File could not be opened for reading");  // the caller names the file
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    check_key_nesting(text, file);
    try {
        return toml::parse(text, file);
    } catch (const toml::parse_error& error) {
        // Other parse errors are reworded, because the exception's own text is the bare
        // description without file, line or column.
        if (error.source().begin.line == 0)  // not read at all: the library's words name no place
            throw;
        throw std::runtime_error(fmt::format("Configuration file \"{}\", line {}, column {}: {}", file,
                                             error.source().begin.line, error.source().begin.column,
                                             error.description()));
    }
}

// One conversion option of a layer, over the layers' before it.
void read_option(const setting_reader& read, const option_field<float>& option, float& value)
{
    // `value` is both fallback and target, so an absent key writes back what the earlier layers
    // left.
    value = read.number(option.table, option.key, value, option.lowest, option.highest);
}

void read_option(const setting_reader& read, const option_field<bool>& option, bool& value)
{
    value = read.flag(option.table, option.key, value);
}

template <typename Choice>
void read_option(const setting_reader& read, const option_field<Choice>& option, Choice& value)
{
    // The index of the name is cast straight to the enumerator, so choice_names must list the
    // names in the enumerators' numeric order, starting at 0.
    value = Choice(read.choice(option.table, option.key, int(value), choice_names(value)));
}

// "auto", or a number of EV.
void read_option(const setting_reader& read, const option_field<std::optional<float>>& option,
                 std::optional<float>& value)
{
    // Absence is settled first, since here an empty optional means "auto" and must not be confused
    // with a key that was not given.
    const auto node = read.document[option.table][option.key];
    if (!node)
        return;
    // "auto" clears a number set by an earlier layer. Any other string falls through to number(),
    // which refuses it.
    if (node.value<std::string>() == "auto")
        value.reset();
    else
        value = read.number(option.table, option.key, 0.0f, option.lowest, option.highest);
}

// 0, 90, 180 or 270 degrees, or "camera".
void read_option(const setting_reader& read, const option_field<int>& option, int& value)
{
    const auto node = read.document[option.table][option.key];
    if (!node)
        return;
    if (node.value<std::string>() == "camera") {
        value = CAMERA_ROTATION;
        return;
    }
    // Stricter than number(): 90.0 is not an integer node and is refused. So are -90, 45 and 360,
    // the last because a full turn is written as 0.
    const std::optional<std::int64_t> degrees = node.is_integer() ? node.value<std::int64_t>() : std::nullopt;
    if (!degrees || *degrees < 0 || *degrees >= 360 || *degrees % 90 != 0)
        throw std::runtime_error(fmt::format("Configuration file \"{}\": [{}] {} must be 0, 90, 180, 270 or "
                                             "\"camera\", not {}",
                                             read.file, option.table, option.key, setting_reader::as_text(node)));
    value = int(*degrees);
}

// The settings of one layer over those before it: each key the layer holds.
void read_settings(const toml::table& document, const std::string& file, configuration& result)
{
    const setting_reader read{document, file};
    // T is deduced from the field and both limits together, so the three must have the same type.
    result.preview_height =
        read.number("gui", "preview_height", result.preview_height, PREVIEW_HEIGHT_LOWEST, PREVIEW_HEIGHT_HIGHEST);
    result.use_root_polynomial = read.flag("processing", "use_root_polynomial", result.use_root_polynomial);
    // The overload of read_option is chosen at compile time from the option's type. A type without
    // an overload of its own goes to the Choice template and so needs a choice_names.
    for_each_option([&](const auto& option) { read_option(read, option, result.*option.member); });
}

}  // namespace

configuration read_configuration(const std::string& configuration_file, const std::string& curves_directory,
                                 const std::string& calibration_directory)
{
    // One layer that is not optional, so a missing configuration file is an error.
    return read_configuration({{configuration_file, curves_directory, calibration_directory, false}});
}

std::vector<configuration_layer> single_configuration(const std::string& file)
{
    // "settings/my.toml" gives "settings/curves" and "settings/calibration"; a bare file name
    // gives folders relative to the working directory.
    const fs::path folder = fs::path(file).parent_path();
    return {{file, (folder / "curves").string(), (folder / "calibration").string(), false}};
}

std::vector<configuration_layer> layered_configuration(const std::string& shipped_data,
                                                       const std::string& user_configuration,
                                                       const std::string& user_curves,
                                                       const std::string& user_calibration)
{
    const fs::path shipped(shipped_data);
    // The shipped layer must stay first: read_configuration demands both tables of the first
    // layer, and the later one overrides it. Only the user's file may be absent.
    return {{(shipped / CONFIGURATION_FILE).string(), (shipped / "curves").string(),
             (shipped / "calibration").string(), false},
            {user_configuration, user_curves, user_calibration, true}};
}

// `layers` must hold at least one element, as the checks after the loop name the front one.
configuration read_configuration(const std::vector<configuration_layer>& layers)
{
    configuration result;
    for (std::size_t index = 0; index < layers.size(); ++index) {
        const configuration_layer& layer = layers[index];
        try {
            // Only absence is forgiven: an optional file that exists but is malformed still
            // throws. The test sits inside the try so that a file system error is also laid to
            // this layer.
            if (layer.optional && !fs::exists(layer.file))
                continue;
            const toml::table document = parse_configuration(layer.file);
            read_file_table(document, FILMS, layer, layer.curves, index == 0, result.films, result.unusable_films);
            read_file_table(document, CALIBRATION, layer, layer.calibration, index == 0, result.calibration,
                            result.unusable_calibration);
            read_settings(document, layer.file, result);
        } catch (const std::exception& error) {
            throw configuration_error(layer.file, error.what());
        }
    }
    // Unusable entries count here, so a configuration whose only film lacks its file is still
    // returned, with the reason in unusable_films.
    if (result.films.empty() && result.unusable_films.empty())
        throw configuration_error(layers.front().file, FILMS.empty_table_message);
    if (result.calibration.empty() && result.unusable_calibration.empty())
        throw configuration_error(layers.front().file, CALIBRATION.empty_table_message);
    return result;
}

// Characters after the number are not an error: "1.5x" stores 1.5 and sets the position to 3, for
// the caller to compare with the length. When std::stof throws, `value` is unchanged.
float from_string(const std::string& text, std::size_t* position, float& value)
{
    value = std::stof(text, position);
    return value;
}

// The type of `value` selects the overload: "1e300" fits here but is out of range for the float
// one.
double from_string(const std::string& text, std::size_t* position, double& value)
{
    value = std::stod(text, position);
    return value;
}

}  // namespace lumaret
