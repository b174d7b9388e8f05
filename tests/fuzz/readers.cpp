/*
 * Writes each input to a fixed name in one temporary folder and passes the path on, because the
 * code under test opens files by path. The folder is made on first use and shared by all the
 * readers, so a new input replaces the last one of the same name. Steps wrapped in
 * refusals_allowed may throw a standard exception without ending the run. Where a raw file or a
 * scan is accepted, its frame goes on through a conversion with a made-up film, so the pixel code
 * meets odd frames too.
 */
#include "tests/fuzz/readers.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/calibration/reference_densities.hpp"
#include "core/conversion/conversion.hpp"
#include "core/conversion/film_curve.hpp"
#include "core/conversion/transform_file.hpp"
#include "core/film_base/base_search.hpp"
#include "core/raw/frame_decoder.hpp"
#include "core/raw/preview.hpp"
#include "core/raw/processor.hpp"
#include "core/raw/scan_reader.hpp"
#include "core/settings/configuration.hpp"
#include "core/settings/configuration_edit.hpp"
#include "tests/support/recipe.hpp"

namespace lumaret::fuzzing {

namespace {

namespace fs = std::filesystem;

// A folder of this process's own, removed at exit, with the data directory the
// configuration reader expects beside its file.
const fs::path& work_folder()
{
    static const fs::path folder = [] {
        std::string name = (fs::temp_directory_path() / "lumaret-fuzz-XXXXXX").string();
        // mkdtemp fills in the X's inside name itself, so the paths built from name below point
        // into the new folder.
        if (::mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        fs::create_directory(fs::path(name) / "curves");
        fs::create_directory(fs::path(name) / "calibration");
        std::ofstream(fs::path(name) / "curves" / "portra.curves") << "curves";
        std::ofstream(fs::path(name) / "calibration" / "Default.calibration") << "matrices";
        std::atexit([] { fs::remove_all(folder); });
        return fs::path(name);
    }();
    return folder;
}

std::string as_file(std::string_view bytes, const char* name)
{
    const fs::path path = work_folder() / name;
    // Truncation matters because the name is reused: 10 bytes written after an input of 50 must
    // leave a file of 10. The stream is a temporary that closes at the end of this statement, so
    // its buffer is flushed before the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return path.string();
}

// Swallows only what derives from std::exception. A throw also skips the rest of read, so steps
// that must run regardless of each other need separate calls.
template <typename Read>
void refusals_allowed(Read read)
{
    try {
        read();
    } catch (const std::exception&) {
    }
}

// A film of straight lines: enough for the pixel chain to run on any decoded image.
film_curve straight_film()
{
    film_curve made;
    const float base[] = {0.2f, 0.6f, 0.8f};
    made.base = internal::buffer_container<float>(base, 3);
    made.increment = 0.05f;
    internal::buffer_container<float> ramp(100);
    // The ramp climbs from 0 to 0.03 x 99 = 2.97, and all three channels use it.
    for (int i = 0; i < 100; ++i)
        ramp[i] = 0.03f * float(i);
    made.red = internal::buffer_container<float>(ramp.data, ramp.length);
    made.green = internal::buffer_container<float>(ramp.data, ramp.length);
    made.blue = internal::buffer_container<float>(ramp.data, ramp.length);
    return made;
}

}  // namespace

void film_curves(std::string_view bytes)
{
    const std::string path = as_file(bytes, "input.curves");
    refusals_allowed([&] {
        film_curve curve;
        load_curves(path, curve);
        // Reached only when load_curves did not throw, so the limits are searched on curves made
        // from the input.
        image_limits limits;
        find_limits(0.0f, 3.0f, curve, limits);
    });
}

// These calls run outside refusals_allowed, so an exception from any of them reaches the caller.
void transform_file(std::string_view bytes)
{
    const std::string path = as_file(bytes, "input.calibration");
    transform_file_fault(path);
    internal::buffer_container<float> transform, cct;
    read_transform_matrix(path, false, transform, cct);
    read_transform_matrix(path, true, transform, cct);
    read_scene_matrix(path, true, cct);
}

void configuration(std::string_view bytes)
{
    const std::string path = as_file(bytes, "default.toml");
    refusals_allowed([&] {
        read_configuration(path, (work_folder() / "curves").string(), (work_folder() / "calibration").string());
        // What a save makes of the text: the entry added, or a refusal.
        with_added_entry(std::string(bytes), "calibration", "Fuzzed", "fuzzed.calibration", path);
    });
}

void reference_table(std::string_view bytes)
{
    const std::string path = as_file(bytes, "reference.txt");
    refusals_allowed([&] { read_number_table(path); });
}

// Four separate attempts on the same file: a refusal by the preview, for instance, still leaves
// both loads and the conversion to be tried.
void raw_file(std::string_view bytes)
{
    const std::string path = as_file(bytes, "input.raw");
    refusals_allowed([&] {
        thumbnail picture;
        crop_region covered;
        preview(path, picture, covered);
    });
    refusals_allowed([&] {
        internal::image_base<unsigned short> full;
        mono::monochrome_base<unsigned char> grey;
        load(path, 64, full, grey);
    });
    refusals_allowed([&] {
        // Full size: our own scaling and demosaic of the sensor's mosaic.
        camera_frame frame;
        std::string failure;
        decode_frame(path, true, frame, failure);
    });
    refusals_allowed([&] {
        camera_frame frame;
        std::string failure;
        // A decode can refuse in two ways, by returning false or by throwing, and either one ends
        // this attempt before the frame is used.
        if (!decode_frame(path, false, frame, failure))
            return;
        // The result is dropped: the search is run for its own sake, and the recipe below takes a
        // fixed base of 0.1 per channel.
        find_film_base(frame);
        lumaret::configuration settings;
        // With this off, test_recipe picks the 9-value identity transform instead of the 18-value
        // one.
        settings.use_root_polynomial = false;
        const conversion_recipe recipe =
            testing_support::test_recipe(settings, straight_film(), {0.1f, 0.1f, 0.1f});
        convert_frame(frame, recipe, {path, {}, {}, 1});
    });
}

void scan_file(std::string_view bytes)
{
    const std::string path = as_file(bytes, "scan.tif");
    refusals_allowed([&] {
        camera_frame frame;
        read_scan(path, true, input_encoding::automatic, frame);
    });
    // Unlike the attempt above, this one names the encoding and goes on to convert; only an
    // exception from read_scan keeps the frame from convert_frame.
    refusals_allowed([&] {
        camera_frame frame;
        read_scan(path, false, input_encoding::srgb, frame);
        lumaret::configuration settings;
        settings.use_root_polynomial = false;
        const conversion_recipe recipe = testing_support::test_recipe(settings, straight_film(), {0.1f, 0.1f, 0.1f});
        convert_frame(frame, recipe, {path, {}, {}, 1});
    });
}

}  // namespace lumaret::fuzzing
