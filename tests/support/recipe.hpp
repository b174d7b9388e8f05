#pragma once

#include <utility>

#include "core/conversion/recipe.hpp"

namespace testing_support {

inline const float IDENTITY_LINEAR[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
inline const float IDENTITY_ROOT[18] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};

// A recipe made without files: the settings, a stock's curves, the transforms given
// (3 x 6 with settings.use_root_polynomial, else 3 x 3), no colour correction unless
// `correction` is given, and the film base.
inline lumaret::conversion_recipe test_recipe(const lumaret::configuration& settings, lumaret::film_curve curve,
                                              const lumaret::density_triple& base, const float* transform = nullptr,
                                              const float* correction = nullptr)
{
    lumaret::conversion_recipe recipe;
    const int size = settings.use_root_polynomial ? 18 : 9;
    recipe.settings = settings;
    recipe.curve = std::move(curve);
    if (transform == nullptr)
        transform = settings.use_root_polynomial ? IDENTITY_ROOT : IDENTITY_LINEAR;
    recipe.transform = lumaret::internal::buffer_container<float>(transform, size);
    if (correction != nullptr)
        recipe.correction = lumaret::internal::buffer_container<float>(correction, size);
    lumaret::set_film_base(recipe, base);
    // No set to judge by: the neutral is automatic when asked for outright.
    recipe.automatic_neutral = settings.neutral == lumaret::neutral_choice::automatic;
    return recipe;
}

}  // namespace testing_support
