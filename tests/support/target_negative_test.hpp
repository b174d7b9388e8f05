#pragma once

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/conversion/conversion.hpp"
#include "core/raw/frame_decoder.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/recipe.hpp"
#include "tests/support/temporary_directory.hpp"

namespace testing_support {

// One generated colour-target negative, decoded once for a suite, and recipes of the
// shipped Portra 400 curves with the roll's own film base (-log10 of its decoded
// value over 65535).
class target_negative_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new temporary_directory;
        facts = lumaret::fixtures::make_negative(lumaret::fixtures::scene_kind::COLOR_TARGET, small_negative(),
                                                 path());
        frame = new lumaret::camera_frame;
        std::string failure;
        ASSERT_TRUE(lumaret::decode_frame(path().string(), false, *frame, failure)) << failure;
    }
    static void TearDownTestSuite()
    {
        delete frame;
        delete folder;
    }

    static std::filesystem::path path() { return *folder / "target.dng"; }

    static lumaret::density_triple base()
    {
        lumaret::density_triple density;
        for (std::size_t c = 0; c < 3; ++c)
            density[c] = float(-std::log10(facts.decoded_base_value[c] / 65535.0));
        return density;
    }

    static lumaret::film_curve portra()
    {
        lumaret::film_curve curve;
        lumaret::load_curves(LUMARET_RESOURCES_PATH "/curves/kodak_portra_400.curves", curve);
        return curve;
    }

    // The settings with identity transforms (or those given) and the roll's base.
    static lumaret::conversion_recipe recipe_for(const lumaret::configuration& settings,
                                                 const float* transform = nullptr, const float* correction = nullptr)
    {
        return test_recipe(settings, portra(), base(), transform, correction);
    }

    lumaret::conversion_request request() const { return {path().string(), {}, {}, 0}; }

    static inline temporary_directory* folder = nullptr;
    static inline lumaret::fixtures::negative_facts facts;
    static inline lumaret::camera_frame* frame = nullptr;
};

}  // namespace testing_support
