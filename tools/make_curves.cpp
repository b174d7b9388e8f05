// Builds the shipped film-curve files from the digitised characteristic curves, and
// the black-and-white ones from the shapes that describe them.
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "tools/film_data/curves_file.hpp"
#include "tools/film_data/monochrome_films.hpp"
#include "tools/film_data/shipped_films.hpp"

// Exits with 0 on success, 1 if reading or writing fails, and 2 for a bad command line. Files
// written before a failure stay in the output folder.
int main(int argc, char** argv)
{
    using namespace lumaret::tools;
    std::filesystem::path film_data = LUMARET_FILM_DATA_PATH;
    std::filesystem::path output = ".";
    exposure_unit unit = exposure_unit::LOG10;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // The bounds test makes an option given last without its value fall through to the usage
        // text, instead of reading past the arguments.
        if (option == "--film-data" && i + 1 < argc)
            film_data = argv[++i];
        else if (option == "--output" && i + 1 < argc)
            output = argv[++i];
        else if (option == "--linear")
            unit = exposure_unit::RELATIVE_LINEAR;
        else {
            fmt::print(stderr,
                       "usage: lumaret-make-curves [--film-data DIR] [--output DIR] [--linear]\n"
                       "Writes one curves file per shipped film stock (log10 exposure unless --linear), with\n"
                       "its spectral default colour matrix, and one per black-and-white film kind.\n");
            return option == "--help" ? 0 : 2;
        }
    }
    try {
        std::filesystem::create_directories(output);
        for (const shipped_film& film : SHIPPED_FILMS) {
            curves_table table = shipped_curves_table(film_data, film.folder);
            // The table first made is used as it stands for log10. For linear exposure the curves
            // are inverted again from the source data, which replaces the whole table, so the
            // colour matrix is saved first and put back after.
            if (unit != exposure_unit::LOG10) {
                const std::vector<float> matrix = table.spectral_default;
                table = invert_curves(read_film_data(film_data, film.folder, SHIPPED_SOURCE), unit);
                table.spectral_default = matrix;
            }
            write_curves_file(output / film.file_name, table);
            // Standard output gets one name = file line per film, which can be collected as an
            // index of the files.
            fmt::print("\"{}\" = \"{}\"\n", film.name, film.file_name);
        }
        for (const monochrome_film& film : MONOCHROME_FILMS) {
            curves_table table = invert_curves(monochrome_characteristics(film), unit);
            // Set by hand because the table comes straight from invert_curves, and it must be in
            // place before the file is written.
            table.monochrome = true;
            write_curves_file(output / film.file_name, table);
            fmt::print("\"{}\" = \"{}\"\n", film.name, film.file_name);
        }
    } catch (const std::exception& error) {
        fmt::print(stderr, "{}\n", error.what());
        return 1;
    }
    return 0;
}
