#include "core/calibration/chart_calibration.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

#include <fmt/format.h>

#include "core/calibration/mean_difference_fit.hpp"
#include "core/calibration/transform_fitting.hpp"
#include "core/conversion/colour_chain.hpp"
#include "core/conversion/scene_exposure.hpp"
#include "core/image/srgb.hpp"

namespace lumaret {

namespace {

constexpr double PRIOR_WEIGHTS[] = {0.0, 1.0, 3.0, 10.0, 30.0};
constexpr std::size_t NEUTRALS[] = {18, 19, 20, 21, 22, 23};  // white to black, the chart's last row

using features = std::array<double, 6>;

// Red, green, blue and the square roots of their products (a negative product
// counting as 0, as in the conversion).
features root_features(double r, double g, double b)
{
    const auto product = [](double a, double c) { return std::sqrt(std::max(a * c, 0.0)); };
    return {r, g, b, product(r, g), product(r, b), product(g, b)};
}

// The conversion's scene model over the patches: camera densities above the base ->
// density transform -> + the stock's base -> linear exposure through the curves ->
// colour matrix -> exposure gain. Parameters: the transform (9 or 18), the colour
// matrix (9 or 18), the exposure in EV (1).
class chart_model_function {
public:
    chart_model_function(const std::vector<double>& densities, const film_curve& curve, const chart_model& model)
        : curve(curve),
          transform_columns(model.root_transform ? 6 : 3),
          matrix_columns(model.root_matrix ? 6 : 3),
          grey(grey_log_exposure(curve))
    {
        for (std::size_t j = 0; j < densities.size() / 3; ++j)
            camera.push_back(root_features(densities[3 * j], densities[3 * j + 1], densities[3 * j + 2]));
    }

    std::size_t transform_size() const { return 3 * transform_columns; }
    std::size_t matrix_size() const { return 3 * matrix_columns; }

    // Status M densities above the base the transform of `parameters` predicts.
    std::array<double, 3> densities_of(const std::vector<double>& parameters, std::size_t j) const
    {
        std::array<double, 3> result{};
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t k = 0; k < transform_columns; ++k)
                result[c] += parameters[c * transform_columns + k] * camera[j][k];
        return result;
    }

    void operator()(const std::vector<double>& parameters, const std::vector<std::size_t>& patches,
                    std::vector<linear_colour>& colours) const
    {
        const internal::buffer_container<float>* layers[] = {&curve.red, &curve.green, &curve.blue};
        const double* matrix = parameters.data() + transform_size();
        const double gain = std::exp2(parameters.back());
        colours.resize(patches.size());
        for (std::size_t i = 0; i < patches.size(); ++i) {
            const std::array<double, 3> density = densities_of(parameters, patches[i]);
            double exposure[3];
            // In double precision between the curve's samples: the fit's derivatives
            // must not be quantised by the lookup.
            for (std::size_t c = 0; c < 3; ++c)
                exposure[c] = relative_exposure(
                    exposure_at(*layers[c], curve.increment, density[c] + double(curve.base[int(c)])), grey);
            const features linear = root_features(exposure[0], exposure[1], exposure[2]);
            for (std::size_t r = 0; r < 3; ++r) {
                double value = 0.0;
                for (std::size_t k = 0; k < matrix_columns; ++k)
                    value += matrix[r * matrix_columns + k] * linear[k];
                colours[i][r] = gain * value;
            }
        }
    }

private:
    const film_curve& curve;
    std::size_t transform_columns;
    std::size_t matrix_columns;
    double grey;
    std::vector<features> camera;
};

// Row r of a 3 x 3 as a row of `columns`, the root-polynomial terms zero.
std::vector<double> widened(const double* matrix, std::size_t columns)
{
    std::vector<double> result(3 * columns, 0.0);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t k = 0; k < 3; ++k)
            result[columns * r + k] = matrix[3 * r + k];
    return result;
}

// The uncalibrated default the fit starts from and is drawn to: the identity
// transform and the stock's spectral default matrix (the identity without one).
std::vector<double> default_parameters(const film_curve& curve, const chart_model& model)
{
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double matrix[9];
    for (int i = 0; i < 9; ++i)
        matrix[i] = curve.spectral_default.length == 9 ? curve.spectral_default[i] : identity[i];
    std::vector<double> parameters = widened(identity, model.root_transform ? 6 : 3);
    const std::vector<double> colour = widened(matrix, model.root_matrix ? 6 : 3);
    parameters.insert(parameters.end(), colour.begin(), colour.end());
    parameters.push_back(0.0);
    return parameters;
}

struct fit_setup {
    const chart_model_function& function;
    const std::vector<colour_triple>& target_lab;
    std::vector<double> prior;
    double prior_weight;
};

mean_difference_problem problem_for(const fit_setup& setup, const std::vector<std::size_t>& patches)
{
    mean_difference_problem problem;
    for (const std::size_t j : patches)
        problem.target_lab.push_back(setup.target_lab[j]);
    problem.predict = [&setup, patches](const std::vector<double>& parameters, std::vector<linear_colour>& colours) {
        setup.function(parameters, patches, colours);
    };
    problem.prior = setup.prior;
    // The exposure is the chart's own: free.
    problem.prior_weights.assign(setup.prior.size(), setup.prior_weight);
    problem.prior_weights.back() = 0.0;
    return problem;
}

std::vector<std::size_t> all_but(std::size_t count, std::size_t left_out)
{
    std::vector<std::size_t> patches;
    for (std::size_t j = 0; j < count; ++j)
        if (j != left_out)
            patches.push_back(j);
    return patches;
}

double mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

struct candidate_fit {
    chart_model model;
    std::vector<double> parameters;
    std::vector<double> in_sample;
    std::vector<double> left_out;
};

// One form and regularisation, from `start`: fitted on all patches, and once
// without each patch.
candidate_fit fit_candidate(const chart_model& model, const chart_model_function& function,
                            const std::vector<colour_triple>& target_lab, const film_curve& curve,
                            std::vector<double> start)
{
    const std::size_t count = target_lab.size();
    const fit_setup setup{function, target_lab, default_parameters(curve, model), model.prior_weight};
    candidate_fit result{model, std::move(start), {}, {}};
    const mean_difference_problem whole = problem_for(setup, all_but(count, count));
    minimise_mean_difference(whole, result.parameters);
    result.in_sample = patch_differences(whole, result.parameters);
    for (std::size_t j = 0; j < count; ++j) {
        std::vector<double> parameters = result.parameters;
        minimise_mean_difference(problem_for(setup, all_but(count, j)), parameters, 3, 12);
        result.left_out.push_back(patch_differences(problem_for(setup, {j}), parameters)[0]);
    }
    return result;
}

// The exposure that brings the default's neutrals to the chart's, to start from.
double starting_exposure(const chart_model_function& function, const std::vector<colour_triple>& linear_targets,
                         const film_curve& curve)
{
    std::vector<linear_colour> colours;
    const std::vector<std::size_t> neutrals(std::begin(NEUTRALS), std::end(NEUTRALS));
    function(default_parameters(curve, {}), neutrals, colours);
    double fitted = 0.0, wanted = 0.0;
    for (std::size_t i = 0; i < neutrals.size(); ++i) {
        fitted += colours[i][1];
        wanted += linear_targets[neutrals[i]][1];
    }
    return fitted > 0.0 && wanted > 0.0 ? std::log2(wanted / fitted) : 0.0;
}

// The root-polynomial form's parameters where the 3 x 3 fit left off.
std::vector<double> widen_fit(const std::vector<double>& linear, const chart_model& model)
{
    std::vector<double> result = widened(linear.data(), model.root_transform ? 6 : 3);
    const std::vector<double> colour = widened(linear.data() + 9, model.root_matrix ? 6 : 3);
    result.insert(result.end(), colour.begin(), colour.end());
    result.push_back(linear.back());
    return result;
}

// How much the density transform amplifies grain: the largest length of a row of its
// slope at a neutral density (for a root-polynomial transform, each root term's slope
// there is half a unit towards each of its two channels). The identity's is 1.
double noise_gain(const candidate_fit& fit)
{
    const std::size_t columns = fit.model.root_transform ? 6 : 3;
    double largest = 0.0;
    for (std::size_t r = 0; r < 3; ++r) {
        const double* row = fit.parameters.data() + r * columns;
        double slope[3] = {row[0], row[1], row[2]};
        if (columns == 6) {
            slope[0] += 0.5 * (row[3] + row[4]);
            slope[1] += 0.5 * (row[3] + row[5]);
            slope[2] += 0.5 * (row[4] + row[5]);
        }
        largest = std::max(largest, std::sqrt(slope[0] * slope[0] + slope[1] * slope[1] + slope[2] * slope[2]));
    }
    return largest;
}

// Runs `task(i)` for i below `count` on every core.
template <typename Task>
void on_every_core(std::size_t count, Task task)
{
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            task(i);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& worker : pool)
        worker.join();
}

}  // namespace

chart_fit fit_chart(const std::vector<double>& camera_densities, const chart_reference& reference,
                    const film_curve& curve)
{
    const std::size_t count = reference.linear_srgb.size();
    std::vector<colour_triple> target_lab;
    for (const colour_triple& colour : reference.linear_srgb)
        target_lab.push_back(lab_from_linear_srgb(colour));

    // The 3 x 3 forms first; each root-polynomial form starts where its 3 x 3 ended,
    // so that its extra terms can only add.
    const chart_model forms[] = {{false, false, 0.0}, {true, false, 0.0}, {false, true, 0.0}};
    std::vector<chart_model_function> functions;
    for (const chart_model& form : forms)
        functions.emplace_back(camera_densities, curve, form);
    const std::size_t weights = std::size(PRIOR_WEIGHTS);
    std::vector<candidate_fit> fits(std::size(forms) * weights);
    const double exposure = starting_exposure(functions[0], reference.linear_srgb, curve);
    on_every_core(weights, [&](std::size_t w) {
        std::vector<double> start = default_parameters(curve, forms[0]);
        start.back() = exposure;
        fits[w] = fit_candidate({false, false, PRIOR_WEIGHTS[w]}, functions[0], target_lab, curve, start);
    });
    on_every_core((std::size(forms) - 1) * weights, [&](std::size_t i) {
        const std::size_t form = 1 + i / weights, w = i % weights;
        chart_model model = forms[form];
        model.prior_weight = PRIOR_WEIGHTS[w];
        fits[form * weights + w] =
            fit_candidate(model, functions[form], target_lab, curve, widen_fit(fits[w].parameters, model));
    });

    chart_fit result;
    // Left-out patches judge the forms; a transform that would amplify grain more than
    // two and a half times is passed over while another can serve.
    constexpr double LOUDEST = 2.5;
    const auto best_of = [&](bool root_allowed) {
        const candidate_fit* best = nullptr;
        for (const bool quiet : {true, false}) {
            for (const candidate_fit& fit : fits)
                if ((root_allowed || (!fit.model.root_transform && !fit.model.root_matrix)) &&
                    (!quiet || noise_gain(fit) <= LOUDEST) &&
                    (best == nullptr || mean(fit.left_out) < mean(best->left_out)))
                    best = &fit;
            if (best != nullptr)
                break;
        }
        return best;
    };
    const candidate_fit& chosen = *best_of(true);
    const candidate_fit& linear = *best_of(false);
    for (const candidate_fit& fit : fits)
        result.candidates.push_back({fit.model, mean(fit.in_sample), mean(fit.left_out)});
    result.chosen = chosen.model;
    result.delta_e = chosen.in_sample;
    result.delta_e_left_out = chosen.left_out;
    result.exposure = chosen.parameters.back();

    const std::size_t form = chosen.model.root_transform ? 1 : chosen.model.root_matrix ? 2 : 0;
    const chart_model_function& function = functions[form];
    std::vector<std::size_t> patches(count);
    std::iota(patches.begin(), patches.end(), 0);
    std::vector<linear_colour> colours;
    function(chosen.parameters, patches, colours);
    result.fitted.assign(colours.begin(), colours.end());

    // The matrices as the conversion reads them (3 x 6 with root-polynomial terms
    // zero where the form has none), the chart's exposure folded into the scene's.
    calibration_matrices& matrices = result.matrices;
    const auto split = [](const candidate_fit& fit, const chart_model_function& used, std::vector<double>& transform,
                          std::vector<double>& scene, std::size_t columns) {
        std::vector<double> values(fit.parameters.begin(), fit.parameters.end() - 1);
        const double gain = std::exp2(fit.parameters.back());
        const std::vector<double> t(values.begin(), values.begin() + std::ptrdiff_t(used.transform_size()));
        std::vector<double> m(values.begin() + std::ptrdiff_t(used.transform_size()), values.end());
        for (double& value : m)
            value *= gain;
        transform = t.size() == 3 * columns ? t : widened(t.data(), columns);
        scene = m.size() == 3 * columns ? m : widened(m.data(), columns);
    };
    split(linear, functions[0], matrices.transform_linear, matrices.scene_linear, 3);
    split(chosen, function, matrices.transform_polynomial, matrices.scene_polynomial, 6);

    // The density model: its colour corrections through the same transforms, fitted by
    // least squares to the chart's 16-bit sRGB values as for a density table.
    std::vector<double> srgb;
    for (const colour_triple& colour : reference.linear_srgb)
        for (const double value : colour)
            srgb.push_back(65535.0 * srgb_encode(std::clamp(value, 0.0, 1.0)));
    const std::vector<double> base{curve.base[0], curve.base[1], curve.base[2]};
    const auto predicted = [&](const chart_model_function& used, const candidate_fit& fit) {
        std::vector<double> densities(3 * count);
        for (std::size_t j = 0; j < count; ++j) {
            const std::array<double, 3> density = used.densities_of(fit.parameters, j);
            for (std::size_t c = 0; c < 3; ++c)
                densities[c * count + j] = density[c];
        }
        return densities;
    };
    std::vector<double> unused, reference_colors, fitted_colors;
    color_transform(predicted(functions[0], linear), base, curve, srgb, matrices.cct_linear, unused);
    result.corrected = predicted(function, chosen);
    color_transform(result.corrected, base, curve, srgb, unused, matrices.cct_polynomial, reference_colors,
                    fitted_colors);
    result.delta_e_density.resize(count);
    color_difference(reference_colors.data(), fitted_colors.data(), reference_colors.size(),
                     result.delta_e_density.data(), count);
    return result;
}

std::string describe_form(const chart_model& model)
{
    return fmt::format("{} transform, {} colour matrix", model.root_transform ? "3 x 6" : "3 x 3",
                       model.root_matrix ? "3 x 6" : "3 x 3");
}

std::string describe_fit(const chart_fit& fit)
{
    return fmt::format("Kept: {}, regularisation {:g}; the chart was exposed at {:+.2f} EV", describe_form(fit.chosen),
                       fit.chosen.prior_weight, fit.exposure);
}

}  // namespace lumaret
