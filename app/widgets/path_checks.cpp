/*
 * Decides whether the chosen input and output paths can be used for a conversion, and words the
 * reason when the output cannot. The checks rest on one file-type query that does not throw, so a
 * missing or unreadable path simply counts as unusable. input_verified joins them under the
 * state's lock; the other functions take no lock of their own.
 */
#include "app/widgets/path_checks.hpp"

#include <filesystem>

#include "app/roll/roll_plan.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

fs::file_type kind_of(const fs::path& path)
{
    // With an error_code, status reports a failure through its result instead of throwing; that
    // result is neither a directory nor a regular file.
    std::error_code error;
    return fs::status(path, error).type();
}

bool is_existing_directory(const fs::path& path)
{
    return kind_of(path) == fs::file_type::directory;
}

bool is_usable_output_file(const fs::path& path)
{
    // The file itself need not exist, but its directory must. A bare name such as out.tiff has an
    // empty parent path and is refused.
    return !is_existing_directory(path) && is_existing_directory(path.parent_path());
}

}  // namespace

bool file_exists(std::string path)
{
    return kind_of(path) == fs::file_type::regular;
}

bool input_valid(const conversion_state& conversion)
{
    return conversion.source == input_source::DIRECTORY ? is_existing_directory(conversion.input_path)
                                                         : file_exists(conversion.input_path);
}

std::string output_problem(const conversion_state& conversion)
{
    const fs::path output = conversion.output_path;
    if (conversion.source == input_source::DIRECTORY)
        return is_existing_directory(output) ? ""
                                             : "Wrong path. Please use Select to specify existing output directory, "
                                               "type or paste a valid path to the output directory.";
    if (!is_existing_directory(output) && !is_usable_output_file(output))
        return "Wrong path. Please use Select to specify existing output directory, type or paste a valid path to the "
               "output TIFF file or to a folder for it.";
    // Without an input file there is nothing to plan; input_valid is what reports that case.
    if (!file_exists(conversion.input_path))
        return {};
    // The command line's own check: a positive never replaces its negative.
    try {
        // Called only for the exception it throws on a refused plan; the plan itself is dropped.
        plan_roll({conversion.input_path}, output);
    } catch (const roll_plan_error& refused) {
        return std::string(refused.what()) + ". Choose another output file or folder.";
    }
    return {};
}

bool output_valid(const conversion_state& conversion)
{
    return output_problem(conversion).empty();
}

std::string single_output_file(const conversion_state& conversion)
{
    if (!is_existing_directory(conversion.output_path))
        return conversion.output_path;
    // For input /in/a.raw and output directory /out this gives /out/a.tiff.
    fs::path name = fs::path(conversion.input_path).filename();
    name.replace_extension(".tiff");
    return (fs::path(conversion.output_path) / name).string();
}

bool input_verified(application_state& state)
{
    const std::lock_guard lock(state.state_mutex);
    const conversion_state& conversion = state.conversion;
    // An index of -1, or one past the end of the list, means no film.
    const bool film_chosen = state.film >= 0 && state.film < int(state.films.size());
    if (!film_chosen || conversion.input_path.empty() || conversion.output_path.empty())
        return false;
    return input_valid(conversion) && output_valid(conversion);
}

}  // namespace app
