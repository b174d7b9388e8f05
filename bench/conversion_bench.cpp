// Throughput of the pixel conversion on a 3000 x 2000 decoded frame (the half-size
// decode of a 24-megapixel negative), using every core.
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "core/conversion/conversion.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

struct decoded_frame {
    std::unique_ptr<lumaret::processor> raw;
    lumaret::film_curve curve;
    lumaret::tone_lut lut;
};

decoded_frame& frame()
{
    static decoded_frame decoded = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "lumaret-bench-conversion.dng";
        lumaret::fixtures::negative_parameters parameters;
        parameters.film_data = LUMARET_FILM_DATA_PATH;
        parameters.width = 6000;
        parameters.height = 4000;
        parameters.noise = 1.0;
        parameters.preview = lumaret::fixtures::preview_kind::NONE;
        lumaret::fixtures::make_negative(lumaret::fixtures::scene_kind::PICTURE, parameters, file);

        decoded_frame result;
        result.raw = std::make_unique<lumaret::processor>();
        result.raw->open(file.string());
        lumaret::internal::unpack_for_conversion(*result.raw, file.string());
        lumaret::internal::develop_for_conversion(*result.raw, file.string());
        std::filesystem::remove(file);
        lumaret::load_curves(LUMARET_RESOURCES_PATH "/curves/kodak_portra_400.curves", result.curve);
        const float base[3] = {0.03f, 0.65f, 0.77f};
        result.lut = lumaret::generate_lut(base, 16);
        return result;
    }();
    return decoded;
}

const float LINEAR[9] = {1.02f, -0.05f, 0.01f, -0.08f, 1.03f, -0.1f, 0.01f, -0.12f, 1.05f};
const float ROOT[18] = {1.0f, -0.05f, 0.01f, 0.02f, -0.01f, 0.03f, -0.08f, 1.0f, -0.1f,
                        0.01f, 0.02f, -0.02f, 0.01f, -0.12f, 1.0f, 0.0f, 0.03f, 0.01f};

void pixel_conversion(benchmark::State& state, bool root, bool colour_correction,
                      lumaret::color_model model = lumaret::color_model::density)
{
    decoded_frame& decoded = frame();
    const float* matrix = root ? ROOT : LINEAR;
    for (auto _ : state) {
        auto image = decoded.raw->process(decoded.lut, matrix, colour_correction ? matrix : nullptr, root,
                                          decoded.curve, 0.0f, 4.8164735f, {}, nullptr, nullptr, 0,
                                          {model, {1.0f, 1.0f, 1.0f}});
        benchmark::DoNotOptimize(image.data);
    }
    const double pixels = double(decoded.raw->imgdata.sizes.width) * decoded.raw->imgdata.sizes.height;
    state.counters["Mpixel/s"] = benchmark::Counter(pixels * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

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
