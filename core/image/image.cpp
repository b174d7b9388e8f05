/*
 * Provides the pixel memory for colour and single-channel images through one shared base.
 * row_storage allocates the padded rows, owns the block, moves it and frees it; image_base and
 * monochrome_base only tell it how many samples a pixel has and which message to throw. A sized
 * constructor thus either yields a usable block or throws, while moved-from images are left empty
 * with null data.
 */
#include "core/image/image.hpp"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/image/aligned_memory.hpp"
#include "core/image/rounding.hpp"

namespace lumaret {

namespace {

// Used as a run-time format string by row_storage, which fills in width and height in that order.
template <typename T> constexpr const char* COLOUR_ALLOCATION_ERROR = "";
template <> constexpr const char* COLOUR_ALLOCATION_ERROR<unsigned char> =
    "Unable to allocate memory for image of type uint8 with width={} and height={}";
template <> constexpr const char* COLOUR_ALLOCATION_ERROR<unsigned short> =
    "Unable to allocate memory for image of type uint16 with width={} and height={}";
template <> constexpr const char* COLOUR_ALLOCATION_ERROR<float> =
    "Unable to allocate memory for image of type float with width={} and height={}";

template <typename T> constexpr const char* GREY_ALLOCATION_ERROR = "";
template <> constexpr const char* GREY_ALLOCATION_ERROR<unsigned char> =
    "Unable to allocate memory for uint8u monochrome image with width={} and height={}";
template <> constexpr const char* GREY_ALLOCATION_ERROR<float> =
    "Unable to allocate memory for image of type float32 with width={} and height={}";

}  // namespace

namespace internal {

template <typename T>
row_storage<T>::row_storage(int width, int height, int samples_per_pixel, const char* failure)
{
    // A negative width is taken as 0 here, as the cast would make it enormous; the test below then
    // refuses it.
    const std::size_t row_bytes = std::size_t(width > 0 ? width : 0) * std::size_t(samples_per_pixel) * sizeof(T);
    // 100 RGB float pixels take 1200 bytes, padded to 1216, the next multiple of 64.
    const std::size_t padded = padded_row_bytes(row_bytes);
    void* block = nullptr;
    // step is a 32-bit member, so the padded row must fit it. Bad sizes, overlong rows and a
    // failed allocation all leave block null and meet in the one throw below.
    if (width > 0 && height > 0 && padded <= std::size_t(std::numeric_limits<std::int32_t>::max()))
        block = aligned_allocate(padded * std::size_t(height));
    if (block == nullptr)
        throw std::runtime_error(fmt::format(fmt::runtime(failure), width, height));
    // The parameters hide the members, hence the explicit this. Members are set only once the
    // block exists.
    this->width = width;
    this->height = height;
    step = std::int32_t(padded);
    data = static_cast<T*>(block);
}

// The source gives up its pointer, so its destructor has nothing left to free.
template <typename T>
row_storage<T>::row_storage(row_storage&& other) noexcept
    : width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)),
      step(std::exchange(other.step, 0)),
      data(std::exchange(other.data, nullptr))
{
}

template <typename T>
row_storage<T>& row_storage<T>::operator=(row_storage&& other) noexcept
{
    // On self-assignment the freed pointer would otherwise be put back into data.
    if (this != &other) {
        aligned_free(data);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        step = std::exchange(other.step, 0);
        data = std::exchange(other.data, nullptr);
    }
    return *this;
}

template <typename T>
row_storage<T>::~row_storage()
{
    if (data != nullptr)
        aligned_free(data);
}

template <typename T>
image_base<T>::image_base(int width, int height) : row_storage<T>(width, height, 3, COLOUR_ALLOCATION_ERROR<T>)
{
}

// The sized constructor runs first, so an empty float image throws instead of converting to an
// empty one.
template <typename T>
image_base<T>::image_base(const image_base<float>& source)
    requires std::is_same_v<T, unsigned short>
    : image_base(source.width, source.height)
{
    // Members of a base that depends on T are found only through this-> or a qualified name; the
    // same holds for row below.
    const int samples = 3 * this->width;
    for (int y = 0; y < this->height; ++y) {
        const float* in = source.row(y);
        T* out = this->row(y);
        for (int i = 0; i < samples; ++i)
            out[i] = static_cast<T>(round_saturate(in[i], 65535.0f));
    }
}

// The base is instantiated for each pixel type the image classes use, as its member definitions
// stand only in this source file.
template class row_storage<unsigned char>;
template class row_storage<unsigned short>;
template class row_storage<float>;
template class image_base<unsigned char>;
template class image_base<unsigned short>;
template class image_base<float>;

}  // namespace internal

namespace mono {

template <typename T>
monochrome_base<T>::monochrome_base(int width, int height)
    : internal::row_storage<T>(width, height, 1, GREY_ALLOCATION_ERROR<T>)
{
}

// Starts as an empty image and stays so if the source is empty, since the sized constructor would
// throw for it.
template <typename T>
monochrome_base<T>::monochrome_base(const monochrome_base& other)
    requires std::is_same_v<T, unsigned char>
    : internal::row_storage<T>()
{
    if (other.data == nullptr)
        return;
    // Filled completely before it replaces this image; a failed allocation throws here. Only width
    // samples per row are copied, not the padding.
    monochrome_base copy(other.width, other.height);
    for (int y = 0; y < other.height; ++y)
        std::memcpy(copy.row(y), other.row(y), std::size_t(other.width) * sizeof(T));
    *this = std::move(copy);
}

// The copy constructor's requires clause limits it to unsigned char; the float image can only be
// moved.
template class monochrome_base<unsigned char>;
template class monochrome_base<float>;

}  // namespace mono

}  // namespace lumaret
