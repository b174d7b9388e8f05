/*
 * Gives tests a directory of their own and whole-file reading and writing. The constructor has the
 * system create a uniquely named directory, and the destructor deletes the tree, so the object
 * must outlive whatever still uses files in it.
 */
#include "tests/support/temporary_directory.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

temporary_directory::temporary_directory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lumaret-test-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // and holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    root = pattern;
}

temporary_directory::~temporary_directory()
{
    // The overload taking an error code reports a failed removal there instead of throwing out of
    // a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << contents;
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string, not an exception, so a caller may poll
    // for a file that does not exist yet.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

}  // namespace testing_support
