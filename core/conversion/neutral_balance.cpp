#include "core/conversion/neutral_balance.hpp"

#include <algorithm>
#include <cmath>

namespace lumaret {

namespace {

constexpr float EXPOSED = 0.05f;

// Visits the camera values of every step-th pixel of every step-th row of a region.
template <typename Visit>
void for_each_pixel(const internal::image_base<unsigned short>& frame, const image_region& region, int step,
                    Visit visit)
{
    for (int y = region.top; y < region.bottom; y += step) {
        const unsigned short* row = frame.row(y);
        for (int x = region.left; x < region.right; x += step)
            visit(row + 3 * x);
    }
}

// Log exposure of each layer for camera densities `d`.
std::array<double, 3> log_exposures(const std::array<double, 3>& d, const float* transform, bool root,
                                    const film_curve& curve)
{
    const double features[6] = {d[0], d[1], d[2], std::sqrt(std::max(d[0] * d[1], 0.0)),
                                std::sqrt(std::max(d[0] * d[2], 0.0)), std::sqrt(std::max(d[1] * d[2], 0.0))};
    const int columns = root ? 6 : 3;
    const internal::buffer_container<float>* layers[] = {&curve.red, &curve.green, &curve.blue};
    std::array<double, 3> result{};
    for (int r = 0; r < 3; ++r) {
        double density = curve.base[r];
        for (int k = 0; k < columns; ++k)
            density += double(transform[r * columns + k]) * features[k];
        result[std::size_t(r)] =
            interpolate(layers[r]->data, layers[r]->length, curve.increment, static_cast<float>(density));
    }
    return result;
}

// Red minus green and blue minus green log exposure of every sample at gains (kr, kb).
std::vector<double> residuals(const std::vector<density_triple>& samples, double kr, double kb,
                              const float* transform, bool root, const film_curve& curve)
{
    std::vector<double> result;
    for (const density_triple& s : samples) {
        const std::array<double, 3> h = log_exposures({kr * s[0], s[1], kb * s[2]}, transform, root, curve);
        result.push_back(h[0] - h[1]);
        result.push_back(h[2] - h[1]);
    }
    return result;
}

double squares(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v * v;
    return sum;
}

}  // namespace

bool holds_image(const density_triple& above_base)
{
    return above_base[0] > EXPOSED || above_base[1] > EXPOSED || above_base[2] > EXPOSED;
}

density_triple region_camera_density(const internal::image_base<unsigned short>& frame, const tone_lut& lut,
                                     const image_region& region)
{
    double sums[3]{};
    std::size_t count = 0;
    for_each_pixel(frame, region, 1, [&](const unsigned short* pixel) {
        for (int c = 0; c < 3; ++c)
            sums[c] += lut[std::size_t(c)][pixel[c]];
        ++count;
    });
    if (count == 0)
        return {};
    return {float(sums[0] / double(count)), float(sums[1] / double(count)), float(sums[2] / double(count))};
}

density_triple estimated_neutral_density(const internal::image_base<unsigned short>& frame, const tone_lut& lut,
                                         const image_region& region, const float* transform, bool root,
                                         const film_curve& curve)
{
    const std::size_t pixels = std::size_t(region.right - region.left) * std::size_t(region.bottom - region.top);
    const int step = std::max(1, int(std::sqrt(double(pixels) / 40000.0)));
    std::vector<density_triple> exposed;
    for_each_pixel(frame, region, step, [&](const unsigned short* pixel) {
        density_triple d;
        for (int c = 0; c < 3; ++c)
            d[std::size_t(c)] = lut[std::size_t(c)][pixel[c]];
        if (d[0] > EXPOSED && d[1] > EXPOSED && d[2] > EXPOSED && is_film(d))
            exposed.push_back(d);
    });
    if (exposed.empty())
        return {};
    // First the median of all; then, twice, the median of the quarter of the pixels
    // that the gains of the previous estimate leave closest to neutral, so that a
    // frame full of one colour does not decide its own grey.
    std::vector<density_triple> chosen = exposed;
    density_triple estimate{};
    for (int round = 0; round < 3; ++round) {
        for (std::size_t c = 0; c < 3; ++c) {
            std::vector<float> values;
            for (const density_triple& d : chosen)
                values.push_back(d[c]);
            const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
            std::nth_element(values.begin(), middle, values.end());
            estimate[c] = *middle;
        }
        if (round == 2 || curve.green.length == 0 || curve.blue.length == 0)
            break;
        const density_triple gains = neutral_gains({estimate}, transform, root, curve);
        std::vector<std::pair<double, std::size_t>> distances;
        for (std::size_t i = 0; i < exposed.size(); ++i) {
            const density_triple& d = exposed[i];
            const std::array<double, 3> h =
                log_exposures({gains[0] * d[0], d[1], gains[2] * d[2]}, transform, root, curve);
            distances.emplace_back(std::fabs(h[0] - h[1]) + std::fabs(h[2] - h[1]), i);
        }
        const std::size_t quarter = std::max<std::size_t>(1, distances.size() / 4);
        std::nth_element(distances.begin(), distances.begin() + std::ptrdiff_t(quarter - 1), distances.end());
        chosen.clear();
        for (std::size_t i = 0; i < quarter; ++i)
            chosen.push_back(exposed[distances[i].second]);
    }
    return estimate;
}

density_triple neutral_gains(const std::vector<density_triple>& samples, const float* transform, bool root,
                             const film_curve& curve)
{
    if (samples.empty() || curve.green.length == 0 || curve.blue.length == 0)
        return {1.0f, 1.0f, 1.0f};
    // Levenberg-Marquardt on two unknowns; the curves are monotone, so the sum of
    // squares has one valley, but a flat toe or shoulder can leave a slope of 0.
    constexpr double LOWEST = 0.05, HIGHEST = 20.0, STEP = 1e-4;
    double k[2] = {1.0, 1.0};
    double lambda = 1e-3;
    std::vector<double> current = residuals(samples, k[0], k[1], transform, root, curve);
    for (int iteration = 0; iteration < 100 && squares(current) > 1e-14; ++iteration) {
        std::vector<double> jacobian[2];
        for (int p = 0; p < 2; ++p) {
            double moved[2] = {k[0], k[1]};
            moved[p] += STEP;
            const std::vector<double> after = residuals(samples, moved[0], moved[1], transform, root, curve);
            for (std::size_t i = 0; i < after.size(); ++i)
                jacobian[p].push_back((after[i] - current[i]) / STEP);
        }
        double a[2][2]{}, g[2]{};
        for (std::size_t i = 0; i < current.size(); ++i)
            for (int p = 0; p < 2; ++p) {
                g[p] += jacobian[p][i] * current[i];
                for (int q = 0; q < 2; ++q)
                    a[p][q] += jacobian[p][i] * jacobian[q][i];
            }
        bool improved = false;
        while (!improved && lambda < 1e10) {
            const double m00 = a[0][0] * (1.0 + lambda) + 1e-12, m11 = a[1][1] * (1.0 + lambda) + 1e-12;
            const double determinant = m00 * m11 - a[0][1] * a[1][0];
            const double next[2] = {std::clamp(k[0] - (m11 * g[0] - a[0][1] * g[1]) / determinant, LOWEST, HIGHEST),
                                    std::clamp(k[1] - (m00 * g[1] - a[1][0] * g[0]) / determinant, LOWEST, HIGHEST)};
            std::vector<double> trial = residuals(samples, next[0], next[1], transform, root, curve);
            if (squares(trial) < squares(current)) {
                k[0] = next[0];
                k[1] = next[1];
                current = std::move(trial);
                lambda = std::max(lambda / 10.0, 1e-12);
                improved = true;
            } else {
                lambda *= 10.0;
            }
        }
        if (!improved)
            break;
    }
    return {float(k[0]), 1.0f, float(k[1])};
}

bool implausible_gains(const density_triple& gains)
{
    return std::any_of(gains.begin(), gains.end(), [](float gain) { return gain < 0.5f || gain > 2.0f; });
}

}  // namespace lumaret
