#pragma once

#include <cmath>
#include <vector>

namespace lumaret {

// The sRGB transfer curve (IEC 61966-2-1), on values 0..1.
inline double srgb_encode(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

inline double srgb_decode(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// The same curve as Little CMS's parametric curve of type 4, decoding.
inline constexpr double SRGB_PARAMETERS[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};

// The encoding of linear values 0..1 to 0..scale, by linear interpolation in a table
// fine enough that it differs from the formula by far less than one 16-bit step.
class srgb_encoder {
public:
    explicit srgb_encoder(float scale);

    // `linear` must lie in 0..1.
    float operator()(float linear) const
    {
        const float position = linear * float(STEPS);
        const int index = static_cast<int>(position);
        return table[index] + (table[index + 1] - table[index]) * (position - float(index));
    }

private:
    static constexpr int STEPS = 65536;
    std::vector<float> table;  // STEPS + 2 entries, the last repeated
};

}  // namespace lumaret
