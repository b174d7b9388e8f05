/*
 * Stores two pairs of matrices in one binary file and reads back either the linear or the
 * polynomial pair. After a four-byte mark and a version come four blocks of doubles in the
 * machine's own byte order: linear transform (9), polynomial transform (18), linear cct (9),
 * polynomial cct (18). Saving fills a temporary file and renames it over the path once complete.
 * The pointer overload does the reading; the double buffers build on it and the float buffers on
 * those. Failures give false without a reason.
 */
#include "core/transform_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>

namespace lumaret {

namespace {

// Closes the file on each way out of the reader; unique_ptr does not call it for a null file.
struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool write_all(std::FILE* file, const void* data, std::size_t size, std::size_t count)
{
    return std::fwrite(data, size, count, file) == count;
}

}  // namespace

// The linear arrays must hold 9 doubles and the polynomial ones 18. A null pointer is refused
// before anything is created.
bool save_transform_matrix(const std::string& path, const double* transform_linear,
                           const double* transform_polynomial, const double* cct_linear,
                           const double* cct_polynomial)
{
    if (!transform_linear || !transform_polynomial || !cct_linear || !cct_polynomial)
        return false;

    // mkstemp replaces the six X's in this string with the name it chose. Staying in the target's
    // folder lets the rename replace the target in one step.
    std::string temporary = path + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return false;
    std::FILE* file = ::fdopen(descriptor, "wb");
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it.
    if (file == nullptr) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return false;
    }
    const bool written = write_all(file, MAGIC, 1, 4) && write_all(file, &CURRENT_VERSION, 4, 1) &&
                         write_all(file, transform_linear, 8, 9) && write_all(file, transform_polynomial, 8, 18) &&
                         write_all(file, cct_linear, 8, 9) && write_all(file, cct_polynomial, 8, 18);
    // fflush hands the buffered bytes to the kernel and only then can fsync put them on disk,
    // before the rename makes them visible. The close follows even after a failed write, so the
    // descriptor is released.
    const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    // mkstemp makes the file private to its owner, hence the chmod. The rename comes last, so any
    // earlier failure leaves an existing file at the path as it was.
    if (!written || !flushed || !closed || ::chmod(temporary.c_str(), 0644) != 0 ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Both arrays must have room for 18 doubles when polynomial, else 9. A file that ends early can
// leave them partly overwritten.
bool read_transform_matrix(const std::string& path, bool polynomial, double* transform, double* cct)
{
    if (transform == nullptr || cct == nullptr)
        return false;
    const std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    char magic[4];
    std::int32_t version = 0;
    if (std::fread(magic, 1, 4, file.get()) != 4 || std::char_traits<char>::compare(magic, MAGIC, 4) != 0 ||
        std::fread(&version, 4, 1, file.get()) != 1 || version != CURRENT_VERSION)
        return false;
    const std::size_t count = polynomial ? 18 : 9;
    // In bytes: the polynomial pair skips 9 * 8 = 72 before each of its blocks; the linear pair
    // starts at once, then skips the 18 * 8 = 144 of the polynomial transform.
    const long skip_before = polynomial ? 72 : 0;
    const long skip_between = polynomial ? 72 : 144;
    return std::fseek(file.get(), skip_before, SEEK_CUR) == 0 &&
           std::fread(transform, 8, count, file.get()) == count &&
           std::fseek(file.get(), skip_between, SEEK_CUR) == 0 && std::fread(cct, 8, count, file.get()) == count;
}

bool read_transform_matrix(const std::string& path, bool polynomial, internal::buffer_container<double>& transform,
                           internal::buffer_container<double>& cct)
{
    // Reading into new buffers keeps the caller's unchanged on failure.
    const int count = polynomial ? 18 : 9;
    internal::buffer_container<double> new_transform(count);
    internal::buffer_container<double> new_cct(count);
    if (!read_transform_matrix(path, polynomial, new_transform.data, new_cct.data))
        return false;
    transform = std::move(new_transform);
    cct = std::move(new_cct);
    return true;
}

bool read_transform_matrix(const std::string& path, bool polynomial, internal::buffer_container<float>& transform,
                           internal::buffer_container<float>& cct)
{
    internal::buffer_container<double> wide_transform;
    internal::buffer_container<double> wide_cct;
    if (!read_transform_matrix(path, polynomial, wide_transform, wide_cct))
        return false;
    internal::buffer_container<float> new_transform(wide_transform.length);
    internal::buffer_container<float> new_cct(wide_cct.length);
    // One loop serves both, as the two buffers were made with the same count.
    for (int i = 0; i < wide_transform.length; ++i) {
        new_transform[i] = static_cast<float>(wide_transform[i]);
        new_cct[i] = static_cast<float>(wide_cct[i]);
    }
    transform = std::move(new_transform);
    cct = std::move(new_cct);
    return true;
}

}  // namespace lumaret
