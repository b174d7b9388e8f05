#pragma once

#include <filesystem>

#include "tools/fixtures/negative.hpp"

namespace testing_support {

// Parameters of a small, noise-free generated negative on the shared film data.
inline lumaret::fixtures::negative_parameters small_negative()
{
    lumaret::fixtures::negative_parameters parameters;
    parameters.film_data = LUMARET_FILM_DATA_PATH;
    return parameters;
}

// The same for a frame of a roll as a camera scans it: the picture with the bare
// film, sprocket holes and holder around it, where the film base is found.
inline lumaret::fixtures::negative_parameters scanned_frame()
{
    lumaret::fixtures::negative_parameters parameters = small_negative();
    parameters.surround = true;
    return parameters;
}

inline const std::filesystem::path RAW_SAMPLES = LUMARET_RAW_SAMPLES_PATH;

}  // namespace testing_support
