/*
 * Writes images as TIFF through a staged file that takes the target's place only at the end. The
 * shorter overloads all lead to the first save_tiff, which sets the tags, asks row_of for one row
 * after another, flushes, closes and then commits. The tags must be set before the first row,
 * since libtiff lays out its strips from them. Errors are thrown as std::runtime_error, with the
 * system's reason where errno holds one.
 */
#include "core/conversion/tiff_writer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "core/conversion/tiff_handle.hpp"
#include "core/settings/file_replacement.hpp"

namespace lumaret {

namespace {

// The size aimed at for an uncompressed strip; a single row longer than this still gets a strip of
// its own.
constexpr std::size_t STRIP_BYTES = 256 * 1024;


// "Unable to ... "F": <the system's reason>", read before anything else can change errno.
std::runtime_error failure(const char* what, const std::string& path)
{
    const int error = errno;
    return std::runtime_error(
        fmt::format("{} \"{}\"{}", what, path, error != 0 ? std::string(": ") + std::strerror(error) : ""));
}

}  // namespace

namespace internal {

// TIFFSetField takes its value through variable arguments and cannot convert it, so the overload
// chosen must match the type libtiff expects for the tag. That is why callers write 0u,
// unsigned(...) or 300.0: the type of the argument picks the overload.
void set_parameter(TIFF* file, unsigned int tag, const std::string& label, unsigned int value)
{
    if (TIFFSetField(file, tag, value) != 1)
        throw std::runtime_error(fmt::format("Unable to set field {} to value {}", label, value));
}

void set_parameter(TIFF* file, unsigned int tag, const std::string& label, double value)
{
    if (TIFFSetField(file, tag, value) != 1)
        throw std::runtime_error(fmt::format("Unable to set field {} to value {}", label, std::to_string(value)));
}

void set_parameter(TIFF* file, unsigned int tag, const std::string& label, const std::string& value)
{
    if (TIFFSetField(file, tag, value.c_str()) != 1)
        throw std::runtime_error(fmt::format("Unable to set field {} to value {}", label, value));
}

std::string date_time(std::time_t time)
{
    // localtime_r fills a local structure, where localtime would share a static one between
    // threads.
    std::tm local{};
    localtime_r(&time, &local);
    // Nineteen characters and the closing zero, the fixed length of a TIFF DateTime.
    char text[20];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

std::string local_date_time()
{
    return date_time(std::time(nullptr));
}

}  // namespace internal

void save_tiff(const std::string& path, int width, int height, int bits_per_sample, int samples_per_pixel,
               const std::function<const void*(int y)>& row_of, const image_data& camera)
{
    // A failed write must never leave a file that looks like a result, and a
    // device or a link must never be replaced by one.
    const std::string target = internal::replacement_target(path);
    internal::staged_file partial(target);
    {
        // Cleared so that failure() does not report a stale reason when libtiff fails without a
        // system error.
        errno = 0;
        // TIFFClose closes the descriptor it was given. The duplicate lets the TIFF handle do so
        // while the staged file keeps its own descriptor open for the commit.
        const int descriptor = ::dup(partial.file_descriptor());
        const internal::tiff_handle file(
            descriptor < 0 ? nullptr : TIFFFdOpen(descriptor, partial.name().c_str(), "w"));
        if (!file) {
            // Without a handle nothing owns the duplicate, so it is closed by hand; if dup itself
            // failed there is nothing to close.
            if (descriptor >= 0)
                ::close(descriptor);
            throw failure("Unable to create file", path);
        }
        TIFF* tiff = file.get();
        using internal::set_parameter;
        set_parameter(tiff, TIFFTAG_SUBFILETYPE, "TIFFTAG_SUBFILETYPE", 0u);
        set_parameter(tiff, TIFFTAG_IMAGEWIDTH, "TIFFTAG_IMAGEWIDTH", unsigned(width));
        set_parameter(tiff, TIFFTAG_IMAGELENGTH, "TIFFTAG_IMAGELENGTH", unsigned(height));
        set_parameter(tiff, TIFFTAG_SAMPLESPERPIXEL, "TIFFTAG_SAMPLESPERPIXEL", unsigned(samples_per_pixel));
        set_parameter(tiff, TIFFTAG_BITSPERSAMPLE, "TIFFTAG_BITSPERSAMPLE", unsigned(bits_per_sample));
        // Compressed, a strip of 16 rows keeps the codec's buffers small; uncompressed,
        // strips of about 256 KiB: one strip of a whole frame would be a second copy.
        const bool compressed = camera.compression != COMPRESSION_NONE;
        const std::size_t row_bytes = std::size_t(width) * std::size_t(samples_per_pixel * bits_per_sample / 8);
        // Whole rows that fit in STRIP_BYTES, at least one and at most the image's height. A row
        // of 6000 pixels with three 16-bit samples takes 36000 bytes, so 262144 / 36000 gives 7
        // rows; a row of 300000 bytes gives 0, raised to 1. The inner maximum avoids dividing by
        // zero for an empty row.
        const int plain_rows = int(std::clamp<std::size_t>(STRIP_BYTES / std::max<std::size_t>(row_bytes, 1), 1,
                                                           std::size_t(height)));
        set_parameter(tiff, TIFFTAG_ROWSPERSTRIP, "TIFFTAG_ROWSPERSTRIP", unsigned(compressed ? 16 : plain_rows));
        set_parameter(tiff, TIFFTAG_ORIENTATION, "TIFFTAG_ORIENTATION", unsigned(ORIENTATION_TOPLEFT));
        set_parameter(tiff, TIFFTAG_XRESOLUTION, "TIFFTAG_XRESOLUTION", 300.0);
        set_parameter(tiff, TIFFTAG_YRESOLUTION, "TIFFTAG_YRESOLUTION", 300.0);
        set_parameter(tiff, TIFFTAG_PLANARCONFIG, "TIFFTAG_PLANARCONFIG", unsigned(PLANARCONFIG_CONTIG));
        set_parameter(tiff, TIFFTAG_RESOLUTIONUNIT, "TIFFTAG_RESOLUTIONUNIT", unsigned(RESUNIT_INCH));
        set_parameter(tiff, TIFFTAG_COMPRESSION, "TIFFTAG_COMPRESSION", unsigned(camera.compression));
        // The predictor belongs to the codec, so libtiff knows this tag only once the compression
        // has been set; the two must stay in this order.
        if (compressed)
            set_parameter(tiff, TIFFTAG_PREDICTOR, "TIFFTAG_PREDICTOR", unsigned(PREDICTOR_HORIZONTAL));
        set_parameter(tiff, TIFFTAG_PHOTOMETRIC, "TIFFTAG_PHOTOMETRIC",
                      unsigned(samples_per_pixel >= 2 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
        set_parameter(tiff, TIFFTAG_SAMPLEFORMAT, "TIFFTAG_SAMPLEFORMAT", unsigned(SAMPLEFORMAT_UINT));
        set_parameter(tiff, TIFFTAG_MAKE, "TIFFTAG_MAKE", camera.make);
        set_parameter(tiff, TIFFTAG_MODEL, "TIFFTAG_MODEL", camera.model);
        set_parameter(tiff, TIFFTAG_SOFTWARE, "TIFFTAG_SOFTWARE", std::string(SOFTWARE_NAME));
        // Without a capture time the file carries the time of writing.
        set_parameter(tiff, TIFFTAG_DATETIME, "TIFFTAG_DATETIME",
                      camera.capture_time.empty() ? internal::local_date_time() : camera.capture_time);
        if (!camera.description.empty())
            set_parameter(tiff, TIFFTAG_IMAGEDESCRIPTION, "TIFFTAG_IMAGEDESCRIPTION", camera.description);
        // The profile needs a length and a pointer, which no set_parameter overload passes, so it
        // is set and checked directly.
        if (!camera.icc_profile.empty() &&
            TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(camera.icc_profile.size()),
                         camera.icc_profile.data()) != 1)
            throw std::runtime_error("Unable to set field TIFFTAG_ICCPROFILE");

        // The predictor differences a row in place: compressed, each row is copied first.
        std::vector<unsigned char> scratch(compressed ? std::size_t(TIFFScanlineSize(tiff)) : 0);
        // Rows go out strictly from top to bottom, as compressed strips require. The pointer from
        // row_of is used only until the next call, so the caller may reuse one buffer for all
        // rows.
        for (int y = 0; y < height; ++y) {
            const auto* row = static_cast<const unsigned char*>(row_of(y));
            if (compressed)
                std::copy(row, row + scratch.size(), scratch.data());
            // libtiff asks for a mutable pointer. The cast is used only without compression, when
            // no predictor is set to alter the row.
            void* written = compressed ? scratch.data() : const_cast<unsigned char*>(row);
            errno = 0;
            if (TIFFWriteScanline(tiff, written, unsigned(y), 0) != 1)
                throw failure("Unable to write scan line to file", path);
        }
        // Closing writes the directory; a failure there is a failed write too.
        errno = 0;
        // TIFFClose returns nothing, so the flush is made here, where its failure can still be
        // seen and thrown.
        if (TIFFFlush(tiff) != 1)
            throw failure("Unable to write scan line to file", path);
    }
    // Reached only after the inner scope has closed the TIFF; an exception above skips it, and the
    // target is not replaced.
    partial.commit();
}

void save_tiff(const std::string& path, int width, int height, int step, int bits_per_sample,
               int samples_per_pixel, const void* data, const image_data& camera)
{
    const auto* rows = static_cast<const unsigned char*>(data);
    // The offset is computed as ptrdiff_t because it can exceed an int: row 30000 with a step of
    // 100000 bytes lies 3000000000 bytes in.
    save_tiff(path, width, height, bits_per_sample, samples_per_pixel,
              [&](int y) { return static_cast<const void*>(rows + std::ptrdiff_t(y) * step); }, camera);
}

void save_tiff(const std::string& path, const internal::image_base<unsigned short>& image, const image_data& camera)
{
    save_tiff(path, image.width, image.height, image.step, 16, 3, image.data, camera);
}

void save_tiff(const std::string& path, const internal::image_base<unsigned short>& image)
{
    save_tiff(path, image, image_data{});
}

void save_tiff(const std::string& path, const internal::image_base<unsigned char>& image)
{
    save_tiff(path, image.width, image.height, image.step, 8, 3, image.data, image_data{});
}

void save_tiff(const std::string& path, const mono::monochrome_base<unsigned char>& image)
{
    save_tiff(path, image.width, image.height, image.step, 8, 1, image.data, image_data{});
}

}  // namespace lumaret
