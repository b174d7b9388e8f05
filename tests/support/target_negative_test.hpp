#pragma once

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "core/conversion/conversion.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace testing_support {

// One generated colour-target negative and the shipped Portra 400 curves, made once
// for a suite, and each test's arguments for converting it with the roll's own film
// base (-log10 of its decoded value over 65535).
class target_negative_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new temporary_directory;
        facts = lumaret::fixtures::make_negative(lumaret::fixtures::scene_kind::COLOR_TARGET, small_negative(),
                                                 *folder / "target.dng");
        lumaret::load_curves(LUMARET_RESOURCES_PATH "/curves/kodak_portra_400.curves", curve);
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override
    {
        arguments.input_path = (*folder / "target.dng").string();
        for (int c = 0; c < 3; ++c)
            arguments.base_density[c] = float(-std::log10(facts.decoded_base_value[c] / 65535.0));
        lut = lumaret::generate_lut(arguments.base_density, 16);
    }

    static inline temporary_directory* folder = nullptr;
    static inline lumaret::fixtures::negative_facts facts;
    static inline lumaret::film_curve curve;
    lumaret::program_arguments arguments;
    lumaret::tone_lut lut;
    std::unique_ptr<lumaret::processor> raw;
};

}  // namespace testing_support
