/*
 * Fills the encoder's lookup table with the sRGB curve, already multiplied by scale.
 */
#include "core/image/srgb.hpp"

namespace lumaret {

srgb_encoder::srgb_encoder(float scale) : table(STEPS + 2)
{
    for (int i = 0; i <= STEPS; ++i)
        table[std::size_t(i)] = float(srgb_encode(double(i) / STEPS) * scale);
    // An input of exactly 1 gives index STEPS, and the interpolation also reads the entry after
    // it.
    table[STEPS + 1] = table[STEPS];
}

}  // namespace lumaret
