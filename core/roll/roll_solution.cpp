/*
 * Turns a solved roll into JSON text and back, and tells for one file which neutral and exposure
 * its conversion takes. roll_solution_text and read_roll_solution share their key names only by
 * spelling, so a key changed in one must change in the other, and likewise in frame_json and
 * read_frame. Reading checks gains, picture size and exposures before it returns anything, and its
 * errors name the file. choice_for works on a solution in memory, whether just solved or read
 * back, and finds the frame by file name alone.
 */
#include "core/roll/roll_solution.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/settings/file_replacement.hpp"
#include "core/settings/number_text.hpp"

namespace lumaret {

namespace {

// Checked when a solution is read, both ends included: -8 and 8 pass, 8.1 is refused.
constexpr float MOST_EV = 8.0f;  // automatic exposure's own range

using json = nlohmann::ordered_json;

// The braces make a JSON array rather than an object, as the elements are not pairs beginning with
// a string.
json triple(const density_triple& values)
{
    return {as_written(values[0]), as_written(values[1]), as_written(values[2])};
}

// The size is checked before the elements are touched; text in place of a number throws from the
// library's own conversion.
density_triple read_triple(const json& values)
{
    if (!values.is_array() || values.size() != 3)
        throw std::runtime_error("three numbers expected");
    return {values[0].get<float>(), values[1].get<float>(), values[2].get<float>()};
}

// Beware of the names: the key "own_neutral" holds the estimate `own`, while the field own_neutral
// goes under "converted_with_own_neutral". The keys keep this order in the file, as the json type
// here is the ordered one.
json frame_json(const frame_solution& frame)
{
    return {{"file", frame.file},
            {"exposure_offset", as_written(frame.exposure_offset)},
            {"highlights", as_written(frame.highlights)},
            {"own_neutral",
             {{"found", frame.own.found},
              {"gains", triple(frame.own.gains)},
              {"residual", as_written(frame.own.residual)},
              {"confidence", as_written(frame.own.confidence)}}},
            {"flagged", frame.flagged},
            {"converted_with_own_neutral", frame.own_neutral}};
}

// Each key is taken with at(), so a missing one throws instead of leaving the field's default;
// keys not named here are ignored.
frame_solution read_frame(const json& entry)
{
    frame_solution frame;
    frame.file = entry.at("file").get<std::string>();
    frame.exposure_offset = entry.at("exposure_offset").get<float>();
    frame.highlights = entry.at("highlights").get<float>();
    const json& own = entry.at("own_neutral");
    frame.own.found = own.at("found").get<bool>();
    frame.own.gains = read_triple(own.at("gains"));
    frame.own.residual = own.at("residual").get<float>();
    frame.own.confidence = own.at("confidence").get<float>();
    frame.flagged = entry.at("flagged").get<bool>();
    frame.own_neutral = entry.at("converted_with_own_neutral").get<bool>();
    return frame;
}

}  // namespace

// A linear search by exact, case-sensitive name; of two entries with one name the first wins. The
// pointer leads into `frames`, so it holds only while the solution lives and that vector is not
// changed.
const frame_solution* roll_solution::frame(const std::string& file) const
{
    for (const frame_solution& entry : frames)
        if (entry.file == file)
            return &entry;
    return nullptr;
}

roll_choice choice_for(const roll_solution& solution, const std::string& file)
{
    roll_choice choice;
    choice.roll = solution.roll;
    // Folders are dropped before the search: "scans/roll/a.tif" looks for "a.tif".
    const frame_solution* frame = solution.frame(std::filesystem::path(file).filename().string());
    // The frame's own neutral comes first, even when the roll has none. It is own_neutral that
    // decides, not `flagged`: a frame flagged but unsure takes the roll's gains.
    if (frame != nullptr && frame->own_neutral) {
        choice.gains = frame->own.gains;
        choice.own_neutral = true;
        choice.confidence = frame->own.confidence;
    } else if (solution.neutral) {
        choice.gains = solution.gains;
        choice.confidence = solution.neutral_confidence;
    }
    // A print exposure of 1.5 EV and an offset of -0.25 give 1.25; a frame that was not seen gets
    // 1.5. Without a print exposure the offset is not used either, and both fields stay as
    // roll_choice starts them.
    if (solution.print_exposure) {
        choice.offset = frame != nullptr ? frame->exposure_offset : 0.0f;
        choice.exposure = *solution.print_exposure + choice.offset;
    }
    return choice;
}

std::string roll_solution_text(const roll_solution& solution)
{
    json text{{"roll", solution.roll}, {"film_base", triple(solution.base)}};
    // A part that was not solved is written as null, not left out, since the reader requires the
    // keys "neutral" and "print_exposure".
    text["neutral"] = solution.neutral ? json{{"gains", triple(solution.gains)},
                                              {"confidence", as_written(solution.neutral_confidence)},
                                              {"frames", solution.neutral_frames}}
                                       : json(nullptr);
    text["print_exposure"] = solution.print_exposure ? json(as_written(*solution.print_exposure)) : json(nullptr);
    text["picture_size"] = solution.picture_size ? json{as_written((*solution.picture_size)[0]),
                                                        as_written((*solution.picture_size)[1])}
                                                 : json(nullptr);
    json frames = json::array();
    for (const frame_solution& frame : solution.frames)
        frames.push_back(frame_json(frame));
    text["frames"] = frames;
    // Bytes in a name that are not valid UTF-8 become replacement characters; the library's
    // default would throw instead.
    return text.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

roll_solution read_roll_solution(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw std::runtime_error(fmt::format("cannot read the roll solution \"{}\"", file.string()));
    std::stringstream bytes;
    bytes << stream.rdbuf();
    try {
        const json text = json::parse(bytes.str());
        roll_solution solution;
        solution.roll = text.at("roll").get<std::string>();
        solution.base = read_triple(text.at("film_base"));
        const json& neutral = text.at("neutral");
        if (!neutral.is_null()) {
            solution.neutral = true;
            solution.gains = read_triple(neutral.at("gains"));
            solution.neutral_confidence = neutral.at("confidence").get<float>();
            solution.neutral_frames = neutral.at("frames").get<int>();
            // Gains of zero or below are refused, and the negated comparison catches NaN as well.
            for (const float gain : solution.gains)
                if (!(gain > 0.0f))
                    throw std::runtime_error("a neutral gain that is not positive");
        }
        if (const json& exposure = text.at("print_exposure"); !exposure.is_null())
            solution.print_exposure = exposure.get<float>();
        // Solutions written before the picture's size was solved have none.
        if (const auto size = text.find("picture_size"); size != text.end() && !size->is_null()) {
            // at() throws on fewer than two values, and the size test below catches more. A share
            // of 1 is the whole frame and passes; 0 does not.
            const std::array<float, 2> shares{size->at(0).get<float>(), size->at(1).get<float>()};
            if (size->size() != 2 || !(shares[0] > 0.0f && shares[0] <= 1.0f && shares[1] > 0.0f && shares[1] <= 1.0f))
                throw std::runtime_error("a picture size that is not two shares of the frame");
            solution.picture_size = shares;
        }
        for (const json& entry : text.at("frames"))
            solution.frames.push_back(read_frame(entry));
        // Written as a negation so that NaN counts as beyond the range.
        const auto beyond = [](float ev) { return !(std::fabs(ev) <= MOST_EV); };
        if ((solution.print_exposure && beyond(*solution.print_exposure)) ||
            std::any_of(solution.frames.begin(), solution.frames.end(),
                        [&](const frame_solution& frame) { return beyond(frame.exposure_offset); }))
            throw std::runtime_error(fmt::format("an exposure beyond -{0}..{0} EV", MOST_EV));
        return solution;
    } catch (const std::exception& error) {
        // Parse errors, missing keys, wrong types and the range checks above all end here, so the
        // caller gets one exception type and the file's name.
        throw std::runtime_error(
            fmt::format("the roll solution \"{}\" cannot be used: {}", file.string(), error.what()));
    }
}

void write_roll_solution(const roll_solution& solution, const std::filesystem::path& file)
{
    // The whole text is built before replace_file is called, so a failure in making it leaves the
    // file untouched.
    std::string reason;
    if (!internal::replace_file(file.string(), roll_solution_text(solution), &reason))
        throw std::runtime_error(fmt::format("cannot write the roll solution \"{}\": {}", file.string(), reason));
}

}  // namespace lumaret
