#pragma once

namespace lumaret::internal {

// Nearest integer with halves away from zero, saturated to 0..maximum; NaN gives 0.
// Written without a library call so that conversion loops vectorise.
inline int round_saturate(float value, float maximum) noexcept
{
    const float clamped_low = value > 0.0f ? value : 0.0f;
    const float clamped = clamped_low < maximum ? clamped_low : maximum;
    const int whole = static_cast<int>(clamped);
    return whole + (clamped - static_cast<float>(whole) >= 0.5f ? 1 : 0);
}

}  // namespace lumaret::internal
