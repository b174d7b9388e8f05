#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace lumaret::internal {

// Owning, move-only storage of padded rows: each row starts on a 64-byte boundary
// and row y begins `step` bytes after row y - 1.
template <typename T>
class row_storage {
public:
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t step = 0;
    T* data = nullptr;

    row_storage(row_storage&& other) noexcept;
    row_storage& operator=(row_storage&& other) noexcept;
    row_storage(const row_storage&) = delete;
    row_storage& operator=(const row_storage&) = delete;
    ~row_storage();

    T* row(int y) { return reinterpret_cast<T*>(reinterpret_cast<std::byte*>(data) + std::ptrdiff_t(y) * step); }
    const T* row(int y) const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const std::byte*>(data) + std::ptrdiff_t(y) * step);
    }

protected:
    row_storage() = default;
    // Throws std::runtime_error with `failure` (formatted with width and height)
    // when the size is not positive or the memory cannot be had.
    row_storage(int width, int height, int samples_per_pixel, const char* failure);
};

// An RGB image with interleaved samples (R, G, B, R, G, B, ... along a row).
template <typename T>
class image_base : public row_storage<T> {
public:
    image_base() = default;
    image_base(int width, int height);
    image_base(image_base&&) noexcept = default;
    image_base& operator=(image_base&&) noexcept = default;
    // Rounds to nearest (halves away from zero) and saturates to 0..65535.
    explicit image_base(const image_base<float>& source)
        requires std::is_same_v<T, unsigned short>;
};

extern template class row_storage<unsigned char>;
extern template class row_storage<unsigned short>;
extern template class row_storage<float>;
extern template class image_base<unsigned char>;
extern template class image_base<unsigned short>;
extern template class image_base<float>;

}  // namespace lumaret::internal

namespace lumaret::mono {

// A single-channel image with the same row rules.
template <typename T>
class monochrome_base : public internal::row_storage<T> {
public:
    monochrome_base() = default;
    monochrome_base(int width, int height);
    monochrome_base(monochrome_base&&) noexcept = default;
    monochrome_base& operator=(monochrome_base&&) noexcept = default;
    monochrome_base(const monochrome_base& other)
        requires std::is_same_v<T, unsigned char>;
};

extern template class monochrome_base<unsigned char>;
extern template class monochrome_base<float>;

}  // namespace lumaret::mono
