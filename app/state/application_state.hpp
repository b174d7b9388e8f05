#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/dialogs/file_dialogs.hpp"
#include "app/roll/frame_choices.hpp"
#include "app/state/calibration_records.hpp"
#include "app/state/command_queue.hpp"
#include "app/state/commands.hpp"
#include "app/state/message_queue.hpp"
#include "app/state/preview_texture.hpp"
#include "core/conversion/conversion.hpp"
#include "core/film_base/picture_area.hpp"
#include "core/image/region.hpp"
#include "core/raw/thumbnail.hpp"
#include "core/roll/roll_solution.hpp"

namespace app {

// A region of a frame of the roll that should come out neutral grey.
struct neutral_pick {
    std::string path;
    lumaret::crop_region region;
};

// What a live preview, or the crop screen's positive of a frame, is rendered with:
// compared whole to tell whether the picture shown is the options' as they stand.
struct render_request {
    std::string frame;  // the crop screen's; empty for the live preview of the converted file
    int film = -1;
    int calibration_index = -1;
    lumaret::conversion_options options;
    bool automatic_base = true;
    std::array<float, 3> base_density{};
    std::size_t neutral_picks = 0;
    lumaret::crop_region crop;
    bool operator==(const render_request&) const = default;
};

// A measurement of the film base on a frame's RAW file, asked of the RAW thread.
struct base_measurement {
    std::string path;
    lumaret::crop_region region;  // in the frame as shown
    bool pending = false;
};

// The picture found on a frame for the crop screen, and how sure: its outline in
// sensor orientation, measured in the frame's heights (so that turning it keeps it a
// rectangle), and the frame's width over its height.
struct found_picture {
    bool sure = false;
    float confidence = 0.0f;
    lumaret::turned_rectangle outline;
    double aspect = 1.5;
    std::string failure;  // why the frame could not be looked at, if it could not
    std::optional<lumaret::density_triple> base;  // the user's film base it was found on; none: the frame's own
};

// A picture of the conversion screen shown large, over the whole window.
enum class picture_kind { NONE, INPUT, OUTPUT, POSITIVE };
struct enlarged_picture {
    picture_kind kind = picture_kind::NONE;
    std::size_t index = 0;     // among the inputs or the outputs
    bool actual_size = false;  // one picture pixel per screen pixel, panned by dragging
    ImVec2 focus{-1.0f, -1.0f};  // the point (in fractions) 100 % centres on next; negative for none
};

// The conversion part of the application state.
struct conversion_state {
    input_source source = input_source::FILE;
    std::string input_path;
    std::string output_path;
    lumaret::conversion_options options;
    float base_density[3] = {0.1f, 0.1f, 0.1f};
    bool automatic_base = true;  // found on the frames, in place of the densities above
    // The user's film base (typed or measured), or none when it is found on the frames.
    std::optional<lumaret::density_triple> user_base() const;
    // Where the film base was found or measured, per file, in the frame as shown.
    std::map<std::string, lumaret::crop_region> base_regions;
    std::string base_note;  // where the film base in use came from
    base_measurement base_request;
    std::vector<neutral_pick> neutral_picks;
    std::string color_choices;  // what neutral balance and automatic exposure chose last
    std::vector<std::string> frame_choices;  // ... for each positive written, in order
    std::vector<std::string> frame_outputs;  // the file of each positive written, in order
    float exposure_used = 0.0f; // EV the scene model applied last, automatic or not
    std::string warnings;       // what the last run warned of: clipping, a frame's own base, bare neutral regions
    std::string summary;        // of a folder run: what was written, skipped and failed, by name
    std::string roll_report;    // ... and what its analysis decided for the roll, line by line
    lumaret::roll_solution roll_solved;                      // ... and its solution, until another roll
    std::map<std::string, roll_frame_choice> roll_choices;  // the user's, by file name, for the next run
    std::string progress_text;  // what the bar says: "frame 3 of 12: DSC0042.NEF"
    std::vector<preview_texture> input_textures;
    message_queue<lumaret::thumbnail> input_thumbnails;
    std::vector<ImVec2> input_sizes;
    bool input_complete = false;
    std::vector<preview_texture> output_textures;
    message_queue<lumaret::internal::image_base<unsigned char>> output_thumbnails;
    // The live preview of a single file once decoded: its positive as the options now
    // stand (rendered from a reduced copy of the frame), and as last written ("before").
    bool live_available = false;
    message_queue<lumaret::internal::image_base<unsigned char>> live_images;
    message_queue<lumaret::internal::image_base<unsigned char>> before_images;
    std::vector<preview_texture> live_textures;    // at most one
    std::vector<preview_texture> before_textures;  // at most one
    std::optional<render_request> live_request;   // what the last RENDER was asked for
    std::optional<render_request> live_rendered;  // ... and what the preview shown was
    std::string live_failure;                      // why those options cannot be rendered, if they cannot
    bool showing_before = false;                   // the "before" is held down
    // Each frame converted within its picture as found, unless a crop is drawn on it
    // (on for a new session; one kept from before the choice existed keeps it off);
    // where the crop screen found each frame's picture, and the file it asked about last.
    bool automatic_crop = true;
    std::map<std::string, found_picture> found_pictures;
    std::map<std::string, lumaret::turned_rectangle> picture_outlines;  // moved or turned by hand, as above
    std::string picture_request;
    // The crop screen's positive of its frame, uncropped, when asked for.
    bool crop_positive = false;
    std::optional<render_request> frame_request;   // the frame and options last asked for
    std::optional<render_request> frame_rendered;  // ... and those of the picture shown
    std::string frame_failure;                    // why those cannot be rendered, if they cannot
    message_queue<lumaret::internal::image_base<unsigned char>> frame_images;
    std::vector<preview_texture> frame_textures;  // at most one
    std::vector<ImVec2> output_sizes;
    enlarged_picture enlarged;
    // A written positive read back to be shown at 100 %.
    std::string written_request;  // the file asked for
    std::string written_loaded;   // ... and the file of the picture below
    std::string written_failure;  // why it could not be shown
    message_queue<lumaret::internal::image_base<unsigned char>> written_images;
    std::vector<preview_texture> written_textures;  // at most one
    float spacing = 20.0f;
    bool output_complete = false;
    int selection_index = -1;
    std::vector<lumaret::crop_region> crop_regions;
    std::vector<std::string> input_files;  // the file of each preview
    std::vector<int> input_flips;          // ... and the camera's flip code of each
    bool keep_regions = false;             // the previews are made again for a new turn: regions stay
    // The screen's pending file dialogs; each kind replaces its previous one.
    std::unique_ptr<pfd::open_file> input_file_dialog;
    std::unique_ptr<pfd::select_folder> input_folder_dialog;
    std::unique_ptr<pfd::select_folder> output_folder_dialog;
};

// Everything the window and the workers share.
//
// state_mutex guards every field that a worker reads or writes: the conversion and
// calibration parts (options, paths, the film base published, results, summaries,
// warnings), the sets and the set chosen, the film, status and critical_error. The
// window's thread reads them under it, copies what it draws, and writes back what
// the user changed under it again. The message queues, the command queue and
// progress carry locks of their own. Only the window's thread touches view, mode,
// the dialogs and the textures' OpenGL names (workers retire textures under the lock;
// the window deletes them).
struct application_state {
    std::string configuration_file;  // the user's, which saves change
    std::vector<lumaret::configuration_layer> configuration_layers;
    std::map<std::string, std::string> film_files;
    std::vector<std::string> films;
    std::vector<std::string> black_and_white_films;  // those of `films` whose curves are monochrome
    int film = -1;
    std::vector<std::string> available_calibrations;
    std::vector<std::string> calibrated_sets;  // the sets fitted to a camera, light and film (not "Default")
    int calibration_index = -1;
    std::mutex state_mutex;
    command_queue<thread_identifier, command> commands;
    stage status = stage::NONE;
    stage previous = stage::NONE;
    std::string critical_error;
    lumaret::progress progress{0.0f, 1.0f, {}};
    float previous_progress = 0.0f;
    screen view = screen::NONE;
    operation_mode mode = operation_mode::NONE;
    conversion_state conversion;
    calibration_state calibration;
    std::string session_notice;  // what the last session held that was not restored, until read
    bool display_calibration_warning = false;
    bool calibration_warning_dismissed = false;  // for good, by the user
    // Textures a worker took out of the lists, waiting (under state_mutex) for the
    // window's thread, which alone may delete them.
    std::vector<preview_texture> retired_textures;
};

// What shapes the live preview's positive as the options now stand; state_mutex must
// be held.
render_request options_as_they_stand(const application_state& state);

// Returns the conversion part to idle; takes state_mutex itself.
void reset_state(application_state& state, bool clear_input, bool clear_crop);

// Moves every texture of `textures` to the retired list; state_mutex must be held.
void retire_textures(application_state& state, std::vector<preview_texture>& textures);

// A worker's failure: logged with the whole state, and its text kept for the window.
void report_fatal_error(application_state& state, thread_identifier identifier, const std::exception& error);

// Deletes the retired textures; only on the window's thread.
void delete_retired_textures(application_state& state);

}  // namespace app

template <>
struct fmt::formatter<app::application_state> : fmt::formatter<std::string_view> {
    format_context::iterator format(const app::application_state& state, format_context& context) const;
};
