#pragma once

#include <array>

namespace lumaret::tools {

// The film stocks whose curves ship with Lumaret: all from the MIT-licensed
// spectral_film_lut digitisations, on an absolute log10 lux-second axis.
struct shipped_film {
    const char* folder;     // in the film data
    const char* name;       // as photographers know it
    const char* file_name;  // in the curves directory
};

inline constexpr std::array<shipped_film, 12> SHIPPED_FILMS{{
    {"kodak_portra_160", "Kodak Portra 160", "kodak_portra_160.curves"},
    {"kodak_portra_400", "Kodak Portra 400", "kodak_portra_400.curves"},
    {"kodak_portra_800", "Kodak Portra 800", "kodak_portra_800.curves"},
    {"kodak_ektar_100", "Kodak Ektar 100", "kodak_ektar_100.curves"},
    {"kodak_gold_200", "Kodak Gold 200", "kodak_gold_200.curves"},
    {"kodak_ultramax_400", "Kodak UltraMax 400", "kodak_ultramax_400.curves"},
    {"kodak_vision3_50d", "Kodak Vision3 50D", "kodak_vision3_50d.curves"},
    {"kodak_vision3_200t", "Kodak Vision3 200T", "kodak_vision3_200t.curves"},
    {"kodak_vision3_500t", "Kodak Vision3 500T", "kodak_vision3_500t.curves"},
    {"fujifilm_c200", "Fujifilm C200", "fujifilm_c200.curves"},
    {"fujifilm_pro_400h", "Fujifilm Pro 400H", "fujifilm_pro_400h.curves"},
    {"fujifilm_superia_xtra_400", "Fujifilm Superia X-tra 400", "fujifilm_superia_xtra_400.curves"},
}};

inline constexpr const char* SHIPPED_SOURCE = "spectral_film_lut";

}  // namespace lumaret::tools
