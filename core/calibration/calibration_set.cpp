/*
 * Stores a set of calibration matrices as a file and records it under its name in the
 * configuration of the last layer. The name is checked and turned into a file name before anything
 * on disk is touched; then a lock is taken, and only under it are the layers read and the file
 * chosen. The matrices are staged first, the configuration is replaced next, and the staged file
 * is committed last, so an entry is withdrawn again if its file cannot follow.
 */
#include "core/calibration/calibration_set.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/settings/configuration_edit.hpp"
#include "core/settings/file_replacement.hpp"

namespace lumaret {

namespace {

namespace fs = std::filesystem;

constexpr const char* EXTENSION = ".calibration";

// Held while a writer reads and changes a configuration: an advisory lock on a file
// beside it, which outlives the configuration's replacement by rename.
class configuration_lock {
public:
    explicit configuration_lock(const fs::path& configuration_file)
    {
        const fs::path path = configuration_file.parent_path() / ".lumaret.lock";
        // O_CLOEXEC keeps the descriptor out of programs this process starts; one that inherited
        // it would go on holding the lock after the destructor closed it here.
        descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (descriptor < 0)
            throw std::runtime_error(
                fmt::format("Unable to lock the configuration \"{}\": {}", path.string(), std::strerror(errno)));
        // A signal can interrupt the wait for another writer, so the call is repeated on EINTR.
        while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // A copy would close the same descriptor, ending the lock while the other object still relies
    // on it.
    configuration_lock(const configuration_lock&) = delete;
    configuration_lock& operator=(const configuration_lock&) = delete;
    ~configuration_lock() { ::close(descriptor); }

private:
    int descriptor = -1;
};

std::string read_text(const fs::path& file)
{
    // Binary mode keeps each byte as stored, since this text is edited, compared and, after a
    // failed commit, written back.
    std::ifstream stream(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

void create_folder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw std::runtime_error(fmt::format("Unable to create folder \"{}\": {}", folder.string(), error.message()));
}

// A file name in `folder` that no file and no other set has.
std::string unused_file_name(const configuration& settings, const fs::path& folder, const std::string& wanted)
{
    std::set<std::string> taken;
    // Unusable sets count too: their entries still claim a file name, even where no such file
    // exists.
    for (const auto* entries : {&settings.calibration, &settings.unusable_calibration})
        for (const auto& [set, path] : *entries)
            taken.insert(fs::path(path).filename().string());
    // Relies on `wanted` ending in EXTENSION, as calibration_file_name's non-empty results do.
    const std::string stem = wanted.substr(0, wanted.size() - std::string(EXTENSION).size());
    std::string candidate = wanted;
    // symlink_status does not follow links, so even a dangling link makes a name taken. With
    // "night.calibration" and "night-2.calibration" in use, the result is "night-3.calibration".
    for (int number = 2; taken.contains(candidate) || fs::exists(fs::symlink_status(folder / candidate)); ++number)
        candidate = fmt::format("{}-{}{}", stem, number, EXTENSION);
    return candidate;
}

}  // namespace

set_name_taken::set_name_taken(const std::string& name)
    : std::runtime_error(fmt::format("a calibration set \"{}\" exists already; give --replace to replace it", name))
{
}

std::string calibration_file_name(const std::string& name)
{
    std::string stem;
    // "My film: 2" becomes "My-film_-2". The unsigned cast matters where char is signed: the bytes
    // of non-ASCII characters would otherwise be negative and pass for control characters.
    for (const char c : name) {
        if (c == ' ')
            stem += '-';
        else if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string::npos)
            stem += '_';
        else
            stem += c;
    }
    // "." and ".." name folders, not files.
    if (stem.find_first_not_of('.') == std::string::npos)
        stem.clear();
    // A file name holds 255 bytes, and the temporary name it is written under more:
    // a long set name gets a shorter file, cut where a character ends.
    constexpr std::size_t LONGEST_STEM = 200;
    if (stem.size() > LONGEST_STEM) {
        std::size_t end = LONGEST_STEM;
        // stem[end] is the first byte to be dropped; while it is a continuation byte the cut would
        // split a character. With a two-byte character at 199 and 200, the cut moves back to 199.
        while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80)
            --end;
        stem.resize(end);
    }
    return stem.empty() ? std::string() : stem + EXTENSION;
}

bool is_utf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start a
        // character, such as a stray continuation byte.
        const int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + std::size_t(length) > text.size())
            return false;
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        // Thus 0xC3 0xA9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        constexpr std::uint32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
        // The bytes 0xC0 0x80 decode to 0, below the 0x80 that two bytes must at least reach, and
        // are refused.
        if (code < SHORTEST[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += std::size_t(length);
    }
    return true;
}

std::string save_calibration_set(const std::vector<configuration_layer>& layers, const std::string& name,
                                 const calibration_matrices& matrices, calibration_kind kind, bool replace)
{
    if (!is_utf8(name))
        throw std::runtime_error(fmt::format(
            "The calibration set's name \"{}\" is not UTF-8 text, which is all a configuration file holds", name));
    const std::string wanted = calibration_file_name(name);
    if (wanted.empty())
        throw std::runtime_error(fmt::format("The calibration set needs a name that can be a file name, not \"{}\".",
                                             name));
    // Only bare data pointers are handed on below, so the lengths must be checked here.
    if (matrices.transform_linear.size() != 9 || matrices.transform_polynomial.size() != 18 ||
        matrices.cct_linear.size() != 9 || matrices.cct_polynomial.size() != 18 ||
        matrices.scene_linear.size() != 9 || matrices.scene_polynomial.size() != 18)
        throw std::runtime_error("A calibration set needs matrices of 9, 18, 9, 18, 9 and 18 values");

    const configuration_layer& own = layers.back();
    const fs::path configuration_file = internal::replacement_target(own.file);
    create_folder(configuration_file.parent_path());
    create_folder(own.calibration);
    // Both folders come first because the lock file is created beside the configuration. The lock
    // is held until the function returns or throws, which covers the rollback too.
    const configuration_lock lock(configuration_file);

    const configuration settings = read_configuration(layers);
    if (!replace && (settings.calibration.contains(name) || settings.unusable_calibration.contains(name)))
        throw set_name_taken(name);
    // A configuration that does not exist yet counts as empty text, and its first entry creates
    // it.
    const std::string text = fs::exists(configuration_file) ? read_text(configuration_file) : std::string();
    const toml::table document = toml::parse(text, configuration_file.string());
    // Looks in this layer's own file alone, whereas `settings` is read from all the layers.
    const toml::node_view<const toml::node> held = document["calibration"][name];

    // A set of this layer keeps its file; any other gets a new file and an entry.
    std::string edited = text;
    fs::path file;
    if (replace && held.is_string()) {
        file = fs::path(own.calibration) / held.as_string()->get();
    } else {
        const std::string file_name = unused_file_name(settings, own.calibration, wanted);
        file = fs::path(own.calibration) / file_name;
        edited = with_added_entry(text, "calibration", name, file_name, configuration_file.string());
    }
    // Staged before the configuration changes, so that a failed write throws while the old entries
    // still stand.
    internal::staged_file staged(internal::replacement_target(file.string()));
    staged.write(calibration_file_bytes(matrices.transform_linear.data(), matrices.transform_polynomial.data(),
                                        matrices.cct_linear.data(), matrices.cct_polynomial.data(),
                                        matrices.scene_linear.data(), matrices.scene_polynomial.data(), kind));
    std::string why;
    // When a set keeps its file, `edited` equals `text` and the configuration is not rewritten.
    if (edited != text && !internal::replace_file(configuration_file.string(), edited, &why))
        throw std::runtime_error(
            fmt::format("Unable to write configuration file \"{}\": {}", configuration_file.string(), why));
    try {
        staged.commit();
    } catch (const std::exception&) {
        // The entry would name a file that is not there: the configuration goes back.
        if (edited != text)
            internal::replace_file(configuration_file.string(), text);
        throw;
    }
    return file.filename().string();
}

}  // namespace lumaret
