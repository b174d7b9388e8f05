// Film-base and colour-target measurement on 24-megapixel generated negatives
// (decoding included, as the calibration worker runs them).
#include <filesystem>

#include <benchmark/benchmark.h>

#include "core/calibration/color_target.hpp"
#include "core/calibration/film_base.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;

// Each benchmark writes its negative once, through full_size into the temporary directory, and
// then hands the measurement nothing but the file's path. Reading and decoding therefore fall
// inside the timed loop, while generating the 6000 x 4000 frame stays outside it.
std::string full_size(lumaret::fixtures::scene_kind scene, const char* name)
{
    const fs::path file = fs::temp_directory_path() / name;
    lumaret::fixtures::negative_parameters parameters;
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    parameters.width = 6000;
    parameters.height = 4000;
    parameters.noise = 1.0;
    lumaret::fixtures::make_negative(scene, parameters, file);
    return file.string();
}

void film_base(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles on an
    // iteration count; the negative is generated on the first call and reused.
    static const std::string path = full_size(lumaret::fixtures::scene_kind::CLEAR_FRAME, "lumaret-bench-clear.dng");
    for (auto _ : state) {
        std::vector<double> values;
        lumaret::selection region;
        lumaret::measure_film_base(path, values, region, lumaret::patch_detection_parameters{});
        benchmark::DoNotOptimize(values.data());
    }
}

void colour_target(benchmark::State& state)
{
    static const std::string path = full_size(lumaret::fixtures::scene_kind::COLOR_TARGET, "lumaret-bench-target.dng");
    for (auto _ : state) {
        std::vector<double> values;
        std::vector<lumaret::selection> cells;
        int rows = 0, columns = 0;
        lumaret::measure_patches(path, values, cells, rows, columns, lumaret::patch_detection_parameters{});
        // The product accepts 4 x 6 and 6 x 4 alike. Both counts start at 0, so a call that leaves
        // them untouched is also reported.
        if (rows * columns != 24)
            state.SkipWithError("the target was not found");
    }
}

BENCHMARK(film_base)->Unit(benchmark::kMillisecond);
BENCHMARK(colour_target)->Unit(benchmark::kMillisecond);

}  // namespace
