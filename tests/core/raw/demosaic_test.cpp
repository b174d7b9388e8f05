#include "core/raw/demosaic.hpp"

#include <cmath>
#include <memory>
#include <tuple>

#include <gtest/gtest.h>

#include "core/raw/frame_decoder.hpp"
#include "core/raw/processor.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fixtures = lumaret::fixtures;

std::unique_ptr<processor> unpacked(const std::string& path)
{
    auto raw = std::make_unique<processor>();
    EXPECT_EQ(raw->open(path), 0) << path;
    internal::unpack_for_conversion(*raw, path, true, demosaic_method::directional);
    return raw;
}

// The mosaic scaled here is the one LibRaw develops, sample for sample: black levels,
// scaling and truncation included. Real cameras (black levels of their own) and a
// generated negative.
TEST(Demosaic, MosaicScaledAsLibRawScalesIt)
{
    const testing_support::temporary_directory folder;
    fixtures::negative_parameters parameters = testing_support::scanned_frame();
    parameters.width = 640;
    parameters.height = 426;
    parameters.noise = 1.0;
    const std::string generated = (folder / "frame.dng").string();
    fixtures::make_negative(fixtures::scene_kind::PICTURE, parameters, generated);
    int compared = 0;
    for (const std::string& path : {generated, (testing_support::RAW_SAMPLES / "canon_eos_d30.crw").string(),
                                    (testing_support::RAW_SAMPLES / "canon_powershot_s30.crw").string(),
                                    (testing_support::RAW_SAMPLES / "kodak_dc50.kdc").string(),
                                    (testing_support::RAW_SAMPLES / "canon_eos_6d_lossy.dng").string()}) {
        SCOPED_TRACE(path);
        const auto ours = unpacked(path);
        if (!ours->scales_mosaic_itself())
            continue;
        const bayer_mosaic scaled = ours->scaled_mosaic();
        const auto theirs = unpacked(path);
        internal::develop_for_conversion(*theirs, path, theirs->clip_levels());
        const bayer_mosaic developed = theirs->mosaic();
        ASSERT_EQ(scaled.width, developed.width);
        ASSERT_EQ(scaled.height, developed.height);
        EXPECT_EQ(scaled.colour, developed.colour);
        int differing = 0;
        for (std::size_t k = 0; k < scaled.samples.size(); ++k)
            differing += scaled.samples[k] != developed.samples[k];
        EXPECT_EQ(differing, 0);
        ++compared;
    }
    EXPECT_EQ(compared, 4);  // all but the lossy DNG, which holds no mosaic
}

// A mosaic of each of the four Bayer layouts, `colour` everywhere, or `left` and
// `right` of a vertical edge at `edge`, or above and below a horizontal one.
bayer_mosaic mosaic_of(int layout, const std::array<int, 3>& first, const std::array<int, 3>& second, int edge,
                       bool vertical_edge)
{
    static const std::array<std::array<std::array<int, 2>, 2>, 4> LAYOUTS{
        {{{{0, 1}, {1, 2}}}, {{{2, 1}, {1, 0}}}, {{{1, 0}, {2, 1}}}, {{{1, 2}, {0, 1}}}}};
    bayer_mosaic mosaic;
    mosaic.width = 12;
    mosaic.height = 10;
    mosaic.colour = LAYOUTS[std::size_t(layout)];
    for (int y = 0; y < mosaic.height; ++y)
        for (int x = 0; x < mosaic.width; ++x) {
            const auto& colour = (vertical_edge ? x : y) < edge ? first : second;
            mosaic.samples.push_back(static_cast<unsigned short>(colour[std::size_t(mosaic.colour[y & 1][x & 1])]));
        }
    return mosaic;
}

// A flat colour comes out exactly in every layout (a layout read the wrong way round
// swaps red and blue), to the last row and column; a sharp grey edge either way
// stays sharp, without a trace of colour, where a plain average would blur it.
TEST(Demosaic, FlatColoursAndGreyEdgesExactlyInEveryLayout)
{
    const std::array<int, 3> colour{1000, 20000, 45000};
    const std::array<int, 3> dark{3000, 3000, 3000};
    const std::array<int, 3> light{50000, 50000, 50000};
    for (int layout = 0; layout < 4; ++layout) {
        SCOPED_TRACE(layout);
        for (const auto& [first, second, edge, vertical] :
             {std::tuple{colour, colour, 0, true}, std::tuple{dark, light, 5, true}, std::tuple{dark, light, 6, false}}) {
            const bayer_mosaic mosaic = mosaic_of(layout, first, second, edge, vertical);
            internal::image_base<unsigned short> rgb(mosaic.width, mosaic.height);
            internal::demosaic_directional(mosaic, rgb, 3);
            for (int y = 0; y < mosaic.height; ++y)
                for (int x = 0; x < mosaic.width; ++x) {
                    const auto& expected = (vertical ? x : y) < edge ? first : second;
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(rgb.row(y)[3 * x + c], expected[std::size_t(c)])
                            << "edge " << edge << " pixel " << x << ", " << y << " channel " << c;
                }
        }
    }
}

}  // namespace
}  // namespace lumaret
