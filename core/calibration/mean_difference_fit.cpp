/*
 * Refines a parameter vector until predicted colours lie close to their Lab targets. Each outer
 * round takes new patch weights from the unweighted differences, and its inner iterations then
 * take damped least-squares steps on the weighted residuals. The parameters are updated in place,
 * and a step is kept only if it lowers the weighted sum of squares.
 */
#include "core/calibration/mean_difference_fit.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <opencv2/core.hpp>

#include "core/image/opencv_threads.hpp"
#include "core/image/cie_lab.hpp"

namespace lumaret {

namespace {

// Weighted Lab differences of the patches, then the prior's pulls.
std::vector<double> residuals(const mean_difference_problem& problem, const std::vector<double>& weights,
                              const std::vector<double>& parameters, std::vector<linear_colour>& colours)
{
    // The prediction must give one colour per target, as weights and targets are indexed by the
    // colour's position.
    problem.predict(parameters, colours);
    std::vector<double> result;
    result.reserve(3 * colours.size() + problem.prior.size());
    for (std::size_t j = 0; j < colours.size(); ++j) {
        const linear_colour clipped{std::max(colours[j][0], 0.0), std::max(colours[j][1], 0.0),
                                    std::max(colours[j][2], 0.0)};
        const std::array<double, 3> lab = lab_from_linear_srgb(clipped);
        for (std::size_t c = 0; c < 3; ++c)
            result.push_back((lab[c] - problem.target_lab[j][c]) * weights[j]);
    }
    // One further residual per prior entry, so an empty prior adds none; the prior may not be
    // longer than the parameters or its weights.
    for (std::size_t k = 0; k < problem.prior.size(); ++k)
        result.push_back(problem.prior_weights[k] * (parameters[k] - problem.prior[k]));
    return result;
}

double sum_of_squares(const std::vector<double>& values)
{
    return std::inner_product(values.begin(), values.end(), values.begin(), 0.0);
}

}  // namespace

std::vector<double> patch_differences(const mean_difference_problem& problem, const std::vector<double>& parameters)
{
    std::vector<linear_colour> colours;
    problem.predict(parameters, colours);
    std::vector<double> differences;
    for (std::size_t j = 0; j < colours.size(); ++j) {
        const linear_colour clipped{std::max(colours[j][0], 0.0), std::max(colours[j][1], 0.0),
                                    std::max(colours[j][2], 0.0)};
        differences.push_back(delta_e_ab(lab_from_linear_srgb(clipped), problem.target_lab[j]));
    }
    return differences;
}

void minimise_mean_difference(const mean_difference_problem& problem, std::vector<double>& parameters, int rounds,
                              int iterations)
{
    internal::run_opencv_in_the_calling_thread();
    const std::size_t patches = problem.target_lab.size();
    const int count = int(parameters.size());
    std::vector<double> weights(patches, 1.0);
    std::vector<linear_colour> colours;
    for (int round = 0; round < rounds; ++round) {
        // The first round keeps all weights at 1, which is a plain least-squares fit. Later, a
        // patch with difference 4 gets weight 0.5 and contributes (4 * 0.5)^2 = 4, its difference
        // rather than the square. The floor of 0.05 avoids a division by zero and caps the weight
        // at about 4.5.
        if (round > 0) {
            const std::vector<double> differences = patch_differences(problem, parameters);
            for (std::size_t j = 0; j < patches; ++j)
                weights[j] = 1.0 / std::sqrt(std::max(differences[j], 0.05));
        }
        // Recomputed in each round, because sums made with different weights cannot be compared.
        std::vector<double> current = residuals(problem, weights, parameters, colours);
        double lambda = 1e-3;
        for (int iteration = 0; iteration < iterations; ++iteration) {
            // A step the parameters' own scale (about 1) leaves well above rounding; the
            // prediction must be smooth in double precision at that scale.
            constexpr double STEP = 1e-6;
            cv::Mat jacobian(int(current.size()), count, CV_64F);
            for (int p = 0; p < count; ++p) {
                const double kept = parameters[std::size_t(p)];
                parameters[std::size_t(p)] += STEP;
                const std::vector<double> moved = residuals(problem, weights, parameters, colours);
                // Restoring the saved value, rather than subtracting the step, leaves no rounding
                // error behind.
                parameters[std::size_t(p)] = kept;
                for (std::size_t i = 0; i < moved.size(); ++i)
                    jacobian.at<double>(int(i), p) = (moved[i] - current[i]) / STEP;
            }
            const cv::Mat normal = jacobian.t() * jacobian;
            const cv::Mat gradient = jacobian.t() * cv::Mat(current);
            bool improved = false;
            // Each rejected step multiplies the damping by 4, which shortens the next one;
            // starting from 0.001 the limit is reached after 19 rejections. A trial whose sum is
            // not a number is rejected too, as the comparison is then false.
            while (!improved && lambda < 1e8) {
                cv::Mat damped = normal.clone();
                for (int p = 0; p < count; ++p)
                    damped.at<double>(p, p) *= 1.0 + lambda;
                cv::Mat step;
                // The SVD also copes with a singular matrix, such as when a parameter has no
                // effect: its diagonal entry is 0 and stays 0 under the scaling.
                cv::solve(damped, -gradient, step, cv::DECOMP_SVD);
                std::vector<double> trial = parameters;
                for (int p = 0; p < count; ++p)
                    trial[std::size_t(p)] += step.at<double>(p);
                std::vector<double> moved = residuals(problem, weights, trial, colours);
                if (sum_of_squares(moved) < sum_of_squares(current)) {
                    parameters = std::move(trial);
                    current = std::move(moved);
                    lambda = std::max(lambda / 3.0, 1e-9);
                    improved = true;
                } else {
                    lambda *= 4.0;
                }
            }
            // No damping helped, so another iteration would start from the same point; the next
            // round goes on with new weights.
            if (!improved)
                break;
        }
    }
}

}  // namespace lumaret
