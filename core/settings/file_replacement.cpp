#include "core/settings/file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace lumaret::internal {

namespace {

constexpr const char* MARK = ".lumaret-";
constexpr std::size_t LONGEST_NAME = 255;  // bytes of a file name on Linux file systems

// Temporary files being written, by name in fixed storage, for a signal handler to
// remove: it may neither allocate nor follow pointers that another thread frees.
struct temporary_slot {
    std::atomic<bool> used{false};
    char path[4096]{};
};
std::array<temporary_slot, 64> temporaries;

// Which slots a thread has taken: claimed, filled, then published as used, so that
// the handler reads only whole names.
std::array<std::atomic<bool>, 64> claimed{};

int enter(const std::string& path)
{
    if (path.size() >= sizeof temporaries[0].path)
        return -1;
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
        bool expected = false;
        if (!claimed[i].compare_exchange_strong(expected, true))
            continue;
        std::memcpy(temporaries[i].path, path.c_str(), path.size() + 1);
        temporaries[i].used.store(true);
        return int(i);
    }
    return -1;
}

void leave(int slot)
{
    if (slot < 0)
        return;
    temporaries[std::size_t(slot)].used.store(false);
    claimed[std::size_t(slot)].store(false);
}

void remove_and_reraise(int signal)
{
    for (temporary_slot& slot : temporaries)
        if (slot.used.load())
            ::unlink(slot.path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool write_all(int descriptor, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += std::size_t(count);
    }
    return true;
}

std::string reason()
{
    return std::strerror(errno);
}

[[noreturn]] void fail(const char* what, const std::string& target, const std::string& why)
{
    throw file_error(fmt::format("{} \"{}\": {}", what, target, why), why);
}

// ".NAME.lumaret-" beside `target`, NAME shortened to leave room for six more characters.
std::string temporary_prefix(const std::string& target)
{
    const std::filesystem::path path(target);
    std::string name = path.filename().string();
    const std::size_t room = LONGEST_NAME - 1 - std::strlen(MARK) - 6;
    if (name.size() > room)
        name.resize(room);
    return (path.parent_path() / ("." + name + MARK)).string();
}

std::string random_suffix()
{
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof LETTERS - 2);
    std::string suffix(6, ' ');
    for (char& letter : suffix)
        letter = LETTERS[pick(generator)];
    return suffix;
}

}  // namespace

file_error::file_error(const std::string& message, const std::string& reason)
    : std::runtime_error(message), reason(reason)
{
}

// The name is entered for the signal handler before the file exists, and the file
// is then only reached through its descriptor: a signal at any moment finds it
// listed, and no later open by name can bring it back after the handler removed it.
staged_file::staged_file(const std::string& target) : target(target)
{
    const std::string prefix = temporary_prefix(target);
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = prefix + random_suffix();
        slot = enter(temporary);
        descriptor = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0)
            return;
        const int error = errno;
        leave(slot);
        slot = -1;
        if (error != EEXIST)
            fail("Unable to create file", target, std::strerror(error));
    }
    fail("Unable to create file", target, std::strerror(EEXIST));
}

staged_file::~staged_file()
{
    if (descriptor >= 0)
        ::close(descriptor);
    if (!committed)
        ::unlink(temporary.c_str());
    leave(slot);
}

void staged_file::write(const std::string& bytes)
{
    if (!write_all(descriptor, bytes) || ::fsync(descriptor) != 0)
        fail("Unable to write file", target, reason());
}

void staged_file::commit()
{
    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : new_file_mode();
    if (::fchmod(descriptor, mode) != 0)
        fail("Unable to create file", target, reason());
    if (::close(std::exchange(descriptor, -1)) != 0)
        fail("Unable to write file", target, reason());
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        fail("Unable to create file", target, reason());
    committed = true;
}

std::string replacement_target(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path target = path;
    std::error_code error;
    // As many links as the kernel itself follows before it gives up.
    for (int links = 0;; ++links) {
        const fs::file_status status = fs::symlink_status(target, error);
        if (error && error != std::errc::no_such_file_or_directory)
            fail("Unable to create file", path, error.message());
        if (!fs::is_symlink(status)) {
            if (fs::exists(status) && !fs::is_regular_file(fs::status(target, error)))
                throw std::runtime_error("\"" + path + "\" exists and is not a regular file");
            return target.string();
        }
        if (links == 40)
            throw std::runtime_error("Too many levels of symbolic links in \"" + path + "\"");
        const fs::path named = fs::read_symlink(target, error);
        target = named.is_absolute() ? named : target.parent_path() / named;
    }
}

bool replace_file(const std::string& link_or_path, const std::string& bytes, std::string* why)
{
    try {
        staged_file file(replacement_target(link_or_path));
        file.write(bytes);
        file.commit();
        return true;
    } catch (const file_error& error) {
        if (why != nullptr)
            *why = error.reason;
    } catch (const std::exception& error) {
        if (why != nullptr)
            *why = error.what();
    }
    return false;
}

mode_t new_file_mode()
{
    // Read without changing it: umask() sets as it reads, which races with other threads.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:"))
            return 0666 & ~mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

void remove_temporary_files_on_signals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, remove_and_reraise);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool is_temporary_leftover(const std::string& file_name)
{
    static const std::regex ours("^\\..*\\.lumaret-[A-Za-z0-9]{6}$");
    static const std::regex older("^.*\\.tiff?\\.[A-Za-z0-9]{6}$", std::regex::icase);
    return std::regex_match(file_name, ours) || std::regex_match(file_name, older);
}

}  // namespace lumaret::internal
