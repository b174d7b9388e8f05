/*
 * Renders the calibration records and their enums as text for log lines. The formatters nest: a
 * calibration_state holds two color_checker_data records, and each of those brings in its
 * transform_data and, if present, its preview texture. Parsing is inherited from the string_view
 * formatter, but the format functions write straight to the context's output, so a width or
 * alignment given by the caller has no effect.
 */
#include "app/state/calibration_records.hpp"

namespace app {

const char* to_string(task_type value)
{
    // There is no default case, so a compiler can warn when a new enumerator lacks a name; a value
    // outside the enum, such as a cast 9, falls out of the switch to "?".
    switch (value) {
    case task_type::NONE: return "NONE";
    case task_type::FILM_BASE: return "FILM_BASE";
    case task_type::COLOR_CHECKER: return "COLOR_CHECKER";
    case task_type::TRANSFORM: return "TRANSFORM";
    case task_type::SAVE_TRANSFORM: return "SAVE_TRANSFORM";
    }
    return "?";
}

const char* to_string(reference_kind value)
{
    switch (value) {
    case reference_kind::DENSITIES: return "DENSITIES";
    case reference_kind::CHART_FILE: return "CHART_FILE";
    case reference_kind::COLORCHECKER: return "COLORCHECKER";
    case reference_kind::COLORCHECKER_BEFORE_2014: return "COLORCHECKER_BEFORE_2014";
    }
    return "?";
}

std::string vector_to_string(const std::vector<std::string>& list)
{
    // An empty list gives "()". Quotes inside an element are not escaped, so the result is for
    // reading, not for parsing back.
    std::string text = "(";
    for (std::size_t i = 0; i < list.size(); ++i)
        text += (i == 0 ? "\"" : ", \"") + list[i] + "\"";
    return text + ")";
}

}  // namespace app

auto fmt::formatter<app::calibration_task>::format(const app::calibration_task& task, format_context& context) const
    -> format_context::iterator
{
    // In {::.3f} the second colon starts the format of the elements: {1, 0.25} prints as [1.000,
    // 0.250]. The two enums go through to_string by hand because the generic formatter in
    // commands.hpp finds only the overloads declared ahead of it.
    return fmt::format_to(
        context.out(),
        "(filename: \"{}\"; reference_filename: \"{}\"; reference_type: {}; task: {}; indentifier: {}; film_base: ({}, {}, {}); "
        "transform_linear: {::.3f}; transform_polynomial: {::.3f}; cct_linear: {::.3f}; cct_polynomial: {::.3f}; "
        "measured: {}; reference: {}; )",
        task.filename, task.reference_filename, app::to_string(task.reference_type), app::to_string(task.task), task.indentifier, task.film_base[0],
        task.film_base[1], task.film_base[2], task.transform_linear, task.transform_polynomial, task.cct_linear,
        task.cct_polynomial, task.measured, task.reference);
}

auto fmt::formatter<app::transform_data>::format(const app::transform_data& data, format_context& context) const
    -> format_context::iterator
{
    return fmt::format_to(context.out(),
                          "(transform_linear: {::.3f}; transform_polynomial: {::.3f}; cct_linear: {::.3f}; "
                          "cct_polynomial: {::.3f}; transform_labels: {}; rms_errors_labels: {})",
                          data.transform_linear, data.transform_polynomial, data.cct_linear, data.cct_polynomial,
                          app::vector_to_string(data.transform_labels),
                          app::vector_to_string(data.rms_errors_labels));
}

auto fmt::formatter<app::color_checker_data>::format(const app::color_checker_data& data,
                                                     format_context& context) const -> format_context::iterator
{
    // Measured values are rounded to whole numbers here, while reference keeps its full digits.
    // The texture pointer may be null; the "{}" then passed is an argument, not a format string,
    // so it is printed as it stands.
    return fmt::format_to(context.out(),
                          "(filename: \"{}\"; measured: {::.0f}; measured_labels: {}; patches: {}; "
                          "reference_filename: {}; reference: {}; reference_labels: {}; identifier: {}; "
                          "transform: {}; texture: {}; error_message: \"{}\")",
                          data.filename, data.measured, app::vector_to_string(data.measured_labels), data.patches,
                          data.reference_filename, data.reference, app::vector_to_string(data.reference_labels),
                          data.identifier, data.transform,
                          data.texture ? fmt::format("{}", *data.texture) : std::string("{}"), data.error_message);
}

auto fmt::formatter<app::calibration_state>::format(const app::calibration_state& state,
                                                    format_context& context) const
    -> format_context::iterator
{
    // The queues appear as counts, not contents. Each size() locks its own queue and lets go
    // before the next, so the three counts may belong to different moments. The other fields are
    // read without a lock taken here, so the caller must hold state_mutex while workers run.
    return fmt::format_to(context.out(),
                          "(name: \"{}\"; name_is_unique: {}; film_base: {}; color_checkers: {}; tasks size: {}; "
                          "results size: {}; thumbnails size: {}; status: {}; worker: {}; cell_width: {:.0f})",
                          state.name, state.name_is_unique, state.film_base, state.color_checkers,
                          state.tasks.size(), state.results.size(), state.thumbnails.size(), state.status,
                          fmt::ptr(state.worker.get()), state.cell_width);
}
