#pragma once

#include <string>

namespace lumaret {

// ICC profiles of the encodings a positive is written in, made by Little CMS, as
// the bytes a file embeds: sRGB, and linear sRGB (sRGB primaries, D65, gamma 1);
// for a grey positive, grey with sRGB's tone curve or a linear one, white D65.
const std::string& srgb_profile();
const std::string& linear_srgb_profile();
const std::string& srgb_grey_profile();
const std::string& linear_grey_profile();

}  // namespace lumaret
