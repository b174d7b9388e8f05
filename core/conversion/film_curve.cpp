/*
 * Loads a film stock's density curves from a binary file and derives the lookup data a conversion
 * needs. load_curves reads the fields in file order, throws at the first one it cannot accept and
 * ends with check_values, so a curve that loads has passed both stages. find_limits works on such
 * a curve, going from density to exposure with interpolate and back with abscissa. generate_lut
 * stands apart: it takes just base densities and a bit depth. Nothing is kept between calls;
 * results go to the caller.
 */
#include "core/conversion/film_curve.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/settings/file_checks.hpp"

namespace lumaret {

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed fopen does not reach fclose.
struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void fail(const char* what, const std::string& path)
{
    throw std::runtime_error(std::string(what) + " '" + path + "'");
}

// Curves whose numbers would make every conversion NaN or flat: named in the file's
// terms, so that a damaged or hand-made file is found at once.
void check_values(const film_curve& curve, const std::string& path)
{
    // Throws whenever it is called, so the code after a call runs only for values that were
    // accepted.
    const auto refuse = [&](const std::string& why) {
        throw std::runtime_error(fmt::format("Curve data file '{}': {}", path, why));
    };
    constexpr float LOWEST_INCREMENT = 1e-4f;
    constexpr float HIGHEST_INCREMENT = 1.0f;
    // A NaN increment would pass both comparisons; load_curves has turned it away before calling
    // here.
    if (curve.increment < LOWEST_INCREMENT || curve.increment > HIGHEST_INCREMENT)
        refuse(fmt::format("the density increment {} is outside {} to {}", curve.increment, LOWEST_INCREMENT,
                           HIGHEST_INCREMENT));
    for (int c = 0; c < curve.base.length; ++c)
        if (!std::isfinite(curve.base[c]) || curve.base[c] < 0.0f || curve.base[c] > 5.0f)
            refuse(fmt::format("film base density {} is outside 0 to 5", curve.base[c]));
    const std::pair<const char*, const internal::buffer_container<float>*> channels[] = {
        {"red", &curve.red}, {"green", &curve.green}, {"blue", &curve.blue}};
    for (const auto& [name, values] : channels) {
        // One base density marks a monochrome film, which has no green or blue curve to check, so
        // the loop stops after red.
        if (curve.base.length == 1 && values != &curve.red)
            break;
        if (values->length < 2)
            refuse(fmt::format("the {} curve has {} samples; it needs at least 2", name, values->length));
        // These are pointers, read only after the loop below has refused NaN and infinite samples.
        const auto [lowest, highest] = std::minmax_element(values->data, values->data + values->length);
        for (int i = 0; i < values->length; ++i)
            if (!std::isfinite((*values)[i]))
                refuse(fmt::format("sample {} of the {} curve is {}", i, name, (*values)[i]));
        if (!(*highest > *lowest))
            refuse(fmt::format("the {} curve is one constant value", name));
    }
    // A colour matrix keeps white white: each row sums to about 1.
    for (int r = 0; r < curve.spectral_default.length / 3; ++r) {
        const float* row = curve.spectral_default.data + 3 * r;
        // A NaN or infinite coefficient makes the sum non-finite, so one test covers the row. 1.6,
        // -0.5, -0.1 sums to 1 and passes; 0.9, 0.05, 0.03 gives 0.98 and is refused, as is 12,
        // -11, 0, whose sum is right but whose coefficients exceed 10.
        const float sum = row[0] + row[1] + row[2];
        if (!std::isfinite(sum) || std::fabs(sum - 1.0f) > 0.01f || std::fabs(row[0]) > 10.0f ||
            std::fabs(row[1]) > 10.0f || std::fabs(row[2]) > 10.0f)
            refuse(fmt::format("row {} of the spectral default colour matrix, {} {} {}, does not keep white white",
                               r + 1, row[0], row[1], row[2]));
    }
}

}  // namespace

namespace internal {

bool read_buffer(std::FILE* file, buffer_container<float>& buffer)
{
    // Far more samples than any curve has: a damaged count must not allocate gigabytes.
    constexpr std::int32_t MOST_SAMPLES = 1 << 20;
    std::int32_t count = 0;
    if (std::fread(&count, sizeof count, 1, file) != 1 || count < 0 || count > MOST_SAMPLES)
        return false;
    // Filled locally and moved over at the end, so that a short read leaves the caller's buffer
    // untouched. A count of 0 succeeds with an empty buffer; callers that need samples test the
    // length themselves.
    buffer_container<float> values(count);
    if (count > 0 && std::fread(values.data, sizeof(float), std::size_t(count), file) != std::size_t(count))
        return false;
    buffer = std::move(values);
    return true;
}

// Finds the first sample above the exposure and interpolates between it and the one before. With
// samples 0, 1, 3, an increment of 0.5 and an exposure of 2, i stops at 2 and the result is (1 +
// 1/2) x 0.5 = 0.75. Exposures beyond the curve give the density of its nearer end.
float abscissa(const float* values, int count, float increment, float exposure)
{
    if (count <= 0)
        return 0.0f;
    int i = 0;
    while (i < count && !(exposure < values[i]))
        ++i;
    if (i == 0)
        return 0.0f;
    if (i == count)
        return float(count - 1) * increment;
    // Here values[i - 1] <= exposure < values[i], so the divisor is above zero even where
    // neighbouring samples are equal.
    return (float(i - 1) + (exposure - values[i - 1]) / (values[i] - values[i - 1])) * increment;
}

}  // namespace internal

void load_curves(const std::string& path, film_curve& curve)
{
    // A missing path passes this test and is reported by the failed open below.
    if (std::filesystem::exists(path) && !is_regular_file(path))
        fail("Not a regular file:", path);
    const std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        fail("Unable to open file", path);

    char magic[4];
    if (std::fread(magic, 1, 4, file.get()) != 4 || std::memcmp(magic, MAGIC_STRING, 4) != 0)
        fail("Wrong format of curve data file", path);
    unsigned char version = 0;
    if (std::fread(&version, 1, 1, file.get()) != 1 || version < 1 || version > FILE_VERSION)
        fail("Wrong version number of curve data file", path);
    unsigned char kind = 0;
    // Any byte but the monochrome mark means colour. So does a file that ends here, which then
    // fails at the film base read.
    const bool monochrome = std::fread(&kind, 1, 1, file.get()) == 1 && kind == FILE_MONOCHROME;

    if (!internal::read_buffer(file.get(), curve.base))
        fail("Unable to read film base data from", path);
    if (std::fread(&curve.increment, sizeof curve.increment, 1, file.get()) != 1)
        fail("Unable to read data increment value from", path);
    // Every lookup divides by the increment.
    if (!(curve.increment > 0.0f) || !std::isfinite(curve.increment))
        fail("Invalid data increment value (it must be positive) in curve data file", path);

    if (monochrome) {
        if (curve.base.length != 1)
            fail("Incorrect size of film base read from", path);
        // An empty grey curve would leave the lookups nothing to read.
        if (!internal::read_buffer(file.get(), curve.red) || curve.red.length == 0)
            fail("Unable to read monochrome data from", path);
        check_values(curve, path);
        return;
    }
    if (curve.base.length != 3)
        fail("Incorrect size of film base read from", path);
    if (!internal::read_buffer(file.get(), curve.red) || curve.red.length == 0 ||
        !internal::read_buffer(file.get(), curve.green) || !internal::read_buffer(file.get(), curve.blue))
        fail("Unable to read color data from", path);
    // Version 1 has no matrix to read. In version 2 a count of 0 is valid and means that the stock
    // has none.
    if (version >= 2 && (!internal::read_buffer(file.get(), curve.spectral_default) ||
                         (curve.spectral_default.length != 0 && curve.spectral_default.length != 9)))
        fail("Unable to read the spectral default colour matrix from", path);
    check_values(curve, path);
}

// Looks at the first six bytes alone: the magic, the version at offset 4, which is not examined,
// and the kind at offset 5.
bool monochrome_curves(const std::string& path)
{
    const std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
    char header[6];
    return file && std::fread(header, 1, sizeof header, file.get()) == sizeof header &&
           std::memcmp(header, MAGIC_STRING, 4) == 0 && header[5] == FILE_MONOCHROME;
}

// The red curve sets the exposure window; inverse lookups then find the densities at which green
// and blue reach the same two exposures. A monochrome film's empty green and blue curves get
// windows of 0 to 0.
void find_limits(float dmin, float dmax, const film_curve& curve, image_limits& limits)
{
    limits.red_low = dmin + curve.base[0];
    limits.red_high = dmax;
    limits.exposure_low = interpolate(curve.red.data, curve.red.length, curve.increment, limits.red_low);
    limits.exposure_high = interpolate(curve.red.data, curve.red.length, curve.increment, dmax);
    limits.exposure_range = limits.exposure_high - limits.exposure_low;

    const auto window = [&](const internal::buffer_container<float>& channel, float& low, float& high) {
        low = internal::abscissa(channel.data, channel.length, curve.increment, limits.exposure_low);
        high = internal::abscissa(channel.data, channel.length, curve.increment, limits.exposure_high);
    };
    window(curve.green, limits.green_low, limits.green_high);
    window(curve.blue, limits.blue_low, limits.blue_high);
}

tone_lut generate_lut(const float* base_density, int bits)
{
    const int size = 1 << bits;
    tone_lut lut{
        internal::buffer_container<float>(0.0f, float(size), 1.0f), internal::buffer_container<float>(size),
        internal::buffer_container<float>(size)};
    float* red = lut[0].data;
    // Camera value 0 counts as 1, since the logarithm of 0 would put an infinity in the table.
    red[0] = 1.0f;
    // The factor is -1 / ln 10, so the red table now holds -log10(v), the part the three channels
    // share.
    for (int v = 0; v < size; ++v)
        red[v] = std::log(red[v]) * -0.4342945f;
    // For 16 bits this is about 4.816. Value 6554 has a -log10 of about -3.816, so over a base of
    // 0.2 its entry is 0.8.
    const float top = std::log10(float(size - 1));
    for (int v = 0; v < size; ++v)
        lut[2][v] = red[v] + (top - base_density[2]);
    for (int v = 0; v < size; ++v)
        lut[1][v] = red[v] + (top - base_density[1]);
    // Red is shifted last, because the blue and green loops read its unshifted values.
    for (int v = 0; v < size; ++v)
        red[v] += top - base_density[0];
    return lut;
}

}  // namespace lumaret
