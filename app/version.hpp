/*
 * Holds the program's version as text, major and minor apart.
 */
#pragma once

namespace app {

inline constexpr const char* VERSION_MAJOR = "0";
inline constexpr const char* VERSION_MINOR = "2";

}  // namespace app
