/*
 * Gives the enumerators of the shared enums their names as text, which the generic formatter in
 * commands.hpp picks up so that these values can be passed straight to fmt. The results are string
 * literals: they stay valid for the whole run and must not be freed.
 */
#include "app/state/commands.hpp"

namespace app {

const char* to_string(thread_identifier value)
{
    switch (value) {
    case thread_identifier::NONE: return "NONE";
    case thread_identifier::RAW: return "RAW";
    case thread_identifier::CONVERT: return "CONVERT";
    case thread_identifier::CALIBRATE: return "CALIBRATE";
    }
    return "?";
}

// No command has the value 0, so a value-initialised command{} reads as "?" rather than "NONE".
const char* to_string(command value)
{
    switch (value) {
    case command::START: return "START";
    case command::REPEAT: return "REPEAT";
    case command::STOP: return "STOP";
    case command::CANCEL: return "CANCEL";
    case command::UPDATE: return "UPDATE";
    case command::MEASURE: return "MEASURE";
    case command::RENDER: return "RENDER";
    case command::RENDER_FRAME: return "RENDER_FRAME";
    case command::LOAD_WRITTEN: return "LOAD_WRITTEN";
    case command::FIND_PICTURE: return "FIND_PICTURE";
    }
    return "?";
}

const char* to_string(stage value)
{
    switch (value) {
    case stage::NONE: return "NONE";
    case stage::NOT_STARTED: return "NOT_STARTED";
    case stage::IN_PROGRESS: return "IN_PROGRESS";
    case stage::COMPLETE: return "COMPLETE";
    case stage::PREVIEWED: return "PREVIEWED";
    }
    return "?";
}

const char* to_string(operation_mode value)
{
    switch (value) {
    case operation_mode::NONE: return "NONE";
    case operation_mode::STANDARD: return "STANDARD";
    case operation_mode::REPEAT: return "REPEAT";
    }
    return "?";
}

// CONVERT and CALIBRATE are also names of threads, so a log line has to say which enum it prints.
const char* to_string(screen value)
{
    switch (value) {
    case screen::NONE: return "NONE";
    case screen::CONVERT: return "CONVERT";
    case screen::PREVIEW: return "PREVIEW";
    case screen::CALIBRATE: return "CALIBRATE";
    }
    return "?";
}

// There is no NONE here: a zero value is FILE.
const char* to_string(input_source value)
{
    switch (value) {
    case input_source::FILE: return "FILE";
    case input_source::DIRECTORY: return "DIRECTORY";
    }
    return "?";
}

}  // namespace app
