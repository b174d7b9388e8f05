#pragma once

#include <string>

namespace lumaret {

// A TOML basic string: quoted, with quotes, backslashes and control characters escaped.
std::string toml_quoted(const std::string& text);

// The configuration's text with one entry `key = "value"` added to its [table] (a
// table appended when the text has none), every other byte as it was: the user's
// comments, order, spelling of paths and tables the program does not know stay.
// Throws std::runtime_error naming `file` when the entry cannot be added so that the
// text reads back as before plus that entry (the table written inline, say).
std::string with_added_entry(const std::string& text, const std::string& table, const std::string& key,
                             const std::string& value, const std::string& file);

}  // namespace lumaret
