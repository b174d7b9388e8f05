#include "core/settings/file_replacement.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace lumaret::internal {

namespace {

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

}  // namespace

std::string replacement_target(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path target = path;
    // As many links as the kernel itself follows before it gives up.
    for (int links = 0; fs::is_symlink(target); ++links) {
        if (links == 40)
            throw std::runtime_error("Too many levels of symbolic links in \"" + path + "\"");
        const fs::path named = fs::read_symlink(target);
        target = named.is_absolute() ? named : target.parent_path() / named;
    }
    if (fs::exists(target) && !fs::is_regular_file(target))
        throw std::runtime_error("\"" + path + "\" exists and is not a regular file");
    return target.string();
}

bool replace_file(const std::string& link_or_path, const std::string& bytes)
{
    std::string path;
    try {
        path = replacement_target(link_or_path);
    } catch (const std::exception&) {
        return false;
    }
    std::string temporary = path + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return false;
    const bool written = write_all(descriptor, bytes) && ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0;
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
    if (!written || !closed || ::chmod(temporary.c_str(), mode) != 0 ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace lumaret::internal
