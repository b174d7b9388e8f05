// The film base found on generated scans of a strip of film: around the picture are
// bare film, sprocket holes and a leak with the light source behind them, edge print,
// the holder and dust.
#include "core/film_base/base_search.hpp"

#include <cmath>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/film_base/roll_base.hpp"
#include "core/film_base/sensor_clipping.hpp"
#include "core/raw/frame_decoder.hpp"
#include "tests/support/negatives.hpp"
#include "tests/support/temporary_directory.hpp"

namespace lumaret {
namespace {

namespace fixtures = lumaret::fixtures;

struct scan {
    camera_frame frame;
    density_triple base;  // the film base as decoded at the frame's centre
    std::string path;
};

scan make_scan(const testing_support::temporary_directory& folder, const std::string& name,
               fixtures::negative_parameters parameters, fixtures::scene_kind scene = fixtures::scene_kind::PICTURE)
{
    scan made;
    made.path = (folder / name).string();
    const fixtures::negative_facts facts = fixtures::make_negative(scene, parameters, made.path);
    for (std::size_t c = 0; c < 3; ++c)
        made.base[c] = float(-std::log10(facts.decoded_base_value[c] / 65535.0));
    std::string failure;
    EXPECT_TRUE(decode_frame(made.path, false, made.frame, failure)) << failure;
    return made;
}

struct found_case {
    const char* stock;
    double base_level;  // of raw white, in the base's brightest channel
    fixtures::scene_kind scene;
};

// From a dim scan, where the light through the holes is not clipped and only its
// colour tells it from film, to one that puts the base just under white.
TEST(FilmBase, FoundOnTheRebateAtEveryScanningExposure)
{
    const testing_support::temporary_directory folder;
    const found_case cases[] = {{"kodak_portra_400", 0.2, fixtures::scene_kind::PICTURE},
                                {"kodak_portra_400", 0.5, fixtures::scene_kind::COLOR_TARGET},
                                {"kodak_portra_400", 0.95, fixtures::scene_kind::PICTURE},
                                {"fujifilm_c200", 0.3, fixtures::scene_kind::PICTURE},
                                {"kodak_vision3_500t", 0.7, fixtures::scene_kind::PICTURE}};
    for (const found_case& item : cases) {
        const std::string name = fmt::format("{}-{}", item.stock, item.base_level);
        SCOPED_TRACE(name);
        fixtures::negative_parameters parameters = testing_support::scanned_frame();
        parameters.film_stock = item.stock;
        parameters.base_level = item.base_level;
        parameters.noise = 1.0;
        parameters.width = 1200;
        parameters.height = 800;
        const scan made = make_scan(folder, name + ".dng", parameters, item.scene);
        const base_estimate estimate = find_film_base(made.frame);
        ASSERT_TRUE(estimate.found);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(estimate.density[c], made.base[c], 0.01) << c;
        EXPECT_GT(estimate.region.x1 - estimate.region.x0, 0.5f);
        EXPECT_EQ(base_clip_warning(made.path, estimate.clipped), "");
        // The holes and the leak are clipped at the higher exposures, but they are no film.
        const image_region whole{0, 0, made.frame.pixels.width, made.frame.pixels.height};
        EXPECT_EQ(frame_clip_warning(made.path, clipped_film_share(made.frame, whole, estimate.density)), "");
    }
}

TEST(FilmBase, NotFoundWithoutBareFilmAndReportedWhenClipped)
{
    const testing_support::temporary_directory folder;
    // Cropped inside the picture: its thinnest part is a shadow, not film base.
    const scan inside = make_scan(folder, "inside.dng", testing_support::small_negative());
    EXPECT_FALSE(find_film_base(inside.frame).found);

    // A clear frame is bare film throughout.
    const scan clear =
        make_scan(folder, "clear.dng", testing_support::small_negative(), fixtures::scene_kind::CLEAR_FRAME);
    const base_estimate whole = find_film_base(clear.frame);
    ASSERT_TRUE(whole.found);
    EXPECT_NEAR(whole.density[0], clear.base[0], 0.01);

    // Scanned four stops too bright, the clear frame clips everywhere: the holder
    // around it is what is left, and it is no film base.
    fixtures::negative_parameters glaring = testing_support::small_negative();
    glaring.base_level = 16.0 * 0.7;
    const scan white = make_scan(folder, "white.dng", glaring, fixtures::scene_kind::CLEAR_FRAME);
    const base_estimate none = find_film_base(white.frame);
    EXPECT_FALSE(none.found) << none.density[0] << " " << none.density[1] << " " << none.density[2];
    EXPECT_TRUE(none.blown_areas);

    // Scanned too bright, the base itself clips in red.
    fixtures::negative_parameters bright = testing_support::scanned_frame();
    bright.base_level = 1.15;
    const scan blown = make_scan(folder, "blown.dng", bright);
    const base_estimate clipped = find_film_base(blown.frame);
    ASSERT_TRUE(clipped.found);
    EXPECT_EQ(base_clip_warning(blown.path, clipped.clipped),
              "the film base of \"" + blown.path + "\" reaches the sensor's clip level in red: scan with less "
                                                   "exposure");
    const image_region whole_frame{0, 0, blown.frame.pixels.width, blown.frame.pixels.height};
    EXPECT_NE(frame_clip_warning(blown.path, clipped_film_share(blown.frame, whole_frame, clipped.density))
                  .find("% of the samples of \"" + blown.path + "\" reach the sensor's clip level in red"),
              std::string::npos);
}

// A roll's base is the median of its frames'; a frame without one does not count.
TEST(FilmBase, OneBaseForTheRoll)
{
    const testing_support::temporary_directory folder;
    std::vector<std::string> files;
    density_triple truth{};
    for (const double level : {0.4, 0.5, 0.6}) {
        fixtures::negative_parameters parameters = testing_support::scanned_frame();
        parameters.base_level = level;
        const scan made = make_scan(folder, fmt::format("frame-{}.dng", level), parameters);
        files.push_back(made.path);
        if (level == 0.5)
            truth = made.base;  // the median of the three
    }
    files.push_back(make_scan(folder, "inside.dng", testing_support::small_negative()).path);
    testing_support::write_file(folder / "notes.dng", "not a raw file");
    files.push_back((folder / "notes.dng").string());

    const roll_base roll = find_roll_base(files, 2);
    ASSERT_TRUE(roll.found);
    EXPECT_EQ(roll.frames.size(), 5u);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(roll.density[c], truth[c], 0.01);
    EXPECT_FALSE(roll.frames[3].estimate.found);
    // The frames a stop apart differ from the median by 0.08 to 0.1.
    EXPECT_TRUE(differs_from_roll(roll.frames[0].estimate.density, roll.density));
    EXPECT_FALSE(differs_from_roll(roll.frames[1].estimate.density, roll.density));

    EXPECT_FALSE(find_roll_base({files[3], files[4]}, 2).found);

    // Two frames that disagree: the roll takes one frame's base, not a mean of both.
    const roll_base pair = find_roll_base({files[0], files[2]}, 2);
    ASSERT_TRUE(pair.found);
    EXPECT_TRUE(pair.density == pair.frames[0].estimate.density || pair.density == pair.frames[1].estimate.density);
}

}  // namespace
}  // namespace lumaret
