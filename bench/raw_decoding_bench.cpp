// Decoding times: the largest real sample and a generated 24-megapixel negative,
// through the conversion decode and the calibration decode, and preview extraction
// of every real sample.
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "core/raw/frame_decoder.hpp"
#include "core/raw/preview.hpp"
#include "core/raw/processor.hpp"
#include "tools/fixtures/negative.hpp"

namespace {

namespace fs = std::filesystem;

// The sample folder, set at build time; both the largest-file search and the preview benchmark
// list it.
const fs::path RAW_SAMPLES = LUMARET_RAW_SAMPLES_PATH;

// The static local is filled on the first call only, so the slow generation happens once and both
// generated-negative benchmarks read the same file. The reference stays valid until the program
// exits.
const std::string& full_size_negative()
{
    static const std::string path = [] {
        const fs::path file = fs::temp_directory_path() / "lumaret-bench-full-size.dng";
        lumaret::fixtures::negative_parameters parameters;
        parameters.film_data = LUMARET_FILM_DATA_PATH;
        parameters.width = 6000;
        parameters.height = 4000;
        parameters.noise = 1.0;
        lumaret::fixtures::make_negative(lumaret::fixtures::scene_kind::PICTURE, parameters, file);
        return file.string();
    }();
    return path;
}

// Notes in Markdown are skipped. The empty test comes first so that the first file is taken
// without asking for the size of an empty path, which would throw. On equal sizes the earlier
// entry stays.
std::string largest_sample()
{
    fs::path largest;
    for (const auto& entry : fs::directory_iterator(RAW_SAMPLES))
        if (entry.path().extension() != ".md" && (largest.empty() || entry.file_size() > fs::file_size(largest)))
            largest = entry.path();
    return largest.string();
}

// The frame is declared inside the loop, so each pass starts from an empty one and pays for its
// own allocation.
void conversion_decode(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        lumaret::camera_frame frame;
        std::string failure;
        if (!lumaret::decode_frame(path, false, frame, failure))
            state.SkipWithError("cannot open");
        benchmark::DoNotOptimize(frame.pixels.data);
    }
}

void calibration_load(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        lumaret::internal::image_base<unsigned short> full;
        lumaret::mono::monochrome_base<unsigned char> grey;
        lumaret::load(path, 600, full, grey);
        benchmark::DoNotOptimize(grey.data);
    }
}

// The file list is built before the timed loop, leaving the directory walk out of the figures. One
// iteration goes through every sample, so its time is for the whole set.
void previews_of_all_samples(benchmark::State& state)
{
    std::vector<std::string> samples;
    for (const auto& entry : fs::directory_iterator(RAW_SAMPLES))
        if (entry.path().extension() != ".md")
            samples.push_back(entry.path().string());
    for (auto _ : state)
        for (const std::string& sample : samples) {
            lumaret::thumbnail picture;
            lumaret::crop_region region;
            benchmark::DoNotOptimize(lumaret::preview(sample, picture, region));
        }
    // Lets a reader work out the time per file: 200 ms with 10 files is 20 ms each.
    state.counters["files"] = double(samples.size());
}

// The captured argument is evaluated when the benchmark function is called, before its timed loop,
// so looking for the largest sample isn't measured.
BENCHMARK_CAPTURE(conversion_decode, largest_real_sample, largest_sample())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(calibration_load, largest_real_sample, largest_sample())->Unit(benchmark::kMillisecond);
// Here the first call also generates the negative, again outside the timed loop.
BENCHMARK_CAPTURE(conversion_decode, generated_24mp, full_size_negative())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(calibration_load, generated_24mp, full_size_negative())->Unit(benchmark::kMillisecond);
BENCHMARK(previews_of_all_samples)->Unit(benchmark::kMillisecond);

}  // namespace
