#pragma once

#include <fmt/format.h>

namespace app {

enum class thread_identifier { NONE = 0, RAW = 1, CONVERT = 2, CALIBRATE = 3 };
// MEASURE: the RAW thread measures the film base the window asked for. RENDER: the
// conversion thread renders the live preview with the options as they stand;
// RENDER_FRAME the positive of the crop screen's frame; FIND_PICTURE where the picture
// lies on it. LOAD_WRITTEN: the RAW thread reads a written positive to be shown at 100 %.
enum class command {
    START = 1,
    REPEAT = 2,
    STOP = 3,
    CANCEL = 4,
    UPDATE = 5,
    MEASURE = 6,
    RENDER = 7,
    RENDER_FRAME = 8,
    LOAD_WRITTEN = 9,
    FIND_PICTURE = 10
};
enum class stage { NONE = 0, NOT_STARTED = 1, IN_PROGRESS = 2, COMPLETE = 3, PREVIEWED = 4 };
enum class operation_mode { NONE = 0, STANDARD = 1, REPEAT = 2 };
enum class screen { NONE = 0, CONVERT = 1, PREVIEW = 2, CALIBRATE = 3 };
enum class input_source { FILE = 0, DIRECTORY = 1 };

// The member's name, or "?" for any other value.
const char* to_string(thread_identifier value);
const char* to_string(command value);
const char* to_string(stage value);
const char* to_string(operation_mode value);
const char* to_string(screen value);
const char* to_string(input_source value);

}  // namespace app

template <typename T>
    requires requires(T value) { app::to_string(value); }
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
    auto format(T value, format_context& context) const
    {
        return fmt::formatter<std::string_view>::format(app::to_string(value), context);
    }
};
