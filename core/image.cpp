/*
 * Gives colour and single-channel images their pixel memory and manages its lifetime. Each sized
 * constructor asks allocate_rows for a padded block and turns null data into an exception with a
 * message for its pixel type. From then on the image owns the block: moves hand it over and leave
 * the source empty, and the destructor frees it. The float to 16-bit conversion and the monochrome
 * copy build on the sized constructors and then work row by row.
 */
#include "core/image.hpp"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/aligned_memory.hpp"
#include "core/rounding.hpp"

namespace lumaret {

namespace {

// Each instantiated pixel type has its own text. The constructor passes it through fmt::runtime,
// so its placeholders are checked only when an allocation has failed; they must fit width and
// height, in that order.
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

// A plain result that frees nothing itself: whoever receives non-null data must take ownership.
// step has a meaning only then.
struct allocation {
    std::int32_t step;
    void* data;
};

// Null data when the size is not positive or the block cannot be had.
allocation allocate_rows(int width, int height, std::size_t bytes_per_pixel)
{
    // Must come before the casts below, which would turn a negative size into a huge unsigned one.
    if (width <= 0 || height <= 0)
        return {0, nullptr};
    // 100 RGB pixels of 16 bits take 600 bytes, padded to 640 with 64-byte rows.
    const std::size_t step = internal::padded_row_bytes(std::size_t(width) * bytes_per_pixel);
    // The images keep their step in 32 bits, so a longer row is refused rather than cut short.
    if (step > std::size_t(std::numeric_limits<std::int32_t>::max()))
        return {0, nullptr};
    return {std::int32_t(step), internal::aligned_allocate(step * std::size_t(height))};
}

}  // namespace

namespace internal {

template <typename T>
image_base<T>::image_base(int width, int height) : width(width), height(height)
{
    // width and height in this body are the parameters, which hide the members of the same name.
    // The samples are left uninitialised.
    const allocation block = allocate_rows(width, height, 3 * sizeof(T));
    if (block.data == nullptr)
        throw std::runtime_error(fmt::format(fmt::runtime(COLOUR_ALLOCATION_ERROR<T>), width, height));
    step = block.step;
    data = static_cast<T*>(block.data);
}

// Delegating makes the allocation first, so an empty source throws here as any other size below 1
// does.
template <typename T>
image_base<T>::image_base(const image_base<float>& source)
    requires std::is_same_v<T, unsigned short>
    : image_base(source.width, source.height)
{
    // Only the samples are converted. The padding after them is skipped, and the two images differ
    // in step because their samples differ in size.
    const int samples = 3 * width;
    for (int y = 0; y < height; ++y) {
        const float* in = source.row(y);
        unsigned short* out = row(y);
        for (int i = 0; i < samples; ++i)
            out[i] = static_cast<unsigned short>(round_saturate(in[i], 65535.0f));
    }
}

// Clearing the source's pointer leaves a single owner; otherwise both destructors would free the
// same block.
template <typename T>
image_base<T>::image_base(image_base&& other) noexcept
    : width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)),
      step(std::exchange(other.step, 0)),
      data(std::exchange(other.data, nullptr))
{
}

template <typename T>
image_base<T>& image_base<T>::operator=(image_base&& other) noexcept
{
    // Moving an image onto itself would otherwise free the block and then keep the pointer to it.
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
image_base<T>::~image_base()
{
    if (data != nullptr)
        aligned_free(data);
}

// The member definitions are visible only in this source file, so a new pixel type needs a line
// here as well as an error text above.
template class image_base<unsigned char>;
template class image_base<unsigned short>;
template class image_base<float>;

}  // namespace internal

namespace mono {

// One sample per pixel: 100 grey bytes fill a row of 128. On failure nothing has been allocated
// yet, so the exception leaves nothing to free.
template <typename T>
monochrome_base<T>::monochrome_base(int width, int height) : width(width), height(height)
{
    const allocation block = allocate_rows(width, height, sizeof(T));
    if (block.data == nullptr)
        throw std::runtime_error(fmt::format(fmt::runtime(GREY_ALLOCATION_ERROR<T>), width, height));
    step = block.step;
    data = static_cast<T*>(block.data);
}

// Copying an empty image gives an empty image, where the sized constructor would throw. Otherwise
// the rows go into a temporary that is then moved in; its step is computed afresh, and padding
// bytes are not copied.
template <typename T>
monochrome_base<T>::monochrome_base(const monochrome_base& other)
    requires std::is_same_v<T, unsigned char>
{
    if (other.data == nullptr)
        return;
    monochrome_base copy(other.width, other.height);
    for (int y = 0; y < other.height; ++y)
        std::memcpy(copy.row(y), other.row(y), std::size_t(other.width) * sizeof(T));
    *this = std::move(copy);
}

template <typename T>
monochrome_base<T>::monochrome_base(monochrome_base&& other) noexcept
    : width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)),
      step(std::exchange(other.step, 0)),
      data(std::exchange(other.data, nullptr))
{
}

template <typename T>
monochrome_base<T>& monochrome_base<T>::operator=(monochrome_base&& other) noexcept
{
    // Same guard as in image_base: self-assignment must not free the block it keeps.
    if (this != &other) {
        internal::aligned_free(data);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        step = std::exchange(other.step, 0);
        data = std::exchange(other.data, nullptr);
    }
    return *this;
}

template <typename T>
monochrome_base<T>::~monochrome_base()
{
    if (data != nullptr)
        internal::aligned_free(data);
}

// No 16-bit variant exists here, in keeping with the error texts for grey images.
template class monochrome_base<unsigned char>;
template class monochrome_base<float>;

}  // namespace mono

}  // namespace lumaret
