#pragma once

#include <ctime>
#include <functional>
#include <string>

#include <tiffio.h>

#include "core/image/image.hpp"
#include "core/image/region.hpp"

namespace lumaret {

// The writing program, as the Software tag names it.
inline constexpr const char* SOFTWARE_NAME = "lumaret v0.2";

// Writes a TIFF whose row y `row(y)` gives, as samples of `bits_per_sample`, in
// strips of a few hundred KiB (libtiff holds a strip in memory until it is full).
// The file appears under `path` only once it is complete.
void save_tiff(const std::string& path, int width, int height, int bits_per_sample, int samples_per_pixel,
               const std::function<const void*(int y)>& row, const image_data& camera);
// ... from rows `step` bytes apart at `data`.
void save_tiff(const std::string& path, int width, int height, int step, int bits_per_sample,
               int samples_per_pixel, const void* data, const image_data& camera);
void save_tiff(const std::string& path, const internal::image_base<unsigned short>& image, const image_data& camera);
void save_tiff(const std::string& path, const internal::image_base<unsigned short>& image);
void save_tiff(const std::string& path, const internal::image_base<unsigned char>& image);
void save_tiff(const std::string& path, const mono::monochrome_base<unsigned char>& image);

namespace internal {

void set_parameter(TIFF* file, unsigned int tag, const std::string& label, unsigned int value);
void set_parameter(TIFF* file, unsigned int tag, const std::string& label, double value);
void set_parameter(TIFF* file, unsigned int tag, const std::string& label, const std::string& value);

// A time as TIFF's DateTime, "YYYY:MM:DD HH:MM:SS" in local time.
std::string date_time(std::time_t time);

// The local time as TIFF's DateTime.
std::string local_date_time();

}  // namespace internal

}  // namespace lumaret
