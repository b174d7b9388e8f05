#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tools/film_data/shipped_films.hpp"

namespace bench {

// Every shipped stock, or the one whose folder the command line names, for a quick look.
inline std::vector<lumaret::tools::shipped_film> stocks_asked(int argc, char** argv)
{
    std::vector<lumaret::tools::shipped_film> films(lumaret::tools::SHIPPED_FILMS.begin(),
                                                    lumaret::tools::SHIPPED_FILMS.end());
    if (argc > 1)
        films.erase(std::remove_if(films.begin(), films.end(),
                                   [&](const auto& film) { return film.folder != std::string(argv[1]); }),
                    films.end());
    return films;
}

}  // namespace bench
