#include "core/conversion/neutral_balance.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "core/conversion/scene_exposure.hpp"

namespace lumaret {
namespace {

const float IDENTITY_LINEAR[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float IDENTITY_ROOT[18] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};

class NeutralBalance : public ::testing::Test {
protected:
    static void SetUpTestSuite() { load_curves(LUMARET_RESOURCES_PATH "/curves/kodak_portra_400.curves", curve); }

    // Camera densities of a grey exposed at `log_exposure` that a camera reading each
    // channel's density divided by `gains` would report.
    static density_triple grey(float log_exposure, const density_triple& gains)
    {
        const internal::buffer_container<float>* layers[] = {&curve.red, &curve.green, &curve.blue};
        density_triple camera{};
        for (int c = 0; c < 3; ++c) {
            const float density =
                internal::abscissa(layers[c]->data, layers[c]->length, curve.increment, log_exposure);
            camera[std::size_t(c)] = (density - curve.base[c]) / gains[std::size_t(c)];
        }
        return camera;
    }

    static inline film_curve curve;
};

TEST_F(NeutralBalance, RecoversTheGainsOfOneOrSeveralGreys)
{
    const density_triple truth{1.3f, 1.0f, 0.8f};
    const float middle = grey_log_exposure(curve);
    const struct {
        std::vector<density_triple> samples;
        const float* transform;
        bool root;
    } cases[] = {
        {{grey(middle, truth)}, IDENTITY_LINEAR, false},
        {{grey(middle - 0.6f, truth), grey(middle + 0.5f, truth)}, IDENTITY_LINEAR, false},
        {{grey(middle, truth)}, IDENTITY_ROOT, true},
    };
    for (const auto& item : cases) {
        const density_triple gains = neutral_gains(item.samples, item.transform, item.root, curve);
        EXPECT_NEAR(gains[0], truth[0], 2e-3) << item.samples.size();
        EXPECT_EQ(gains[1], 1.0f);
        EXPECT_NEAR(gains[2], truth[2], 2e-3) << item.samples.size();
        EXPECT_FALSE(implausible_gains(gains));
    }
}

TEST_F(NeutralBalance, NothingToBalanceLeavesTheDensitiesAlone)
{
    EXPECT_EQ(neutral_gains({}, IDENTITY_LINEAR, false, curve), (density_triple{1.0f, 1.0f, 1.0f}));
    film_curve monochrome;
    monochrome.base = internal::buffer_container<float>(1);
    monochrome.red = internal::buffer_container<float>(curve.red.data, curve.red.length);
    monochrome.increment = curve.increment;
    EXPECT_EQ(neutral_gains({{0.5f, 0.5f, 0.9f}}, IDENTITY_LINEAR, false, monochrome),
              (density_triple{1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(implausible_gains({2.5f, 1.0f, 1.0f}));
    EXPECT_TRUE(implausible_gains({1.0f, 1.0f, 0.4f}));
}

}  // namespace
}  // namespace lumaret
