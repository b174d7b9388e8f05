#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace lumaret::internal {

// An owning, move-only RGB image with interleaved samples. Rows start on 64-byte
// boundaries; row y begins `step` bytes after row y - 1.
template <typename T>
class image_base {
public:
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t step = 0;
    T* data = nullptr;

    image_base() = default;
    image_base(int width, int height);
    // Rounds to nearest (halves away from zero) and saturates to 0..65535.
    explicit image_base(const image_base<float>& source)
        requires std::is_same_v<T, unsigned short>;

    image_base(image_base&& other) noexcept;
    image_base& operator=(image_base&& other) noexcept;
    image_base(const image_base&) = delete;
    image_base& operator=(const image_base&) = delete;
    ~image_base();

    T* row(int y) { return reinterpret_cast<T*>(reinterpret_cast<std::byte*>(data) + std::ptrdiff_t(y) * step); }
    const T* row(int y) const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const std::byte*>(data) + std::ptrdiff_t(y) * step);
    }
};

extern template class image_base<unsigned char>;
extern template class image_base<unsigned short>;
extern template class image_base<float>;

}  // namespace lumaret::internal

namespace lumaret::mono {

// The single-channel counterpart of image_base, with the same row rules.
template <typename T>
class monochrome_base {
public:
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t step = 0;
    T* data = nullptr;

    monochrome_base() = default;
    monochrome_base(int width, int height);
    monochrome_base(const monochrome_base& other)
        requires std::is_same_v<T, unsigned char>;

    monochrome_base(monochrome_base&& other) noexcept;
    monochrome_base& operator=(monochrome_base&& other) noexcept;
    monochrome_base& operator=(const monochrome_base&) = delete;
    ~monochrome_base();

    T* row(int y) { return reinterpret_cast<T*>(reinterpret_cast<std::byte*>(data) + std::ptrdiff_t(y) * step); }
    const T* row(int y) const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const std::byte*>(data) + std::ptrdiff_t(y) * step);
    }
};

extern template class monochrome_base<unsigned char>;
extern template class monochrome_base<float>;

}  // namespace lumaret::mono
