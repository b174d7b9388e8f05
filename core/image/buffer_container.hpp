#pragma once

#include <cstdint>
#include <type_traits>

namespace lumaret::internal {

// An owning, 64-byte-aligned, move-only array.
template <typename T>
class buffer_container {
public:
    std::int32_t length = 0;
    T* data = nullptr;

    buffer_container() = default;
    // Uninitialised elements; a length <= 0 gives an empty buffer.
    explicit buffer_container(int length);
    buffer_container(const T* source, int length);
    // start, start + step, ... below end: floor((end - start) / step) elements.
    buffer_container(T start, T end, T step)
        requires std::is_floating_point_v<T>;

    buffer_container(buffer_container&& other) noexcept;
    buffer_container& operator=(buffer_container&& other) noexcept;
    buffer_container(const buffer_container&) = delete;
    buffer_container& operator=(const buffer_container&) = delete;
    ~buffer_container();

    T& operator[](int index) { return data[index]; }
    const T& operator[](int index) const { return data[index]; }
};

extern template class buffer_container<unsigned char>;
extern template class buffer_container<unsigned int>;
extern template class buffer_container<float>;
extern template class buffer_container<double>;

}  // namespace lumaret::internal
