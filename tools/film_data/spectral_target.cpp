/*
 * Works out, for one film stock and light, what a 24-patch colour target does to the film's three
 * layers and how it looks to the eye. Each scene theme is held as a recipe: pairs of chart patch
 * numbers with weights and a brightness scale. colour_target reads the film and the chart's
 * reflectances, turns each recipe into a spectrum, and derives both the layer exposures and the
 * linear sRGB colour from that one spectrum. The chart must be checked for 24 patches before a
 * recipe is used, because recipes index it directly.
 */
#include "tools/film_data/spectral_target.hpp"

#include <stdexcept>

#include "tools/film_data/spectra.hpp"

namespace lumaret::tools {

namespace {

// The chart's patches by name (reading order, from 0).
enum patch : std::size_t {
    // The order is the data: each name is an index into the reflectances read from disk, DARK_SKIN
    // being 0, WHITE 18 and BLACK 23. Moving a name would silently change the colours of the
    // themes that use it.
    DARK_SKIN, LIGHT_SKIN, BLUE_SKY, FOLIAGE, BLUE_FLOWER, BLUISH_GREEN, ORANGE, PURPLISH_BLUE, MODERATE_RED, PURPLE,
    YELLOW_GREEN, ORANGE_YELLOW, BLUE, GREEN, RED, YELLOW, MAGENTA, CYAN, WHITE, NEUTRAL_8, NEUTRAL_65, NEUTRAL_5,
    NEUTRAL_35, BLACK
};

// A surface of a scene: a mixture of two of the chart's, scaled (a darker or lighter
// surface of the same colour).
struct surface {
    // The tables below fill these fields by position. {LIGHT_SKIN, 0.6, ORANGE, 0.4, 0.7} means
    // 0.7 times the mixture, so 0.42 of light skin plus 0.28 of orange.
    std::size_t first;
    double first_weight;
    std::size_t second;
    double second_weight;
    // Multiplies the finished mixture, so the two weights can go on summing to 1. An entry with
    // four values keeps 1.0.
    double scale = 1.0;
};

struct theme {
    // Entry k becomes patch k of the target. A list with fewer than 24 entries would still
    // compile, and the rest would have zero weights and so reflect nothing.
    std::array<surface, 24> patches;
    surface card;
};

// The second weight is 0, but the second index must still be a real patch because surface_spectrum
// looks up both. Repeating the first keeps it in range.
surface plain(std::size_t patch, double scale = 1.0)
{
    return {patch, 1.0, patch, 0.0, scale};
}

theme theme_of(target_colours colours)
{
    // Starts with zero weights throughout, so each scene has to set both its patches and its card.
    theme made{};
    switch (colours) {
    case target_colours::warm:
        made.patches = {{plain(DARK_SKIN), plain(LIGHT_SKIN), plain(ORANGE), plain(ORANGE_YELLOW), plain(MODERATE_RED),
                         plain(YELLOW), {LIGHT_SKIN, 0.7, ORANGE, 0.3}, {DARK_SKIN, 0.6, RED, 0.4},
                         {LIGHT_SKIN, 0.5, YELLOW, 0.5}, {ORANGE, 0.5, RED, 0.5}, plain(LIGHT_SKIN, 0.6),
                         plain(DARK_SKIN, 0.5), {ORANGE_YELLOW, 0.6, WHITE, 0.4}, {MODERATE_RED, 0.5, LIGHT_SKIN, 0.5},
                         plain(ORANGE, 0.4), {DARK_SKIN, 0.5, ORANGE, 0.5}, {LIGHT_SKIN, 0.8, MAGENTA, 0.2},
                         plain(RED, 0.6), {YELLOW, 0.4, DARK_SKIN, 0.6}, plain(ORANGE_YELLOW, 0.5),
                         {LIGHT_SKIN, 0.6, NEUTRAL_65, 0.4}, {MODERATE_RED, 0.3, DARK_SKIN, 0.7},
                         {ORANGE, 0.3, WHITE, 0.7}, plain(DARK_SKIN, 0.25)}};
        made.card = {LIGHT_SKIN, 0.6, ORANGE, 0.4, 0.7};
        break;
    case target_colours::foliage:
        made.patches = {{plain(FOLIAGE), plain(YELLOW_GREEN), plain(GREEN), plain(BLUISH_GREEN), plain(FOLIAGE, 0.5),
                         plain(GREEN, 0.6), {FOLIAGE, 0.5, YELLOW_GREEN, 0.5}, {GREEN, 0.5, YELLOW, 0.5},
                         {FOLIAGE, 0.6, DARK_SKIN, 0.4}, {BLUISH_GREEN, 0.5, FOLIAGE, 0.5}, plain(YELLOW_GREEN, 0.5),
                         {GREEN, 0.7, BLUE_SKY, 0.3}, {FOLIAGE, 0.5, ORANGE_YELLOW, 0.5}, plain(FOLIAGE, 0.25),
                         {YELLOW_GREEN, 0.6, WHITE, 0.4}, {GREEN, 0.5, DARK_SKIN, 0.5}, plain(BLUISH_GREEN, 0.5),
                         {FOLIAGE, 0.7, BLUE_SKY, 0.3}, {YELLOW, 0.3, FOLIAGE, 0.7}, plain(DARK_SKIN, 0.6),
                         {FOLIAGE, 0.4, LIGHT_SKIN, 0.6}, plain(GREEN, 0.3), {YELLOW_GREEN, 0.5, BLACK, 0.5},
                         {BLUE_SKY, 0.5, WHITE, 0.5}}};
        made.card = {FOLIAGE, 0.8, GREEN, 0.2, 0.8};
        break;
    case target_colours::sea_and_sky:
        made.patches = {{plain(BLUE_SKY), plain(CYAN), plain(BLUE), plain(PURPLISH_BLUE), plain(BLUISH_GREEN),
                         plain(BLUE_FLOWER), {BLUE_SKY, 0.5, WHITE, 0.5}, {CYAN, 0.5, WHITE, 0.5},
                         {BLUE, 0.6, CYAN, 0.4}, {BLUE_SKY, 0.6, BLUISH_GREEN, 0.4}, plain(BLUE, 0.5),
                         plain(CYAN, 0.6), {PURPLISH_BLUE, 0.5, BLUE_SKY, 0.5}, {BLUE_SKY, 0.3, WHITE, 0.7},
                         {BLUISH_GREEN, 0.5, BLUE, 0.5}, plain(BLUE_SKY, 0.5), {CYAN, 0.7, GREEN, 0.3},
                         {BLUE_FLOWER, 0.5, WHITE, 0.5}, plain(PURPLISH_BLUE, 0.4), {LIGHT_SKIN, 0.6, YELLOW, 0.4},
                         {BLUE, 0.4, BLACK, 0.6}, {CYAN, 0.4, BLUE_SKY, 0.6}, {BLUE_SKY, 0.8, FOLIAGE, 0.2},
                         plain(BLUE_SKY, 0.25)}};
        made.card = {BLUE_SKY, 0.7, CYAN, 0.3, 0.9};
        break;
    case target_colours::low_key:
        // The whole chart in its own order at 12% of its reflectance: a patch reflecting 0.50
        // becomes 0.06. The card is made from the black patch, darkened further.
        for (std::size_t k = 0; k < 24; ++k)
            made.patches[k] = plain(k, 0.12);
        made.card = plain(BLACK, 0.6);
        break;
    case target_colours::high_key:
        // Mixing towards white lifts the dark patches most and narrows the range. With white at
        // 0.90, a patch at 0.04 rises to 0.35 * 0.04 + 0.65 * 0.90 = 0.599, while the white patch
        // stays as it was.
        for (std::size_t k = 0; k < 24; ++k)
            made.patches[k] = {k, 0.35, WHITE, 0.65};
        made.card = plain(WHITE, 0.9);
        break;
    case target_colours::grey_rich:
        // Twelve neutrals at different levels come first, then twelve coloured patches at full
        // strength. The card is neutral too.
        made.patches = {{plain(WHITE), plain(NEUTRAL_8), plain(NEUTRAL_65), plain(NEUTRAL_5), plain(NEUTRAL_35),
                         plain(BLACK), plain(WHITE, 0.7), plain(NEUTRAL_8, 0.5), plain(NEUTRAL_65, 0.5),
                         plain(NEUTRAL_5, 0.5), plain(NEUTRAL_35, 0.5), plain(WHITE, 0.3), plain(DARK_SKIN),
                         plain(LIGHT_SKIN), plain(BLUE_SKY), plain(FOLIAGE), plain(ORANGE), plain(RED), plain(GREEN),
                         plain(BLUE), plain(YELLOW), plain(CYAN), plain(MAGENTA), plain(PURPLE)}};
        made.card = plain(NEUTRAL_5);
        break;
    case target_colours::saturated:
        // No entry uses white, a neutral or black, and the card is red, so the frame offers no
        // grey to balance on.
        made.patches = {{plain(ORANGE), plain(PURPLISH_BLUE), plain(MODERATE_RED), plain(PURPLE), plain(YELLOW_GREEN),
                         plain(ORANGE_YELLOW), plain(BLUE), plain(GREEN), plain(RED), plain(YELLOW), plain(MAGENTA),
                         plain(CYAN), {RED, 0.5, YELLOW, 0.5}, {BLUE, 0.5, CYAN, 0.5}, {GREEN, 0.5, YELLOW, 0.5},
                         {MAGENTA, 0.5, BLUE, 0.5}, {RED, 0.5, MAGENTA, 0.5}, {GREEN, 0.5, CYAN, 0.5},
                         plain(RED, 0.5), plain(BLUE, 0.5), plain(GREEN, 0.5), plain(ORANGE, 0.5),
                         plain(PURPLE, 0.5), plain(YELLOW, 0.6)}};
        made.card = plain(RED, 0.7);
        break;
    case target_colours::sunset:
        made.patches = {{plain(ORANGE), plain(ORANGE_YELLOW), plain(RED), plain(YELLOW), plain(MODERATE_RED),
                         {ORANGE, 0.5, WHITE, 0.5}, {YELLOW, 0.5, WHITE, 0.5}, {ORANGE, 0.5, MAGENTA, 0.5},
                         plain(ORANGE, 0.3), plain(RED, 0.3), plain(DARK_SKIN, 0.3), plain(PURPLE, 0.3),
                         plain(BLACK), plain(DARK_SKIN, 0.15), {BLUE, 0.3, PURPLE, 0.7}, {ORANGE_YELLOW, 0.7, RED, 0.3},
                         {PURPLISH_BLUE, 0.5, MAGENTA, 0.5}, plain(ORANGE_YELLOW, 0.4), {RED, 0.6, YELLOW, 0.4},
                         plain(MODERATE_RED, 0.4), {DARK_SKIN, 0.5, PURPLE, 0.5}, plain(YELLOW, 0.8),
                         {ORANGE, 0.8, YELLOW, 0.2}, plain(BLUE_FLOWER, 0.3)}};
        made.card = {ORANGE, 0.6, DARK_SKIN, 0.4, 0.5};
        break;
    // These two have no recipe, as colour_target builds their spectra itself. There is no default
    // label, so a compiler that checks enum switches can point out a new theme left out here.
    case target_colours::chart:
    case target_colours::held_out:
        break;
    }
    return made;
}

spectrum surface_spectrum(const std::vector<spectrum>& chart, const surface& s)
{
    const spectrum mixed = mixture(chart[s.first], s.first_weight, chart[s.second], s.second_weight);
    // Scales by mixing the spectrum with itself at weight 0, which leaves scale times the mixture
    // at each wavelength.
    return mixture(mixed, s.scale, mixed, 0.0);
}

}  // namespace

const std::vector<target_colours>& scene_themes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new theme needs an entry here as well as in theme_of and name_of.
    static const std::vector<target_colours> themes{
        target_colours::warm,    target_colours::foliage,   target_colours::sea_and_sky,
        target_colours::low_key, target_colours::high_key,  target_colours::grey_rich,
        target_colours::saturated, target_colours::sunset};
    return themes;
}

const char* name_of(target_colours colours)
{
    // These strings are also input: the --colours option is compared with them exactly, including
    // spaces and the hyphen in "grey-rich".
    switch (colours) {
    case target_colours::chart: return "chart";
    case target_colours::held_out: return "held-out colours";
    case target_colours::warm: return "warm";
    case target_colours::foliage: return "foliage";
    case target_colours::sea_and_sky: return "sea and sky";
    case target_colours::low_key: return "low key";
    case target_colours::high_key: return "high key";
    case target_colours::grey_rich: return "grey-rich";
    case target_colours::saturated: return "saturated";
    case target_colours::sunset: return "sunset";
    }
    // Reached only by a value that is not one of the enumerators.
    return "?";
}

target_patches colour_target(const std::filesystem::path& film_data, const std::string& stock,
                             const std::string& source, target_colours colours)
{
    const spectral_film film = read_spectral_film(film_data, stock, source);
    const std::vector<spectrum> chart = babelcolor_reflectances(film_data);
    // The recipes use indices up to 23 and the held-out pairing wraps at 24, so another size would
    // read outside the chart or pair the wrong patches.
    if (chart.size() != 24)
        throw std::runtime_error("the ColorChecker reflectances must have 24 patches");
    const bool scene = colours != target_colours::chart && colours != target_colours::held_out;
    const theme content = scene ? theme_of(colours) : theme{};
    target_patches patches;
    // For the held-out colours, the partner (7k + 5) mod 24 is different for each k, since 7 and
    // 24 share no factor. It never equals k and no pair occurs twice: patch 1 is mixed with 12,
    // and patch 4 with 33 mod 24 = 9.
    for (std::size_t patch = 0; patch < 24; ++patch) {
        // Held out: patch k mixed with one of another row and column, 24 colours none
        // of which is on the chart.
        const spectrum surface = colours == target_colours::chart      ? chart[patch]
                                 : colours == target_colours::held_out ? mixture(chart[patch], 0.5,
                                                                                 chart[(patch * 7 + 5) % 24], 0.5)
                                                                       : surface_spectrum(chart, content.patches[patch]);
        const triple layers = layer_exposures(film, surface);
        const triple seen = linear_srgb(film, surface);
        for (std::size_t c = 0; c < 3; ++c) {
            // Three values per patch, side by side: channel 1 of patch 2 is at 3 * 2 + 1 = 7, and
            // the last value is at 71.
            patches.exposures[3 * patch + c] = layers[c];
            patches.linear_srgb[3 * patch + c] = seen[c];
        }
    }
    // Only a scene has a card recipe. The chart and held-out targets keep the near-black card that
    // target_patches starts with.
    if (scene) {
        const spectrum card = surface_spectrum(chart, content.card);
        const triple layers = layer_exposures(film, card);
        const triple seen = linear_srgb(film, card);
        for (std::size_t c = 0; c < 3; ++c) {
            patches.card_exposures[c] = layers[c];
            patches.card_srgb[c] = seen[c];
        }
    }
    return patches;
}

}  // namespace lumaret::tools
