#pragma once

namespace lumaret {

// The ranges of the processing parameters that the user may choose.
inline constexpr float DMIN_LOWEST = -0.2f;
inline constexpr float DMIN_HIGHEST = 0.5f;
inline constexpr float DMAX_LOWEST = 1.0f;
inline constexpr float DMAX_HIGHEST = 4.81648f;  // log10(65536), the densest a 16-bit value can mean
inline constexpr float GAMMA_LOWEST = 0.5f;
inline constexpr float GAMMA_HIGHEST = 2.0f;
inline constexpr float SATURATION_LOWEST = 0.0f;
inline constexpr float SATURATION_HIGHEST = 2.0f;
inline constexpr float BASE_DENSITY_LOWEST = 0.0f;
inline constexpr float BASE_DENSITY_HIGHEST = 4.81648f;
inline constexpr float EXPOSURE_LOWEST = -8.0f;  // EV
inline constexpr float EXPOSURE_HIGHEST = 8.0f;
inline constexpr int PREVIEW_HEIGHT_LOWEST = 64;
inline constexpr int PREVIEW_HEIGHT_HIGHEST = 4096;

}  // namespace lumaret
