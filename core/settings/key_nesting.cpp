/*
 * Walks the text once as a small state machine that knows only strings and comments, and counts
 * the dots outside them. This needs no recursion, so it can run ahead of the TOML parser on text
 * of any size. It bounds depth rather than parsing keys: the dots of separate keys and numbers on
 * one line add up. The first dot past the limit throws.
 */
#include "core/settings/key_nesting.hpp"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace lumaret {

void check_key_nesting(const std::string& text, const std::string& file)
{
    // Dots outside strings and comments, line by line; a multi-line string may span
    // lines. Numbers hold at most one dot each, so a line of sane values stays far
    // below the limit.
    enum class inside { nothing, basic, literal, multi_basic, multi_literal, comment };
    inside state = inside::nothing;
    int dots = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Near the end of the text compare sees fewer than three characters, which never equal
        // three.
        const bool triple = text.compare(i, 3, std::string(3, c)) == 0;
        switch (state) {
        case inside::nothing:
            if (c == '.' && ++dots > DEEPEST_KEY)
                throw std::runtime_error(fmt::format(
                    "Configuration file \"{}\", line {}: keys nest more than {} levels deep there", file,
                    1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(i), '\n'), DEEPEST_KEY));
            // An opening triple also skips its other two quotes, lest they be taken for part of
            // the end. In an empty "" the first quote opens the string and the second closes it.
            if (c == '#')
                state = inside::comment;
            else if (c == '"')
                state = triple ? (i += 2, inside::multi_basic) : inside::basic;
            else if (c == '\'')
                state = triple ? (i += 2, inside::multi_literal) : inside::literal;
            break;
        case inside::basic:
            // The escaped character is skipped, so \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"' || c == '\n')
                state = inside::nothing;
            break;
        case inside::literal:
            // Literal strings have no escapes: 'C:\' ends at its second quote. An unclosed one
            // ends with its line and so does not hide the dots of later lines.
            if (c == '\'' || c == '\n')
                state = inside::nothing;
            break;
        case inside::multi_basic:
            if (c == '\\')
                ++i;
            else if (c == '"' && triple)
                state = (i += 2, inside::nothing);
            break;
        case inside::multi_literal:
            if (c == '\'' && triple)
                state = (i += 2, inside::nothing);
            break;
        case inside::comment:
            if (c == '\n')
                state = inside::nothing;
            break;
        }
        if (c == '\n')
            dots = 0;
    }
}

}  // namespace lumaret
