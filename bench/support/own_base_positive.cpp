/*
 * Takes one negative through decoding, recipe building, the film base search, conversion and
 * writing, each step working on the result of those before it. A frame that cannot be decoded or
 * has no base ends the run with a std::runtime_error before write_positive is reached.
 */
#include "bench/support/own_base_positive.hpp"

#include <stdexcept>

#include "core/conversion/conversion.hpp"
#include "core/conversion/positive_output.hpp"
#include "core/film_base/base_search.hpp"
#include "core/raw/frame_decoder.hpp"

namespace bench {

void convert_with_own_base(const std::filesystem::path& negative, const lumaret::configuration& settings,
                           const std::string& film, const std::filesystem::path& written)
{
    lumaret::camera_frame frame;
    std::string failure;
    if (!lumaret::decode_frame(negative.string(), false, frame, failure))
        throw std::runtime_error(failure);
    lumaret::conversion_recipe recipe = lumaret::make_recipe(settings, film, "Default", {});
    const lumaret::base_estimate base = lumaret::find_film_base(frame);
    if (!base.found)
        throw std::runtime_error("no film base on " + negative.string());
    // The base goes into the recipe before convert_frame receives it.
    lumaret::set_film_base(recipe, base.density);
    const lumaret::conversion_result result =
        lumaret::convert_frame(frame, recipe, lumaret::conversion_request{negative.string(), {}, {}, 0});
    lumaret::write_positive(result.positive, written.string(), result.output);
}

}  // namespace bench
