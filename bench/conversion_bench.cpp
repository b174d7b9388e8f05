// Throughput of the pixel conversion on a 3000 x 2000 decoded frame (the half-size
// decode of a 24-megapixel negative), using every core.
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "core/conversion/conversion.hpp"
#include "core/raw/frame_decoder.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

// The cases below time convert_pixels on one shared frame, which is generated, decoded and kept in
// memory on first use, so neither file access nor decoding enters the figures. They differ in the
// matrix size, in whether a colour correction follows, and in the colour model. Each case builds
// its recipe before the timed loop starts.
lumaret::camera_frame& frame()
{
    static lumaret::camera_frame decoded = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "lumaret-bench-conversion.dng";
        lumaret::fixtures::negative_parameters parameters;
        parameters.film_data = LUMARET_FILM_DATA_PATH;
        parameters.width = 6000;
        parameters.height = 4000;
        parameters.noise = 1.0;
        parameters.preview = lumaret::fixtures::preview_kind::NONE;
        lumaret::fixtures::make_negative(lumaret::fixtures::scene_kind::PICTURE, parameters, file);

        lumaret::camera_frame result;
        std::string failure;
        lumaret::decode_frame(file.string(), false, result, failure);
        // The pixels are in memory by now, so the file is no longer needed.
        std::filesystem::remove(file);
        return result;
    }();
    return decoded;
}

const float LINEAR[9] = {1.02f, -0.05f, 0.01f, -0.08f, 1.03f, -0.1f, 0.01f, -0.12f, 1.05f};
// Three rows of six, against three rows of three in LINEAR. The length passed along with either
// array has to match its size.
const float ROOT[18] = {1.0f, -0.05f, 0.01f, 0.02f, -0.01f, 0.03f, -0.08f, 1.0f, -0.1f,
                        0.01f, 0.02f, -0.02f, 0.01f, -0.12f, 1.0f, 0.0f, 0.03f, 0.01f};

void pixel_conversion(benchmark::State& state, bool root, bool colour_correction,
                      lumaret::color_model model = lumaret::color_model::density)
{
    const lumaret::camera_frame& decoded = frame();
    // This choice goes together with use_root_polynomial and with the 18 or 9 values copied below;
    // changing one without the others would make the recipe disagree with its matrix.
    const float* matrix = root ? ROOT : LINEAR;
    lumaret::conversion_recipe recipe;
    recipe.settings.model = model;
    recipe.settings.use_root_polynomial = root;
    lumaret::load_curves(LUMARET_RESOURCES_PATH "/curves/kodak_portra_400.curves", recipe.curve);
    recipe.transform = lumaret::internal::buffer_container<float>(matrix, root ? 18 : 9);
    // The correction reuses the same numbers, since the time depends on the work per pixel and not
    // on the colours that result. Without the flag the recipe keeps its default correction.
    if (colour_correction)
        recipe.correction = lumaret::internal::buffer_container<float>(matrix, root ? 18 : 9);
    lumaret::set_film_base(recipe, {0.29f, 0.65f, 0.89f});
    for (auto _ : state) {
        auto image = lumaret::internal::convert_pixels(decoded.pixels, recipe, {1.0f, 1.0f, 1.0f}, {}, nullptr,
                                                       nullptr, 0);
        benchmark::DoNotOptimize(image.data);
    }
    const double pixels = double(decoded.pixels.width) * decoded.pixels.height;
    // The counter is divided by the elapsed time: 6 million pixels converted 100 times give 600,
    // and over 2 seconds that is reported as 300 Mpixel/s.
    state.counters["Mpixel/s"] = benchmark::Counter(pixels * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Wall-clock time is used because the conversion spreads over the cores; the CPU time of the
// calling thread would miss the work done by the others.
BENCHMARK_CAPTURE(pixel_conversion, linear, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(pixel_conversion, linear_colour_corrected, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(pixel_conversion, root_polynomial, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(pixel_conversion, root_polynomial_colour_corrected, true, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(pixel_conversion, scene_root_polynomial_colour_corrected, true, true, lumaret::color_model::scene)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
