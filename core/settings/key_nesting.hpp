#pragma once

#include <string>

namespace lumaret {

// The most levels a key of a configuration may nest (a.b.c is three).
inline constexpr int DEEPEST_KEY = 100;

// Throws std::runtime_error naming the file and line when a line nests keys deeper
// than DEEPEST_KEY: the TOML parser follows dotted keys by recursion without a limit
// of its own, and a few hundred kilobytes of them overflow the stack.
void check_key_nesting(const std::string& text, const std::string& file);

}  // namespace lumaret
