/*
 * Adds one string entry to TOML text by inserting a line, not by printing a parsed document, so
 * comments and layout survive. with_added_entry places the line just under the table's header, or
 * appends a new table, then parses the result and compares it with the original. A difference
 * other than the new entry throws. No file is touched: `file` serves the messages.
 */
#include "core/settings/configuration_edit.hpp"

#include <regex>
#include <stdexcept>

#include <fmt/format.h>
#include <toml++/toml.h>

namespace lumaret {

namespace {

// The offset just past the line of the text's [table] header, or npos.
std::size_t after_header(const std::string& text, const std::string& table)
{
    // Accepts the name bare or in either kind of quotes, with a trailing comment and a carriage
    // return. `table` enters the pattern unescaped, so it must hold no regex characters. Headers
    // such as [films.old] or [[films]] do not match "films".
    const std::regex header("^[ \\t]*\\[[ \\t]*(" + table + "|\"" + table + "\"|'" + table +
                            "')[ \\t]*\\][ \\t]*(#.*)?\\r?$");
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        // For "[films]\na = 1" the result is 8, the start of the second line. A header that ends
        // the text without a newline gives the text's size, and the caller adds the line end.
        if (std::regex_match(text.begin() + std::ptrdiff_t(start), text.begin() + std::ptrdiff_t(end), header))
            return last ? end : end + 1;
        start = end + 1;
    }
    return std::string::npos;
}

}  // namespace

std::string toml_quoted(const std::string& text)
{
    std::string result = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            result += {'\\', c};
        else if (c == '\t')
            result += "\\t";
        else if (c == '\n')
            result += "\\n";
        else if (c == '\r')
            result += "\\r";
        else if (byte < 0x20 || byte == 0x7f)
            result += fmt::format("\\u{:04X}", byte);
        else
            result += c;
    }
    return result + '"';
}

std::string with_added_entry(const std::string& text, const std::string& table, const std::string& key,
                             const std::string& value, const std::string& file)
{
    // Throws on each call, so nothing after a refusal runs.
    const auto refuse = [&](const std::string& why) {
        throw std::runtime_error(
            fmt::format("Unable to add {} = {} to the [{}] table of \"{}\": {}", toml_quoted(key),
                        toml_quoted(value), table, file, why));
    };
    toml::table before;
    try {
        before = toml::parse(text, file);
    } catch (const toml::parse_error& error) {
        refuse(fmt::format("the file is not valid TOML ({})", error.description()));
    }
    // One CRLF anywhere makes the new lines end in CRLF.
    const bool crlf = text.find("\r\n") != std::string::npos;
    const std::string line_end = crlf ? "\r\n" : "\n";
    const std::string entry = toml_quoted(key) + " = " + toml_quoted(value) + line_end;

    std::string edited;
    const std::size_t at = after_header(text, table);
    if (at != std::string::npos) {
        const bool ends_line = at > 0 && text[at - 1] == '\n';
        edited = text.substr(0, at) + (ends_line ? "" : line_end) + entry + text.substr(at);
    } else if (before.contains(table)) {
        // The table exists but has no header line, as with `films = {}` or only [films.old].
        refuse(fmt::format("[{}] is not written as a table of its own; write it so and save again", table));
    } else {
        const bool ends_line = text.empty() || text.back() == '\n';
        // A blank line sets the new table apart, unless the text was empty.
        edited = text + (ends_line ? "" : line_end) + (text.empty() ? "" : line_end) + "[" + table + "]" + line_end +
                 entry;
    }

    // What the edit reads back as: the old document and the one entry, nothing else.
    toml::table after;
    // A key the table already holds is refused here, as TOML forbids duplicates.
    try {
        after = toml::parse(edited, file);
    } catch (const toml::parse_error& error) {
        refuse(fmt::format("the entry would not read back ({})", error.description()));
    }
    toml::table* edited_table = after[table].as_table();
    const toml::value<std::string>* added = edited_table ? edited_table->get_as<std::string>(key) : nullptr;
    if (added == nullptr || added->get() != value)
        refuse("the entry would not read back");
    // With the entry taken out again, and the table too if this edit created it, the document must
    // equal the one before.
    edited_table->erase(key);
    if (!before.contains(table) && edited_table->empty())
        after.erase(table);
    if (after != before)
        refuse("the rest of the file would not read back as it was");
    return edited;
}

}  // namespace lumaret
