#pragma once

#include <string_view>

// Every reader of outside input, fed bytes as a file's contents. A reader may refuse
// the bytes with an exception, which is what it should do; only crashes, hangs,
// unbounded reads and sanitizer reports are faults. Used by the fuzzers and by the
// regression test that replays what they found.
namespace lumaret::fuzzing {

void film_curves(std::string_view bytes);
void transform_file(std::string_view bytes);
void configuration(std::string_view bytes);
void reference_table(std::string_view bytes);
// Open, unpack, the embedded preview, the calibration decode and a small conversion.
void raw_file(std::string_view bytes);
// A scanner's TIFF, read at half and full size, and a small conversion.
void scan_file(std::string_view bytes);

}  // namespace lumaret::fuzzing
