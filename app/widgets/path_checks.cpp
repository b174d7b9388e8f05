#include "app/widgets/path_checks.hpp"

#include <filesystem>

namespace app {

namespace {

namespace fs = std::filesystem;

fs::file_type kind_of(const fs::path& path)
{
    std::error_code error;
    return fs::status(path, error).type();
}

bool is_existing_directory(const fs::path& path)
{
    return kind_of(path) == fs::file_type::directory;
}

bool is_usable_output_file(const fs::path& path)
{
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

bool output_valid(const conversion_state& conversion)
{
    return conversion.source == input_source::DIRECTORY ? is_existing_directory(conversion.output_path)
                                                         : is_usable_output_file(conversion.output_path);
}

bool input_verified(application_state& state)
{
    const std::lock_guard lock(state.state_mutex);
    const conversion_state& conversion = state.conversion;
    const bool film_chosen = state.film >= 0 && state.film < int(state.films.size());
    if (!film_chosen || conversion.input_path.empty() || conversion.output_path.empty())
        return false;
    return input_valid(conversion) && output_valid(conversion);
}

}  // namespace app
