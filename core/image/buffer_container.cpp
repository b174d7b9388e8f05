/*
 * Holds a plain array in one aligned block and manages its lifetime. The constructors obtain the
 * block from allocate, which separates an empty request (null, no error) from a failed one
 * (exception); they then leave it uninitialised, copy into it or fill it with a range. Moving
 * passes the block on and leaves the source with length 0 and null data, so one container at a
 * time frees it.
 */
#include "core/image/buffer_container.hpp"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/image/aligned_memory.hpp"

namespace lumaret::internal {

namespace {

// Chosen by element type at compile time; a type added to the instantiations at the end needs a
// text here and in COPY_ERROR.
template <typename T> constexpr const char* ALLOCATION_ERROR = "";
template <> constexpr const char* ALLOCATION_ERROR<unsigned char> = "Unable to allocate memory for uint8 buffer";
template <> constexpr const char* ALLOCATION_ERROR<unsigned int> = "Unable to allocate memory for Ipp32u buffer";
template <> constexpr const char* ALLOCATION_ERROR<float> = "Unable to allocate memory for float32 buffer";
template <> constexpr const char* ALLOCATION_ERROR<double> = "Unable to allocate memory for float64 buffer";

template <typename T> constexpr const char* COPY_ERROR = "";
template <> constexpr const char* COPY_ERROR<unsigned char> = "Unable to copy uint8 buffer";
template <> constexpr const char* COPY_ERROR<unsigned int> = "Unable to copy Ipp32u buffer";
template <> constexpr const char* COPY_ERROR<float> = "Unable to copy float32 buffer";
template <> constexpr const char* COPY_ERROR<double> = "Unable to copy float64 buffer";

template <typename T>
T* allocate(int length)
{
    if (length <= 0)
        return nullptr;
    // Widened before multiplying: 300 million doubles are 2.4 billion bytes, more than a 32-bit
    // int holds.
    auto* data = static_cast<T*>(aligned_allocate(static_cast<std::size_t>(length) * sizeof(T)));
    if (data == nullptr)
        throw std::runtime_error(ALLOCATION_ERROR<T>);
    return data;
}

}  // namespace

template <typename T>
buffer_container<T>::buffer_container(int length) : length(length), data(allocate<T>(length))
{
}

template <typename T>
buffer_container<T>::buffer_container(const T* source, int length) : length(length), data(allocate<T>(length))
{
    // The block already exists at this point, and a constructor that throws gets no destructor
    // call, so it has to be freed by hand. A null source is accepted when there is nothing to
    // copy.
    if (length > 0 && source == nullptr) {
        aligned_free(data);
        throw std::runtime_error(COPY_ERROR<T>);
    }
    if (length > 0)
        std::memcpy(data, source, static_cast<std::size_t>(length) * sizeof(T));
}

// Elements are computed from their index rather than by repeated addition, so rounding errors do
// not build up along the range. A negative step counts down: 3, 0, -1 gives 3, 2, 1. A step of 0
// makes the count infinite or NaN and throws.
template <typename T>
buffer_container<T>::buffer_container(T start, T end, T step)
    requires std::is_floating_point_v<T>
{
    const T count = (end - start) / step;
    // The comparison also refuses NaN and counts beyond the 32-bit length.
    if (!(count >= T(1) && count < T(2147483647)))
        throw std::runtime_error("Unable to initialise vector from a range of values");
    length = static_cast<std::int32_t>(count);
    data = allocate<T>(length);
    for (std::int32_t i = 0; i < length; ++i)
        data[i] = start + static_cast<T>(i) * step;
}

template <typename T>
buffer_container<T>::buffer_container(buffer_container&& other) noexcept
    : length(std::exchange(other.length, 0)), data(std::exchange(other.data, nullptr))
{
}

template <typename T>
buffer_container<T>& buffer_container<T>::operator=(buffer_container&& other) noexcept
{
    // Without this test a self-move would free the block and keep the dangling pointer.
    if (this != &other) {
        aligned_free(data);
        length = std::exchange(other.length, 0);
        data = std::exchange(other.data, nullptr);
    }
    return *this;
}

template <typename T>
buffer_container<T>::~buffer_container()
{
    if (data != nullptr)
        aligned_free(data);
}

template class buffer_container<unsigned char>;
template class buffer_container<unsigned int>;
template class buffer_container<float>;
template class buffer_container<double>;

}  // namespace lumaret::internal
