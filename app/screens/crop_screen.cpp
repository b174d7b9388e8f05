/*
 * Draws the crop screen on each pass and turns mouse drags into regions, holding the state's lock
 * throughout. One image is shown, the negative or its rendered positive, and two flags decide
 * whether a drag measures film base, picks a neutral region or draws the crop. Regions are kept as
 * fractions from 0 to 1 of the image, while the picture's outline is kept in frame heights and
 * passes through outline_view to reach the screen. The outline's handles are handled before the
 * crop drag, as they can block it. Rendering, finding and measuring are left to other threads by
 * command.
 */
#include "app/screens/crop_screen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/screens/preview_panel.hpp"
#include "app/widgets/shared_widgets.hpp"
#include "app/widgets/widgets.hpp"
#include "core/image/orientation.hpp"

namespace app {

namespace {

// An alpha of 150 out of 255 leaves about four tenths of the image visible under the mask.
constexpr ImU32 CROP_MASK_COLOR = IM_COL32(0, 0, 0, 150);
constexpr ImU32 BASE_RECTANGLE_COLOR = IM_COL32(0, 255, 255, 255);
constexpr ImU32 NEUTRAL_RECTANGLE_COLOR = IM_COL32(255, 0, 255, 255);
constexpr ImU32 NO_IMAGE_COLOR = IM_COL32(0, 130, 216, 255);
constexpr ImU32 FOUND_PICTURE_COLOR = IM_COL32(80, 255, 80, 255);
constexpr ImU32 NOTE_BACKGROUND = IM_COL32(0, 0, 0, 170);
// Screen pixels around the image in which the mouse still counts, so that a drag can reach the
// very edge.
constexpr float SELECTION_MARGIN = 10.0f;

// A picked region covers some area, not just the point of a click.
bool is_region(const lumaret::crop_region& region)
{
    // Needs ordered corners: with x1 left of x0 the difference is negative and the region is
    // refused. On a view 1000 pixels wide, 0.002 is 2 pixels.
    return region.x1 - region.x0 > 0.002f && region.y1 - region.y0 > 0.002f;
}

// Values kept for the whole run: which tool is in use and the region being drawn.
struct crop_tools {
    // The two flags are not on together, because the buttons that set them are drawn just while
    // both are off.
    bool picking_base = false;
    bool picking_neutral = false;
    // Shared by both tools as the rectangle in progress; FULL_IMAGE stands for nothing drawn yet.
    lumaret::crop_region base_region = FULL_IMAGE;
};

bool near_image(const ImVec2& mouse, const ImVec2& pos, const ImVec2& size)
{
    return pos.x - SELECTION_MARGIN < mouse.x && mouse.x < pos.x + size.x + SELECTION_MARGIN &&
           pos.y - SELECTION_MARGIN < mouse.y && mouse.y < pos.y + size.y + SELECTION_MARGIN;
}

// Turns a screen point into a fraction of the image: with the image at 100 and 600 wide, a mouse
// at 250 gives 0.25. Points in the margin are clamped, so 95 gives 0. The size must not be zero.
ImVec2 fraction_of(const ImVec2& mouse, const ImVec2& pos, const ImVec2& size)
{
    return ImVec2(std::clamp((mouse.x - pos.x) / size.x, 0.0f, 1.0f), std::clamp((mouse.y - pos.y) / size.y, 0.0f, 1.0f));
}

// The width leaves a quarter of the text's width on each side, and the height equals that of a
// framed widget, so the buttons line up with the checkboxes in the row.
ImVec2 tool_button_size(const char* label)
{
    const ImVec2 text = ImGui::CalcTextSize(label);
    return ImVec2(1.5f * text.x, text.y + 2.0f * ImGui::GetStyle().FramePadding.y);
}

// Draws a 3:2 placeholder; box is its height, and x and y are positions in the window.
void no_image(float x, float y, float box)
{
    ImGui::SetCursorPos(ImVec2(x, y));
    // The draw list works in screen coordinates, so the position is read back after the cursor is
    // set.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 size(1.5f * box, box);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRect(min, ImVec2(min.x + size.x, min.y + size.y), NO_IMAGE_COLOR);
    ImFont* font = ImGui::GetFont();
    const float font_size = 1.5f * ImGui::GetFontSize();
    // Measured with the font at its enlarged size; the plain CalcTextSize would use the normal
    // size and put the text off centre.
    const ImVec2 text = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, "No Image");
    draw->AddText(font, font_size, ImVec2(min.x + (size.x - text.x) / 2.0f, min.y + (size.y - text.y) / 2.0f),
                  NO_IMAGE_COLOR, "No Image");
    // Draw list shapes are not items. The dummy takes up the space and gives the name and tooltip
    // something to attach to.
    ImGui::Dummy(size);
    name_item("No Image");
    item_tooltip("The RAW file does not have a preview.");
}

// A picture's outline as the screen shows it: points of the frame, in its heights
// and sensor orientation, to the screen and back.
struct outline_view {
    lumaret::frame_orientation orientation;
    // The frame's width over its height. In frame heights x runs from 0 to this value and y from 0
    // to 1.
    double aspect = 1.5;
    ImVec2 image_pos, image_size;

    ImVec2 on_screen(double x, double y) const
    {
        // Only x needs scaling: with an aspect of 1.5, x = 0.75 becomes 0.5, the middle. The point
        // is then passed as a region whose corners coincide, so that the orientation code for
        // regions serves for points too.
        const float u = float(x / aspect), v = float(y);
        const lumaret::crop_region shown = lumaret::shown_region({u, v, u, v, false}, orientation);
        return ImVec2(image_pos.x + shown.x0 * image_size.x, image_pos.y + shown.y0 * image_size.y);
    }

    std::array<double, 2> on_frame(const ImVec2& screen) const
    {
        // The inverse of on_screen. fraction_of clamps, so a mouse beyond the image gives a point
        // on the frame's edge and not one outside it.
        const ImVec2 at = fraction_of(screen, image_pos, image_size);
        const lumaret::crop_region sensor = lumaret::sensor_region({at.x, at.y, at.x, at.y, false}, orientation);
        return {sensor.x0 * aspect, double(sensor.y0)};
    }
};

// A point of the outline from its centre along its sides (p along the width, q along
// the height), in the frame.
std::array<double, 2> outline_point(const lumaret::turned_rectangle& outline, double p, double q)
{
    // A plain rotation about the centre. With an angle of 90, p = 0.5 and q = 0 land 0.5 below the
    // centre, since y grows downwards; positive angles therefore turn clockwise.
    const double angle = outline.angle * std::numbers::pi / 180.0;
    return {outline.centre_x + std::cos(angle) * p - std::sin(angle) * q,
            outline.centre_y + std::sin(angle) * p + std::cos(angle) * q};
}

// The handles of an outline, by where they sit on it (p and q in halves of its width
// and height): the corners, the middles of the sides, and beyond its top the handle
// that turns it.
struct outline_handle {
    const char* name;
    // Each non-zero value also tells dragged which side moves: -1 the left or top one, 1 the right
    // or bottom one. A corner moves two sides.
    int p, q;  // -1, 0 or 1; q = -2 for the turning handle
};
// The names double as ImGui ids within the window, so they have to differ from each other.
constexpr outline_handle HANDLES[] = {
    {"picture left", -1, 0},          {"picture right", 1, 0},         {"picture top", 0, -1},
    {"picture bottom", 0, 1},         {"picture top left", -1, -1},    {"picture top right", 1, -1},
    {"picture bottom left", -1, 1},   {"picture bottom right", 1, 1},  {"picture turn", 0, -2},
};
constexpr float HANDLE_SIZE = 12.0f;
// Keeps a side from being dragged onto or past the one opposite.
constexpr double SMALLEST_SIDE = 0.05;  // of the frame's height
constexpr double MOST_HAND_TURN = 45.0;  // degrees

// The outline with one handle dragged to a point of the frame: a side or a corner
// moves and the side opposite stays; the turning handle turns it about its centre.
lumaret::turned_rectangle dragged(lumaret::turned_rectangle outline, const outline_handle& handle,
                                  const std::array<double, 2>& to)
{
    // The target point as seen from the centre, still along the frame's axes.
    const double dx = to[0] - outline.centre_x, dy = to[1] - outline.centre_y;
    // Tested first because -2 is also below zero and would otherwise move the top side.
    if (handle.q == -2) {
        // The handle sits straight above the centre when the outline is square.
        const double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi + 90.0;
        // The sum can reach 270, so it is first brought to within half a turn and then limited. A
        // point straight left of the centre gives 180 + 90 = 270, which becomes -90 and is held at
        // -45.
        outline.angle = std::clamp(angle - 360.0 * std::round(angle / 360.0), -MOST_HAND_TURN, MOST_HAND_TURN);
        return outline;
    }
    const double angle = outline.angle * std::numbers::pi / 180.0;
    // The inverse of the rotation in outline_point: it gives the target along the outline's own
    // sides, where moving a side changes a single number.
    const double p = std::cos(angle) * dx + std::sin(angle) * dy, q = -std::sin(angle) * dx + std::cos(angle) * dy;
    double left = -outline.width / 2.0, right = outline.width / 2.0;
    double top = -outline.height / 2.0, bottom = outline.height / 2.0;
    if (handle.p < 0)
        left = std::min(p, right - SMALLEST_SIDE);
    if (handle.p > 0)
        right = std::max(p, left + SMALLEST_SIDE);
    if (handle.q < 0)
        top = std::min(q, bottom - SMALLEST_SIDE);
    if (handle.q > 0)
        bottom = std::max(q, top + SMALLEST_SIDE);
    // The centre moves to the middle of the new sides, using the old centre and angle they were
    // measured from. If the left side goes from -0.5 to -0.3, the width becomes 0.8 and the centre
    // shifts by 0.1, which leaves the right side at 0.5.
    const std::array<double, 2> centre = outline_point(outline, (left + right) / 2.0, (top + bottom) / 2.0);
    return {centre[0], centre[1], right - left, bottom - top, outline.angle};
}

// The picture found on the frame, or as moved by hand, drawn turned as it lies with
// handles to move its sides and corners and to turn it; what automatic crop makes of
// it, written over the image's top left corner. True while a handle is held or
// under the mouse, when the mouse draws no crop.
bool edit_found_picture(conversion_state& conversion, const std::string& file, const found_picture& found,
                        const outline_view& view)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const auto drawn = conversion.picture_outlines.find(file);
    // An outline moved by hand takes the place of what was found, even where the search failed or
    // was unsure.
    const bool by_hand = drawn != conversion.picture_outlines.end();
    std::string said;
    bool handling = false;
    if (!by_hand && !found.failure.empty()) {
        said = "Picture not looked for: " + found.failure;
    } else if (!by_hand && !found.sure) {
        // Here and on failure there is just the note: no outline or handles are drawn, and
        // handling stays false, so the mouse can draw a crop.
        said = fmt::format("Picture not found surely (confidence {:.2f}): converted uncropped", found.confidence);
    } else {
        // A copy, because the drag below writes to picture_outlines. The handles drawn after it
        // must still follow the same shape in this pass.
        const lumaret::turned_rectangle outline = by_hand ? drawn->second : found.outline;
        const auto screen_at = [&](double p, double q) {
            const std::array<double, 2> at = outline_point(outline, p * outline.width / 2.0, q * outline.height / 2.0);
            return view.on_screen(at[0], at[1]);
        };
        // Listed in order round the outline; any other order would make the closed line cross
        // itself.
        const ImVec2 corners[4] = {screen_at(-1, -1), screen_at(1, -1), screen_at(1, 1), screen_at(-1, 1)};
        draw->AddPolyline(corners, 4, FOUND_PICTURE_COLOR, ImDrawFlags_Closed, 2.0f);
        const ImVec2 top = screen_at(0, -1);
        // The turning handle a little beyond the top side, as the screen shows it.
        const ImVec2 centre = screen_at(0, 0);
        // The distance in pixels from the centre to the top side. Dividing by it makes the step
        // below 24 pixels long, whatever the size of the image or outline.
        const float reach = std::hypot(top.x - centre.x, top.y - centre.y);
        const ImVec2 turning(top.x + (top.x - centre.x) * 24.0f / reach, top.y + (top.y - centre.y) * 24.0f / reach);
        draw->AddLine(top, turning, FOUND_PICTURE_COLOR, 1.0f);
        for (const outline_handle& handle : HANDLES) {
            const ImVec2 at = handle.q == -2 ? turning : screen_at(handle.p, handle.q);
            // Centres a 12 pixel button on the handle. This moves ImGui's cursor, so whatever is
            // drawn after the outline has to set its own position.
            ImGui::SetCursorScreenPos(ImVec2(at.x - HANDLE_SIZE / 2.0f, at.y - HANDLE_SIZE / 2.0f));
            ImGui::InvisibleButton(handle.name, ImVec2(HANDLE_SIZE, HANDLE_SIZE));
            name_item(handle.name);
            const bool active = ImGui::IsItemActive();
            // Hovering counts as well as holding, so the crop drag is already blocked before the
            // press that takes hold of a handle.
            handling = handling || active || ImGui::IsItemHovered();
            if (handle.q == -2)
                draw->AddCircleFilled(at, HANDLE_SIZE / 2.0f, FOUND_PICTURE_COLOR);
            else
                draw->AddRectFilled(ImVec2(at.x - 4.0f, at.y - 4.0f), ImVec2(at.x + 4.0f, at.y + 4.0f),
                                    FOUND_PICTURE_COLOR);
            // A threshold of zero makes the handle follow the mouse from the press on, without
            // ImGui's usual dead distance. The new outline is stored under the file and drawn from
            // the next pass.
            if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f))
                conversion.picture_outlines[file] = dragged(outline, handle, view.on_frame(ImGui::GetIO().MousePos));
        }
        // Its turn as shown: any side's, within 45 degrees of square.
        float turn = std::atan2(corners[1].y - corners[0].y, corners[1].x - corners[0].x) * 180.0f / float(M_PI);
        // Takes off the nearest quarter turn: 92 becomes 2, and 178.5 becomes -1.5.
        turn -= 90.0f * std::round(turn / 90.0f);
        const char* whose = by_hand ? "Picture outlined by hand" : "Picture found";
        // Below 0.05 the figure would be printed as 0.0, so no turn is mentioned.
        said = std::fabs(turn) < 0.05f
                   ? fmt::format("{}: converted within it", whose)
                   : fmt::format("{}, turned {:+.1f} degrees: converted within it, set upright", whose, turn);
    }
    const ImVec2 text = ImGui::CalcTextSize(said.c_str());
    const float pad = ImGui::GetStyle().FramePadding.x;
    const ImVec2 corner(view.image_pos.x + pad, view.image_pos.y + pad);
    // Drawn after the outline and handles, so the note stays readable where they overlap.
    draw->AddRectFilled(corner, ImVec2(corner.x + text.x + 2.0f * pad, corner.y + text.y + 2.0f * pad),
                        NOTE_BACKGROUND);
    draw->AddText(ImVec2(corner.x + pad, corner.y + pad), FOUND_PICTURE_COLOR, said.c_str());
    name_value("found picture", said);
    return handling;
}

}  // namespace

void order_corners(lumaret::crop_region& region)
{
    if (region.x0 > region.x1)
        std::swap(region.x0, region.x1);
    if (region.y0 > region.y1)
        std::swap(region.y0, region.y1);
}

// The press sets the first corner and holding moves the second, so the corners may be out of order
// until the caller orders them. The result is true for a release of the button anywhere, near the
// image or not; callers have to look at the region to know whether something was drawn.
bool selection_rectangle(lumaret::crop_region& region, const ImVec2& image_pos, const ImVec2& image_size,
                         ImU32 color, bool mask, int mouse_button)
{
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool near = near_image(mouse, image_pos, image_size);
    if (ImGui::IsMouseClicked(mouse_button) && near) {
        const ImVec2 corner = fraction_of(mouse, image_pos, image_size);
        region.x0 = corner.x;
        region.y0 = corner.y;
    }
    // Also runs in the pass of the press, so a new region starts as a single point. When the mouse
    // leaves the margin the second corner stays where it was last.
    if (ImGui::IsMouseDown(mouse_button) && near) {
        const ImVec2 corner = fraction_of(mouse, image_pos, image_size);
        region.x1 = corner.x;
        region.y1 = corner.y;
    }
    // Compared without the excluded flag, so that an excluded frame with no crop is not taken for
    // one with a drawn region.
    const lumaret::crop_region shape{region.x0, region.y0, region.x1, region.y1, false};
    if (!(shape == FULL_IMAGE))
        draw_mask(region, image_pos, image_size, color, mask);
    return ImGui::IsMouseReleased(mouse_button);
}

void draw_mask(lumaret::crop_region region, const ImVec2& image_pos, const ImVec2& image_size, ImU32 color,
               bool filled)
{
    // The region came by value, so ordering it here does not disturb the caller's, whose first
    // corner must remain the anchor of a running drag.
    order_corners(region);
    const ImVec2 min(image_pos.x + region.x0 * image_size.x, image_pos.y + region.y0 * image_size.y);
    const ImVec2 max(image_pos.x + region.x1 * image_size.x, image_pos.y + region.y1 * image_size.y);
    const ImVec2 image_max(image_pos.x + image_size.x, image_pos.y + image_size.y);
    // The window's own list: what lies over the window (the large view, a popup) hides it.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (!filled) {
        draw->AddRect(min, max, color, 0.0f, 0, 1.0f);
        return;
    }
    // Left and right strips take the full height, and the upper and lower ones just the width
    // between them. They must not overlap, as a translucent colour laid twice would show darker.
    draw->AddRectFilled(image_pos, ImVec2(min.x, image_max.y), color);
    draw->AddRectFilled(ImVec2(min.x, image_pos.y), ImVec2(max.x, min.y), color);
    draw->AddRectFilled(ImVec2(max.x, image_pos.y), image_max, color);
    draw->AddRectFilled(ImVec2(min.x, max.y), ImVec2(max.x, image_max.y), color);
}

void draw_base_region(const conversion_state& conversion, const std::string& path, const ImVec2& image_pos,
                      const ImVec2& image_size, const lumaret::crop_region& shown)
{
    lumaret::crop_region region;
    // A request still being measured comes before a stored region, so the rectangle stays visible
    // while the work goes on. With neither for this path nothing is drawn.
    if (conversion.base_request.pending && conversion.base_request.path == path)
        region = conversion.base_request.region;
    else if (const auto found = conversion.base_regions.find(path); found != conversion.base_regions.end())
        region = found->second;
    else
        return;
    // Rescales from the whole image to the part on view: with x from 0.25 to 0.75 shown, 0.5
    // becomes 0.25 / 0.5 = 0.5. The shown part must have some width and height.
    const float width = shown.x1 - shown.x0, height = shown.y1 - shown.y0;
    const lumaret::crop_region visible{std::clamp((region.x0 - shown.x0) / width, 0.0f, 1.0f),
                                       std::clamp((region.y0 - shown.y0) / height, 0.0f, 1.0f),
                                       std::clamp((region.x1 - shown.x0) / width, 0.0f, 1.0f),
                                       std::clamp((region.y1 - shown.y0) / height, 0.0f, 1.0f), false};
    // A region wholly outside the view is clamped to the same edge at both ends and so has no area
    // left.
    if (visible.x1 > visible.x0 && visible.y1 > visible.y0)
        draw_mask(visible, image_pos, image_size, BASE_RECTANGLE_COLOR, false);
}

void render_crop(application_state& state, const ImVec2& avail, float font_size)
{
    // Static, so the chosen tool and a half-drawn rectangle outlive the single pass.
    static crop_tools measurement;
    // The preview worker adds images and regions and the conversion worker reads the
    // regions under this lock; nothing below waits for anything.
    const std::lock_guard lock(state.state_mutex);
    conversion_state& conversion = state.conversion;
    add_textures(state);

    const int count = int(conversion.input_textures.size());
    const bool directory = conversion.source == input_source::DIRECTORY;
    // The index counts from 0 and the title from 1. A lone image gets no numbering.
    const std::string title = count < 2 ? std::string("Preview and Crop")
                                        : fmt::format("Preview and Crop:  image {} of {}",
                                                      conversion.selection_index + 1, count);
    separator_text(title.c_str());
    name_value("crop title", title);

    const float top = ImGui::GetCursorPosY();
    const float s = conversion.spacing;
    const ImVec2 cancel_size = button_size("Cancel", font_size);
    const ImVec2 done_size = button_size("Done", font_size);
    const float button_height = cancel_size.y;
    // The layout is worked out from the bottom up, and the image gets what is left. With 800
    // available, buttons of 30, a spacing of 10 and top at 40, the buttons sit at 760 and the
    // image box is 720 - 30 - 60 = 630 high.
    const float button_y = avail.y - button_height - s;
    // Centres Cancel and Done as a pair, with one spacing between them.
    const float button_x = (avail.x - (done_size.x + cancel_size.x + s)) / 2.0f;
    const float box_height = (button_y - top) - 3.0f * s - 2.0f * button_height;
    const bool valid_selection = conversion.selection_index >= 0 && conversion.selection_index < count;
    // Regions are added as images are visited. This has to come before the pointer is taken, since
    // growing the vector may move its elements.
    if (valid_selection && int(conversion.crop_regions.size()) <= conversion.selection_index)
        conversion.crop_regions.resize(std::size_t(conversion.selection_index) + 1);
    lumaret::crop_region* current =
        valid_selection ? &conversion.crop_regions[std::size_t(conversion.selection_index)] : nullptr;
    // Read once, so the tint, tooltip and disabled buttons agree for the whole pass even if the
    // checkbox further down is clicked.
    const bool excluded = current != nullptr && current->excluded;

    ImVec2 image_pos(0.0f, 0.0f);
    // A 3:2 size for when no image can be measured; the tool row is placed by it as well.
    ImVec2 image_size(1.5f * box_height, box_height);
    bool handling = false;  // a handle of the picture's outline is under the mouse or held
    float image_x = (avail.x - 1.5f * box_height) / 2.0f;
    if (count == 0) {
        no_image(image_x, top + s, box_height);
    } else if (valid_selection) {
        // The frame's positive, uncropped, when asked for and rendered; else the negative.
        const std::size_t index = std::size_t(conversion.selection_index);
        const std::string file = index < conversion.input_files.size() ? conversion.input_files[index] : "";
        // The last rendered frame has to be this very file. Without that test, moving to another
        // image would show the former one's positive until the new one was ready.
        const bool rendered = conversion.crop_positive && !file.empty() && conversion.frame_rendered &&
                              conversion.frame_rendered->frame == file;
        const bool positive = rendered && conversion.frame_failure.empty() && !conversion.frame_textures.empty();

        if (conversion.crop_positive && !file.empty()) {
            // Built on each pass from the present options and sent just when it differs from the
            // last one and none is waiting. A change made while one waits is not lost, as the
            // comparison is made again next time.
            render_request request = options_as_they_stand(state);
            request.frame = file;
            if (request != conversion.frame_request &&
                !state.commands.exists(thread_identifier::CONVERT, command::RENDER_FRAME)) {
                // Stored before the command is sent, so the request is in place when the CONVERT
                // thread takes the command up.
                conversion.frame_request = std::move(request);
                state.commands.send(thread_identifier::CONVERT, command::RENDER_FRAME);
            }
        }
        name_value("crop shows", positive ? "positive" : "negative");
        const preview_texture& texture = positive ? conversion.frame_textures.front() : conversion.input_textures[index];
        image_size = fit(ImVec2(float(texture.width), float(texture.height)), ImVec2(avail.x, box_height));
        image_x = (avail.x - image_size.x) / 2.0f;
        ImGui::SetCursorPos(ImVec2(image_x, top + s));
        // Screen coordinates, which the mouse position and the draw list share; all drags and
        // rectangles below depend on it.
        image_pos = ImGui::GetCursorScreenPos();
        ImGui::Image(texture.id(), image_size, ZEROS,
                     ONES, excluded ? TINT_COLOR_DISABLED : TINT_COLOR_ENABLED, BORDER_COLOR);
        name_item("crop image");
        if (rendered && !conversion.frame_failure.empty()) {
            // Below the negative shown in its place.
            const std::string reason = "Cannot render the positive: " + conversion.frame_failure;
            // Starts at the image's left edge and wraps at its right one.
            ImGui::SetCursorPosX(image_x);
            ImGui::PushTextWrapPos(image_x + image_size.x);
            ImGui::TextUnformatted(reason.c_str());
            ImGui::PopTextWrapPos();
            name_value("crop positive failure", conversion.frame_failure);
        }
        item_tooltip(excluded ? "This image will not be converted. Uncheck \"Exclude from conversion\" if you wish "
                                "it to be processed."
                     : measurement.picking_base    ? "Select a region of the image containing only film base."
                     : measurement.picking_neutral ? "Select a region of the image that should be neutral grey."
                                                : "Select a region of the image to be converted.");
        // Where automatic crop finds the picture, on a frame with no crop drawn.
        if (conversion.automatic_crop && !file.empty() && current != nullptr && *current == FULL_IMAGE &&
            !measurement.picking_base && !measurement.picking_neutral) {
            const auto found = conversion.found_pictures.find(file);
            if (found != conversion.found_pictures.end()) {
                // Without a recorded flip for this image the orientation rests on the options
                // alone.
                const int flip = index < conversion.input_flips.size() ? conversion.input_flips[index] : 0;
                const outline_view view{
                    lumaret::orientation_for(conversion.options.rotation, conversion.options.mirror, flip),
                    found->second.aspect, image_pos, image_size};
                handling = edit_found_picture(conversion, file, found->second, view);
            }
            // Found again once the user's film base changes: the picture is what lies
            // denser than the base. The outline found before shows meanwhile.
            const bool up_to_date = found != conversion.found_pictures.end() &&
                                    found->second.base == conversion.user_base();
            // There is one request slot for one file. Waiting until no such command is queued
            // keeps a request from being overwritten before it is taken up.
            if (!up_to_date && !state.commands.exists(thread_identifier::CONVERT, command::FIND_PICTURE)) {
                conversion.picture_request = file;
                state.commands.send(thread_identifier::CONVERT, command::FIND_PICTURE);
            }
        }
    }

    // The tool row, one button height above the button row.
    const float frame_height = ImGui::GetFrameHeight();
    ImGui::SetCursorPos(ImVec2(image_x, button_y - button_height));
    if (measurement.picking_base) {
        const char* labels[] = {"red", "green", "blue"};
        // Kept to detect an edit: the densities are compared with these after the input has been
        // drawn.
        const float before[3] = {conversion.base_density[0], conversion.base_density[1], conversion.base_density[2]};
        base_color_input(conversion.base_density, labels, 0.0f);
        // Typed densities are the user's own film base.
        if (!std::equal(before, before + 3, conversion.base_density))
            conversion.automatic_base = false;
        ImGui::SameLine(0.0f, frame_height);
        // A pending measurement comes first. Typed densities also read as "Measured", because they
        // turn automatic_base off.
        const char* status = conversion.base_request.pending ? "Measuring on the RAW file..."
                             : conversion.automatic_base  ? "Drag over bare film to measure"
                                                          : "Measured";
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(status);
        name_value("film base status", status);
        ImGui::SameLine(0.0f, 2.0f * frame_height);
        if (named_button("Done##film base", tool_button_size("Done")))
            measurement.picking_base = false;
        item_tooltip("Finish measuring film base and return to image preview and crop.");
    } else if (measurement.picking_neutral) {
        const std::string picked = fmt::format("Neutral regions: {}", conversion.neutral_picks.size());
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(picked.c_str());
        name_value("neutral regions", picked);
        ImGui::SameLine(0.0f, 2.0f * frame_height);
        // Covers just the Clear button; Done has to stay available with no picks, as it is the way
        // out of the tool.
        ImGui::BeginDisabled(conversion.neutral_picks.empty());
        if (named_button("Clear##neutral", tool_button_size("Clear")))
            conversion.neutral_picks.clear();
        ImGui::EndDisabled();
        item_tooltip("Forget the regions picked as neutral.");
        ImGui::SameLine(0.0f, frame_height);
        if (named_button("Done##neutral", tool_button_size("Done")))
            measurement.picking_neutral = false;
        item_tooltip("Finish picking neutral regions and return to image preview and crop.");
    } else {
        const ImVec2 measure_size = tool_button_size("Measure Film Base");
        // An excluded frame offers neither tool, and without images there is nothing to drag on.
        ImGui::BeginDisabled(count == 0 || excluded);
        if (named_button("Measure Film Base", measure_size))
            measurement.picking_base = true;
        ImGui::EndDisabled();
        item_tooltip("Click to select a region of the image containing film base.");
        ImGui::SameLine();
        ImGui::BeginDisabled(count == 0 || excluded);
        if (named_button("Pick Neutral", tool_button_size("Pick Neutral")))
            measurement.picking_neutral = true;
        ImGui::EndDisabled();
        item_tooltip("Click, then select regions of this roll's images that should come out neutral grey. Every "
                     "frame of the roll is balanced on them.");
        ImGui::SameLine();
        ImGui::BeginDisabled(count == 0 || state.film < 0);
        // The click just sets the flag; the request for a render is made further up on the next
        // pass.
        ImGui::Checkbox("Show Positive", &conversion.crop_positive);
        ImGui::EndDisabled();
        name_item("Show Positive");
        item_tooltip(state.film < 0 ? "Choose the film stock first."
                                    : "Show this frame as a positive with the options as they stand (rendered from "
                                      "the RAW file), to crop and pick neutrals on.");
        ImGui::SameLine();
        ImGui::BeginDisabled(count == 0);
        ImGui::Checkbox("Auto##crop", &conversion.automatic_crop);
        ImGui::EndDisabled();
        name_item("Auto Crop");
        item_tooltip("Convert each frame within its picture as found: inside the rebate, the sprocket holes and the "
                     "holder, set upright when turned. Drag the outline's sides and corners to move them, its round "
                     "handle to turn it. A frame whose picture is not found surely is converted whole; a crop drawn "
                     "on a frame wins.");
        const std::string shown_file = valid_selection && std::size_t(conversion.selection_index) <
                                                               conversion.input_files.size()
                                           ? conversion.input_files[std::size_t(conversion.selection_index)]
                                           : std::string();
        // Offered just when this frame has an outline moved by hand. Erasing it lets
        // edit_found_picture fall back to the one found.
        if (conversion.automatic_crop && conversion.picture_outlines.count(shown_file) > 0) {
            ImGui::SameLine();
            if (named_button("Reset Outline", tool_button_size("Reset Outline")))
                conversion.picture_outlines.erase(shown_file);
            item_tooltip("Forget the outline moved by hand: the picture as found.");
        }
        // Just for directories, where leaving out one image still leaves others to convert.
        if (directory && current != nullptr) {
            // Right-aligned under the image, or just after the last tool when the image is narrow.
            const float last_end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
            // The gap is what remains after the label, the box and the space between them. With
            // the image's right edge at 1100, the last tool ending at 700 and widths of 160, 20
            // and 4, it is 216.
            ImGui::SameLine(0.0f, std::max(ImGui::GetStyle().ItemSpacing.x,
                                           image_x + image_size.x - last_end -
                                               ImGui::CalcTextSize("Exclude From Conversion").x -
                                               ImGui::GetFrameHeight() - ImGui::GetStyle().ItemInnerSpacing.x));
            ImGui::Checkbox("Exclude From Conversion", &current->excluded);
            name_item("Exclude From Conversion");
            item_tooltip("Tick this box to skip the current image.");
        }
    }

    if (measurement.picking_neutral) {
        if (valid_selection &&
            selection_rectangle(measurement.base_region, image_pos, image_size, NEUTRAL_RECTANGLE_COLOR, false,
                                ImGuiMouseButton_Left) &&
            !(measurement.base_region == FULL_IMAGE)) {
            order_corners(measurement.base_region);
            const std::size_t index = std::size_t(conversion.selection_index);
            // Ordered first, as is_region needs it. A mere click or a tiny drag adds no pick.
            if (index < conversion.input_files.size() && is_region(measurement.base_region)) {
                conversion.neutral_picks.push_back({conversion.input_files[index], measurement.base_region});
                spdlog::info("Neutral region picked on \"{}\": {}", conversion.input_files[index],
                             measurement.base_region);
            }
            // Put back after a refused drag too, so the next one does not begin with old corners.
            measurement.base_region = FULL_IMAGE;
        }
        // Picks from the whole roll share one list; just those made on this file are drawn.
        for (const neutral_pick& pick : conversion.neutral_picks)
            if (valid_selection && std::size_t(conversion.selection_index) < conversion.input_files.size() &&
                pick.path == conversion.input_files[std::size_t(conversion.selection_index)])
                draw_mask(pick.region, image_pos, image_size, NEUTRAL_RECTANGLE_COLOR, false);
    } else if (!measurement.picking_base) {
        // Previous, Next, Cancel and Done appear just when no tool is in use, so they cannot
        // change the image during a pick.
        if (directory && conversion.selection_index > 0) {
            ImGui::SetCursorPos(ImVec2(image_x, button_y));
            if (sized_button("< Previous", font_size))
                --conversion.selection_index;
            item_tooltip("Return to the previous image.");
        }
        ImGui::SetCursorPos(ImVec2(button_x, button_y));
        // Esc leaves the screen as Cancel does, unless a list or popup is open.
        const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) &&
                            !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId);
        if (sized_button("Cancel", font_size) || escape) {
            // Clearing the vector leaves the pointer into it invalid. It is set to null at once,
            // and the tests below then skip the selection.
            conversion.crop_regions.clear();
            current = nullptr;
            state.view = screen::CONVERT;
        }
        item_tooltip("Cancel all cropping and return to the main page (Esc).\nWARNING! All selected regions will be "
                     "reset.");
        ImGui::SameLine(0.0f, s);
        if (sized_button("Done", font_size)) {
            state.view = screen::CONVERT;
            state.previous = state.status;
            // PREVIEWED leaves the parameters unlocked on the main page. Outputs are dropped with
            // it, since results_complete compares their number with the inputs.
            state.status = stage::PREVIEWED;
            conversion.output_thumbnails.clear();
            conversion.output_textures.clear();
            conversion.output_sizes.clear();
        }
        item_tooltip("Click to finish preview and cropping and return to the main page.");
        // Stops one short of the end: with 12 images the button is last drawn at index 10 and
        // leads to 11.
        if (directory && conversion.selection_index >= 0 && conversion.selection_index < count - 1) {
            const ImVec2 next_size = button_size("Next >", font_size);
            // Lines up the button's right edge with that of the image.
            ImGui::SetCursorPos(ImVec2(image_x + image_size.x - next_size.x, button_y));
            if (sized_button("Next >", font_size))
                ++conversion.selection_index;
            item_tooltip("Proceed to the next image.");
        }
        // The handle test comes before the call, so a drag on the outline neither starts a crop
        // nor draws one. Corners are ordered on release and not during the drag, or the anchor
        // would jump.
        if (current != nullptr && !handling &&
            selection_rectangle(*current, image_pos, image_size, CROP_MASK_COLOR, true, ImGuiMouseButton_Left)) {
            order_corners(*current);
            spdlog::debug("selection | crop_region: {}", *current);
        }
    } else if (valid_selection && !conversion.base_request.pending &&
               selection_rectangle(measurement.base_region, image_pos, image_size, BASE_RECTANGLE_COLOR, false,
                                   ImGuiMouseButton_Left) &&
               !(measurement.base_region == FULL_IMAGE)) {
        order_corners(measurement.base_region);
        const std::size_t index = std::size_t(conversion.selection_index);
        if (index < conversion.input_files.size() && is_region(measurement.base_region)) {
            // Measured on the RAW file as the conversion decodes it, off this thread.
            conversion.base_request = {conversion.input_files[index], measurement.base_region, true};
            state.commands.send(thread_identifier::RAW, command::MEASURE);
        }
        measurement.base_region = FULL_IMAGE;
    }
    // Done in all three modes, so a measured base stays marked while cropping. The whole image is
    // on view here, so FULL_IMAGE leaves the region's fractions as they are.
    if (valid_selection && std::size_t(conversion.selection_index) < conversion.input_files.size())
        draw_base_region(conversion, conversion.input_files[std::size_t(conversion.selection_index)], image_pos,
                         image_size, FULL_IMAGE);
}

}  // namespace app
