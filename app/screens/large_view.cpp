/*
 * Draws one chosen picture over the whole window, either fitted or pixel for pixel. A click on a
 * picture stores its kind and index in `conversion.enlarged`, and each frame looks the picture up
 * afresh from these, so a vanished picture closes the view instead of leaving a stale pointer. A
 * click in the fitted view stores the clicked point as a fraction in `focus` and switches to 100
 * %, where the point is consumed by scrolling to it. Written files are loaded through a request to
 * the RAW thread and its queue of images. All of this shares `conversion`, under state_mutex.
 */
#include "app/screens/large_view.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "app/screens/preview_panel.hpp"
#include "app/widgets/widgets.hpp"

namespace app {

namespace {

// The pointer leads into the vector, so it holds only while the vector is unchanged;
// render_large_view keeps state_mutex locked for as long as it uses one.
const preview_texture* at(const std::vector<preview_texture>& textures, std::size_t index)
{
    return index < textures.size() ? &textures[index] : nullptr;
}

// The picture the choice names as it stands now; none once it is gone.
const preview_texture* picture_of(const conversion_state& conversion)
{
    // A POSITIVE follows the live preview while there is one, with the before picture taking its
    // place when `showing_before` is set and one exists. Without a live preview it falls back to
    // the first output, so the view can stay open across that change.
    switch (conversion.enlarged.kind) {
    case picture_kind::INPUT:
        return at(conversion.input_textures, conversion.enlarged.index);
    case picture_kind::OUTPUT:
        return at(conversion.output_textures, conversion.enlarged.index);
    case picture_kind::POSITIVE:
        if (!conversion.live_textures.empty())
            return conversion.showing_before && !conversion.before_textures.empty()
                       ? &conversion.before_textures.front()
                       : &conversion.live_textures.front();
        return at(conversion.output_textures, 0);
    case picture_kind::NONE:
        break;
    }
    return nullptr;
}

// At 100 %: the picture in a scrolled child, dragged with the mouse; `focus` (a
// fraction of the picture) is brought to the middle once.
void actual_size(const preview_texture& picture, ImVec2& focus)
{
    const ImVec2 size(float(picture.width), float(picture.height));
    ImGui::BeginChild("large picture", ImGui::GetContentRegionAvail(), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoMove);
    const ImVec2 box = ImGui::GetWindowSize();
    // A negative x means there is nothing to bring to the middle. With a picture 6000 wide, a box
    // 1000 wide and focus.x 0.5, the scroll is 3000 - 500 = 2500; near an edge the result can be
    // negative and ImGui clamps it. The focus is then cleared, or each frame would scroll back and
    // undo the dragging.
    if (focus.x >= 0.0f) {
        ImGui::SetScrollX(focus.x * size.x - box.x / 2.0f);
        ImGui::SetScrollY(focus.y * size.y - box.y / 2.0f);
        focus = ImVec2(-1.0f, -1.0f);
    }
    // Centres a picture smaller than the box: 600 in 1000 starts at 200. A larger one starts at 0
    // and is reached by scrolling.
    ImGui::SetCursorPos(ImVec2(std::max(0.0f, (box.x - size.x) / 2.0f), std::max(0.0f, (box.y - size.y) / 2.0f)));
    ImGui::Image(picture.id(), size);
    name_item("large picture");
    // The threshold of 0 makes the picture follow from the first pixel of movement. The delta is
    // subtracted because moving the mouse right must uncover what lies to the left.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
        const ImVec2 delta = ImGui::GetIO().MouseDelta;
        ImGui::SetScrollX(ImGui::GetScrollX() - delta.x);
        ImGui::SetScrollY(ImGui::GetScrollY() - delta.y);
    }
    ImGui::EndChild();
}

// Fitted: a click shows that point at 100 %.
void fitted(const preview_texture& picture, enlarged_picture& enlarged, ImVec2& focus)
{
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 size = fit(ImVec2(float(picture.width), float(picture.height)), avail);
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + (avail.x - size.x) / 2.0f,
                               ImGui::GetCursorPosY() + (avail.y - size.y) / 2.0f));
    ImGui::Image(picture.id(), size);
    name_item("large picture");
    // The point is kept as a fraction because the picture shown at 100 % may have other pixel
    // dimensions than this one. With the left edge at 100 and a width of 800, a click at 300 gives
    // 0.25. The change of view shows in the next frame.
    if (ImGui::IsItemClicked()) {
        const ImVec2 at = ImGui::GetMousePos();
        const ImVec2 corner = ImGui::GetItemRectMin();
        focus = ImVec2((at.x - corner.x) / size.x, (at.y - corner.y) / size.y);
        enlarged.actual_size = true;
    }
    item_tooltip("Click to see this point at 100 %.");
}

// The written file of the picture, when it shows one as written (not a live preview).
std::string written_file(const conversion_state& conversion)
{
    const enlarged_picture& enlarged = conversion.enlarged;
    // Uses the same fallback as picture_of: a POSITIVE without live textures is output 0. An index
    // past the known outputs gives an empty path, which full_resolution takes as having only the
    // preview.
    const bool written = enlarged.kind == picture_kind::OUTPUT ||
                         (enlarged.kind == picture_kind::POSITIVE && conversion.live_textures.empty());
    const std::size_t index = enlarged.kind == picture_kind::OUTPUT ? enlarged.index : 0;
    return written && index < conversion.frame_outputs.size() ? conversion.frame_outputs[index] : std::string();
}

// At 100 % a written positive is read back from its file, pixel for pixel; until it
// is there, or when it cannot be, the picture the screen has stands in. The text
// says which is shown.
const preview_texture* full_resolution(application_state& state, const preview_texture* shown, std::string& note)
{
    conversion_state& conversion = state.conversion;
    // Only the newest image that has arrived becomes a texture; older ones are dropped. The
    // previous texture is retired first because the vector is read through front() below.
    if (conversion.written_images.size() > 0) {
        retire_textures(state, conversion.written_textures);
        while (conversion.written_images.size() > 1)
            conversion.written_images.pop();
        conversion.written_textures.emplace_back(conversion.written_images.front());
        conversion.written_images.pop();
    }
    const std::string file = written_file(conversion);
    if (file.empty()) {
        note = "the preview";
        return shown;
    }
    // The name must match too, since the texture kept here may belong to a picture enlarged
    // earlier.
    if (conversion.written_loaded == file && !conversion.written_textures.empty()) {
        note = "as written";
        return &conversion.written_textures.front();
    }
    // Remembering the request keeps this from sending a command every frame. It also means a
    // failed file is not asked for again here until another one has been requested. The command
    // carries no path, so the request is stored before it is sent.
    if (conversion.written_request != file) {
        conversion.written_request = file;
        conversion.written_failure.clear();
        state.commands.send(thread_identifier::RAW, command::LOAD_WRITTEN);
    }
    note = conversion.written_failure.empty() ? "the preview, while the written file is read"
                                              : "the preview: " + conversion.written_failure;
    return shown;
}

}  // namespace

void enlarge_on_click(application_state& state, picture_kind kind, std::size_t index, const std::string& note)
{
    // Refers to the last item submitted, so the call has to follow the image directly. The index
    // is not checked here; picture_of does that on each frame.
    if (ImGui::IsItemClicked())
        state.conversion.enlarged = {kind, index, false};
    item_tooltip(note.empty() ? std::string("Click to see it large.") : note + "\nClick to see it large.");
}

void render_large_view(application_state& state, float font_size)
{
    const std::lock_guard lock(state.state_mutex);
    conversion_state& conversion = state.conversion;
    // On another screen the choice is kept, so the large view is back on return to the conversion
    // screen.
    if (conversion.enlarged.kind == picture_kind::NONE || state.view != screen::CONVERT)
        return;
    const preview_texture* picture = picture_of(conversion);
    if (picture == nullptr) {
        // Forgetting the choice prevents the view from reopening by itself when a later picture
        // takes the same index.
        conversion.enlarged = {};
        return;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::SetNextWindowFocus();
    ImGui::SetNextWindowBgAlpha(1.0f);
    ImGui::Begin("Large View", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
    enlarged_picture& enlarged = conversion.enlarged;
    ImVec2& focus = enlarged.focus;
    if (ImGui::RadioButton("Fit", !enlarged.actual_size))
        enlarged.actual_size = false;
    name_item("Fit");
    ImGui::SameLine();
    // Also true when 100 % is already chosen, so clicking it again returns to the middle of the
    // picture.
    if (ImGui::RadioButton("100 %", enlarged.actual_size)) {
        enlarged.actual_size = true;
        focus = ImVec2(0.5f, 0.5f);
    }
    name_item("100 %");
    ImGui::SameLine(0.0f, 2.0f * font_size);
    // The button stands first because `||` would otherwise skip drawing it in the frame in which
    // Esc is pressed. Key repeat is off.
    const bool close = named_button("Close##large view") ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    ImGui::SameLine(0.0f, 2.0f * font_size);
    ImGui::AlignTextToFramePadding();
    std::string note = "the preview";
    // Must come before the text, which gives the dimensions of the picture really drawn: the
    // written file's or the preview's.
    if (enlarged.actual_size)
        picture = full_resolution(state, picture, note);
    ImGui::Text("%s, %d x %d pixels%s", note.c_str(), picture->width, picture->height,
                enlarged.actual_size ? "; drag to move around" : "");
    name_value("large view", enlarged.actual_size ? "100 %, " + note : "fit");
    if (enlarged.actual_size)
        actual_size(*picture, focus);
    else
        fitted(*picture, enlarged, focus);
    ImGui::End();
    // Closing waits until the drawing is done, as that still reads and changes `enlarged`.
    if (close)
        enlarged = {};
}

}  // namespace app
