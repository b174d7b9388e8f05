/*
 * Turns bad command-line input into usage_error, whose text tells what was wrong, by wrapping
 * CLI11's parser and by checking the lengths of a path and its parts before the path is used.
 */
#include "app/cli/usage_error.hpp"

#include <climits>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

namespace app::cli {

void parse(CLI::App& parser, const std::vector<std::string>& arguments)
{
    // Extras are let through so that the check below can name the first one itself.
    parser.allow_extras();
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        parser.parse(reversed);
    } catch (const CLI::ParseError& error) {
        throw usage_error(error.what());
    }
    // With extras allowed, CLI11 passes the "--" that ends the options on as one.
    std::vector<std::string> extra = parser.remaining();
    std::erase(extra, "--");
    if (!extra.empty())
        throw usage_error((extra[0].starts_with("-") ? "unknown option " : "unknown argument ") + extra[0]);
}

std::filesystem::path checked_path(const std::string& option, const std::string& text)
{
    if (text.empty())
        throw usage_error(option + " needs a path, not an empty text");
    // PATH_MAX counts the closing null: where it is 4096, 4095 characters pass and 4096 are
    // refused.
    if (text.size() >= PATH_MAX)
        throw usage_error(fmt::format("{}: the path is {} characters long, more than a path can be ({})", option,
                                      text.size(), PATH_MAX - 1));
    // NAME_MAX leaves the null out, hence > here; the message shows only the first 40 bytes of the
    // part.
    for (const std::filesystem::path& part : std::filesystem::path(text))
        if (part.native().size() > NAME_MAX)
            throw usage_error(fmt::format("{}: \"{}...\" is longer than a file name can be ({} characters)", option,
                                          part.native().substr(0, 40), NAME_MAX));
    return text;
}

}  // namespace app::cli
