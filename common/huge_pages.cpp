#include "common/huge_pages.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace common {

void restart_with_allocator_tunables(char** argv, const char* tunables)
{
    const char* current = std::getenv("GLIBC_TUNABLES");
    const std::string given = current ? current : "";
    if (given.find("glibc.malloc.hugetlb") != std::string::npos)
        return;  // already set, by us or by the user
    const std::string wanted = given.empty() ? tunables : given + ":" + tunables;
    if (setenv("GLIBC_TUNABLES", wanted.c_str(), 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Not restarted: carry on as we are, with the environment as it was.
    if (current)
        setenv("GLIBC_TUNABLES", current, 1);
    else
        unsetenv("GLIBC_TUNABLES");
}

}  // namespace common
