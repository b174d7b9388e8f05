#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace lumaret {

// A rectangle of whole pixels; right and bottom are exclusive, and a value <= 0
// counts from the far edge, so the all-zero region is the whole image.
struct image_region {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool operator==(const image_region&) const = default;
};

// The user's crop in fractions of the image, plus exclusion from a directory run.
struct crop_region {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 1.0f;
    float y1 = 1.0f;
    bool excluded = false;

    bool operator==(const crop_region&) const = default;
};

// What the output file records besides its pixels: the camera, how the positive was
// made, the colour space of its samples, and how the file is compressed.
struct image_data {
    std::string make;
    std::string model;
    std::string capture_time;  // "YYYY:MM:DD HH:MM:SS"; empty when the camera recorded none
    std::string description;   // the recipe of the conversion
    std::string icc_profile;   // the ICC profile of the samples' encoding, as bytes
    int compression = 1;       // a TIFF compression scheme: 1 none, 5 LZW, 8 deflate
    bool grey = false;         // written as one grey channel (the positive's three are equal)
};

namespace internal {

// Resolves far-edge values and checks the region against a width x height image.
void update(image_region& region, int width, int height);

// The part two resolved regions share; the first when they share none.
image_region intersection(const image_region& first, const image_region& second);

// The pixel rectangle of a crop on a width x height image. Throws std::runtime_error
// when it covers no whole pixel.
image_region region_from_crop(const crop_region& crop, int width, int height);

}  // namespace internal

}  // namespace lumaret

template <>
struct fmt::formatter<lumaret::crop_region> : fmt::formatter<std::string_view> {
    auto format(const lumaret::crop_region& region, format_context& context) const
    {
        return fmt::format_to(context.out(), "(x0: {}; y0: {}; x1: {}; y1: {}; excluded: {})", region.x0, region.y0,
                              region.x1, region.y1, region.excluded);
    }
};
