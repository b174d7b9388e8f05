// Throughput of the whole-image operations on a 3000 x 2000 float positive.
#include <benchmark/benchmark.h>

#include "core/image/image_operations.hpp"

namespace {

using lumaret::internal::image_base;

constexpr int WIDTH = 3000;
constexpr int HEIGHT = 2000;

// Red ramps from left to right, green from top to bottom and blue repeats every 997 steps along x
// + y, so the samples stay in [0, 1) and are the same on every run.
image_base<float> test_image()
{
    image_base<float> image(WIDTH, HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            // Three floats are interleaved per pixel, hence the factor 3.
            float* pixel = image.row(y) + 3 * x;
            pixel[0] = float(x) / WIDTH;
            pixel[1] = float(y) / HEIGHT;
            pixel[2] = float((x + y) % 997) / 997.0f;
        }
    return image;
}

// Called after the timed loop, when the iteration count is final. Ten iterations of 6 Mpixel in
// half a second give 120 Mpixel/s.
void report_pixels(benchmark::State& state)
{
    state.counters["Mpixel/s"] = benchmark::Counter(double(WIDTH) * HEIGHT * state.iterations() / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void normalise(benchmark::State& state)
{
    // Built outside the loop so its cost is not timed; each iteration works on the previous one's
    // result.
    image_base<float> image = test_image();
    for (auto _ : state)
        lumaret::normalise(image, 1.0f);
    report_pixels(state);
}

void gamma(benchmark::State& state)
{
    image_base<float> image = test_image();
    float exponent = 0.8f;
    for (auto _ : state) {
        lumaret::gamma(image, exponent);
        exponent = 1.0f / exponent;  // keeps the samples in range across iterations
    }
    report_pixels(state);
}

void saturation(benchmark::State& state)
{
    image_base<float> image = test_image();
    float factor = 1.2f;
    for (auto _ : state) {
        lumaret::saturation(image, factor);
        // Alternating 1.2 and 0.833 stops the saturation from building up.
        factor = 1.0f / factor;
    }
    report_pixels(state);
}

BENCHMARK(normalise)->Unit(benchmark::kMillisecond);
BENCHMARK(gamma)->Unit(benchmark::kMillisecond);
BENCHMARK(saturation)->Unit(benchmark::kMillisecond);

}  // namespace
