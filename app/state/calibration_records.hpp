#pragma once

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/dialogs/file_select.hpp"
#include "app/state/commands.hpp"
#include "app/state/message_queue.hpp"
#include "app/state/preview_texture.hpp"
#include "core/calibration/selection.hpp"
#include "core/raw/thumbnail.hpp"

namespace app {

enum class task_type { NONE = 0, FILM_BASE = 1, COLOR_CHECKER = 2, TRANSFORM = 3, SAVE_TRANSFORM = 4 };
const char* to_string(task_type value);

// What the target's reference is: the Status M densities of its patches, or the
// colours of a chart from a file or built in.
enum class reference_kind { DENSITIES = 0, CHART_FILE = 1, COLORCHECKER = 2, COLORCHECKER_BEFORE_2014 = 3 };
const char* to_string(reference_kind value);
// A chart's colours rather than measured densities.
inline bool is_chart(reference_kind value)
{
    return value != reference_kind::DENSITIES;
}

// Which slot of the calibration state a result belongs to.
inline constexpr int FILM_BASE_IDENTIFIER = -1;
inline constexpr int COLOR_CHECKER_IDENTIFIER = 0;
inline constexpr int SAVE_IDENTIFIER = -3;
inline constexpr int NO_IDENTIFIER = -4;

// A request from the calibration screen to the calibration worker.
struct calibration_task {
    std::string filename;            // RAW file, or the configuration file for SAVE_TRANSFORM
    std::string reference_filename;  // reference densities or colours, or the set's name for SAVE_TRANSFORM
    reference_kind reference_type = reference_kind::DENSITIES;
    std::string curves_filename;
    int film_index = -1;
    task_type task = task_type::NONE;
    int indentifier = NO_IDENTIFIER;
    bool replace = false;  // SAVE_TRANSFORM: a set of that name is replaced
    std::array<double, 3> film_base{};
    std::vector<double> transform_linear;
    std::vector<double> transform_polynomial;
    std::vector<double> cct_linear;
    std::vector<double> cct_polynomial;
    std::vector<double> scene_linear;
    std::vector<double> scene_polynomial;
    std::vector<std::vector<double>> measured;
    std::vector<std::vector<double>> reference;
};

// The fitted matrices and their texts.
struct transform_data {
    std::vector<double> transform_linear;
    std::vector<double> transform_polynomial;
    std::vector<double> cct_linear;
    std::vector<double> cct_polynomial;
    std::vector<double> scene_linear;
    std::vector<double> scene_polynomial;
    std::vector<std::string> transform_labels;
    std::vector<std::string> cct_labels;
    std::vector<std::string> rms_errors_labels;
    std::vector<std::string> statistics_labels;
    std::vector<std::string> scene_statistics_labels;  // colour difference of the scene model
    std::vector<std::string> cross_validated_labels;   // the same, each patch fitted without it (chart fits)
    std::string fit_summary;                            // the form a chart fit kept, and the chart's exposure
};

// One input of a calibration (film base or colour target) and the worker's result for it.
struct color_checker_data {
    std::string filename;
    std::vector<double> measured;
    std::vector<std::string> measured_labels;
    std::vector<lumaret::selection> patches;
    std::string reference_filename;
    reference_kind reference_type = reference_kind::DENSITIES;
    std::vector<double> reference;
    int film_index = -1;
    std::vector<std::string> reference_labels;
    int identifier = NO_IDENTIFIER;
    transform_data transform;
    std::vector<double> corrected;
    std::vector<std::string> corrected_labels;
    std::unique_ptr<preview_texture> texture;
    std::string error_message;
    std::string warning;      // what the user should know of a result that stands
    bool name_taken = false;  // a save found a set of its name, saved meanwhile
};

// The calibration part of the application state.
struct calibration_state {
    std::string name;
    bool name_is_unique = false;
    std::string taken_name;  // a save found a set of this name saved meanwhile: replace it, or rename?
    color_checker_data film_base;
    color_checker_data color_checkers;
    message_queue<calibration_task> tasks;
    message_queue<color_checker_data> results;
    message_queue<lumaret::thumbnail> thumbnails;
    stage status = stage::NONE;
    std::unique_ptr<std::thread> worker;
    float cell_width = 0.0f;
    file_select file_selection;
};

// "(\"a\", \"b\")": a list of texts for log lines.
std::string vector_to_string(const std::vector<std::string>& list);

}  // namespace app

template <>
struct fmt::formatter<app::calibration_task> : fmt::formatter<std::string_view> {
    format_context::iterator format(const app::calibration_task& task, format_context& context) const;
};

template <>
struct fmt::formatter<app::transform_data> : fmt::formatter<std::string_view> {
    format_context::iterator format(const app::transform_data& data, format_context& context) const;
};

template <>
struct fmt::formatter<app::color_checker_data> : fmt::formatter<std::string_view> {
    format_context::iterator format(const app::color_checker_data& data, format_context& context) const;
};

template <>
struct fmt::formatter<app::calibration_state> : fmt::formatter<std::string_view> {
    format_context::iterator format(const app::calibration_state& state, format_context& context) const;
};
