/*
 * Draws the conversion screen's previews from textures held in the conversion state. preview_panel
 * locks the state, turns waiting images into textures through add_textures, then draws either one
 * file as two child windows or a directory as two strips in one scrolling child. For a directory,
 * fill_size_vectors has to run before render_row, which walks the same textures with the same
 * skipping of excluded frames and takes the sizes in that order. request_live_preview works the
 * other way: it records the options wanted and sends the conversion thread a single RENDER
 * command, whose images arrive later in the live queue.
 */
#include "app/screens/preview_panel.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/screens/crop_screen.hpp"
#include "app/screens/large_view.hpp"
#include "app/widgets/widgets.hpp"

namespace app {

namespace {

// The region list may be shorter than the picture list; a null result stands for "no crop, show it
// all". The pointer refers into `regions`, so it is good only until that vector changes.
const lumaret::crop_region* region_of(const std::vector<lumaret::crop_region>& regions, std::size_t index)
{
    return index < regions.size() ? &regions[index] : nullptr;
}

// Region edges are fractions of the picture: with x0 = 0.1 and x1 = 0.9 a texture 3000 wide counts
// as 2400 wide. Only the size is worked out here; the cut itself is made by the texture
// coordinates at drawing.
ImVec2 cropped_size(const preview_texture& texture, const lumaret::crop_region* region)
{
    ImVec2 size(float(texture.width), float(texture.height));
    if (region != nullptr) {
        size.x *= region->x1 - region->x0;
        size.y *= region->y1 - region->y0;
    }
    return size;
}

// Appends in queue order. That order matters, because texture i is later paired with crop region i
// and frame choice i.
template <typename T>
void drain(message_queue<T>& queue, std::vector<preview_texture>& textures)
{
    while (queue.size() > 0) {
        textures.emplace_back(queue.front());
        queue.pop();
    }
}

}  // namespace

// For example, 300 x 200 has aspect 1.5: a 600 x 300 box is wider than that, so height limits it
// to 450 x 300, while in a 300 x 300 box width limits it to 300 x 200.
ImVec2 fit(ImVec2 size, ImVec2 box)
{
    // A size without height is treated as square, which avoids the division by zero.
    const float aspect = size.y > 0.0f ? size.x / size.y : 1.0f;
    if (box.y > 0.0f && box.x / box.y > aspect)
        return ImVec2(aspect * box.y, box.y);
    return ImVec2(box.x, aspect > 0.0f ? box.x / aspect : 0.0f);
}

void add_textures(application_state& state)
{
    conversion_state& conversion = state.conversion;
    // Thumbnails accumulate, one texture for each frame, unlike the pictures below, of which one
    // is kept.
    drain(conversion.input_thumbnails, conversion.input_textures);
    drain(conversion.output_thumbnails, conversion.output_textures);
    // Each new live preview or "before" replaces the one shown.
    for (auto [images, textures] : {std::pair{&conversion.live_images, &conversion.live_textures},
                                    std::pair{&conversion.before_images, &conversion.before_textures},
                                    std::pair{&conversion.frame_images, &conversion.frame_textures}}) {
        // Nothing new has arrived, so the picture on screen stays.
        if (images->size() == 0)
            continue;
        // This has to come before the drain: drain appends and the panel reads front(), so an old
        // texture left in place would remain the one shown.
        retire_textures(state, *textures);
        // Only the newest image is worth a texture: of three waiting, two are dropped here.
        while (images->size() > 1)
            images->pop();
        drain(*images, *textures);
    }
}

void request_live_preview(application_state& state)
{
    // Taken here, unlike in add_textures, which relies on its caller's lock.
    const std::lock_guard lock(state.state_mutex);
    conversion_state& conversion = state.conversion;
    if (state.mode != operation_mode::REPEAT || state.status != stage::PREVIEWED || !conversion.live_available ||
        conversion.source != input_source::FILE)
        return;
    // When the function returns early because a RENDER already waits, live_request is left as it
    // was, so the next call compares the options again.
    render_request request = options_as_they_stand(state);
    // A waiting request reads the options when it is served: one at a time is enough.
    if (request == conversion.live_request || state.commands.exists(thread_identifier::CONVERT, command::RENDER))
        return;
    // Recording the request at once makes it differ from live_rendered, which is how the panel
    // knows to report "rendering".
    conversion.live_request = std::move(request);
    state.commands.send(thread_identifier::CONVERT, command::RENDER);
}

void preview_panel(application_state& state)
{
    // Held for the whole drawing, since the functions below keep references and pointers into the
    // state's vectors.
    const std::lock_guard lock(state.state_mutex);
    add_textures(state);
    if (state.conversion.source == input_source::DIRECTORY)
        render_directory(state);
    else
        render_single_file(state);
}

void render_single_thumbnails(const std::vector<preview_texture>& textures, const lumaret::crop_region* region)
{
    if (textures.empty())
        return;
    const preview_texture& texture = textures.front();
    // Used as texture coordinates: the crop is made by drawing part of the texture, not by making
    // another one.
    const lumaret::crop_region shown = region != nullptr ? *region : FULL_IMAGE;
    const ImVec2 size = fit(cropped_size(texture, region), ImGui::GetContentRegionAvail());
    // Centres the picture: 600 wide in 800 available moves the cursor right by 100.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - size.x) / 2.0f);
    ImGui::Image(texture.id(), size, ImVec2(shown.x0, shown.y0), ImVec2(shown.x1, shown.y1));
}

void render_single_file(application_state& state)
{
    conversion_state& conversion = state.conversion;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Each half gives up one FramePadding.x, which leaves room for the spacing between the two
    // children on one line.
    const ImVec2 child(0.5f * avail.x - ImGui::GetStyle().FramePadding.x, avail.y);

    ImGui::BeginChild("Preview RAW", child, true, ImGuiWindowFlags_NoTitleBar);
    // Repeat mode shows the input at any stage as long as its texture exists; otherwise the stage
    // decides.
    const bool shown = state.status == stage::IN_PROGRESS || state.status == stage::COMPLETE ||
                       state.status == stage::PREVIEWED ||
                       (state.mode == operation_mode::REPEAT && !conversion.input_textures.empty());
    if (shown && !conversion.input_textures.empty()) {
        const lumaret::crop_region* crop = region_of(conversion.crop_regions, 0);
        render_single_thumbnails(conversion.input_textures, crop);
        name_item("negative");
        enlarge_on_click(state, picture_kind::INPUT, 0);
        // The rectangle is that of the last item submitted, so no other widget may come between
        // the image and this call.
        draw_base_region(conversion, conversion.input_path, ImGui::GetItemRectMin(), ImGui::GetItemRectSize(),
                         crop != nullptr ? *crop : FULL_IMAGE);
    }
    ImGui::EndChild();
    name_item("Preview RAW");

    ImGui::SameLine();
    ImGui::BeginChild("Preview TIFF", child, true, ImGuiWindowFlags_NoTitleBar);
    // In Repeat the live preview of the options as they stand, or the positive as
    // last written while "before" is held; otherwise what was written.
    const preview_texture* result = nullptr;
    const char* shown_kind = "";
    // A failure counts only while it belongs to the current request. Once an option changes,
    // live_request differs from live_rendered and the message gives way to the last live picture,
    // if there is one.
    const bool live_failed = state.mode == operation_mode::REPEAT && !conversion.live_failure.empty() &&
                             conversion.live_rendered == conversion.live_request && !conversion.showing_before;
    if (live_failed) {
        shown_kind = "Cannot render";
        const std::string reason = "The live preview cannot render these options: " + conversion.live_failure;
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(reason.c_str());
        ImGui::PopTextWrapPos();
        name_value("live preview failure", conversion.live_failure);
    } else if (state.mode == operation_mode::REPEAT && !conversion.live_textures.empty()) {
        // With "before" held but no such texture yet, the live preview stays up.
        const bool before = conversion.showing_before && !conversion.before_textures.empty();
        result = before ? &conversion.before_textures.front() : &conversion.live_textures.front();
        shown_kind = before ? "Before: as last written" : "Live preview";
    } else if ((state.status == stage::IN_PROGRESS || state.status == stage::COMPLETE) &&
               !conversion.output_textures.empty()) {
        result = &conversion.output_textures.front();
        shown_kind = "Written";
    }
    if (result != nullptr) {
        ImGui::TextUnformatted(shown_kind);
        // Skipped while "before" is shown, as the picture is then not the live one. The emptiness
        // test comes first because front() needs an element.
        if (conversion.live_textures.empty() || result == &conversion.live_textures.front())
            name_value("live preview", conversion.live_rendered == conversion.live_request &&
                                               !state.commands.exists(thread_identifier::CONVERT, command::RENDER)
                                           ? "up to date"
                                           : "rendering");
        const ImVec2 size = fit(ImVec2(float(result->width), float(result->height)), ImGui::GetContentRegionAvail());
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - size.x) / 2.0f);
        ImGui::Image(result->id(), size, ZEROS, ONES);
        name_item("positive");
        enlarge_on_click(state, picture_kind::POSITIVE, 0);
    }
    // Outside the block above, so the value is also published when rendering failed or nothing is
    // shown, in which case it is empty.
    name_value("positive shown", shown_kind);
    ImGui::EndChild();
    name_item("Preview TIFF");
}

void fill_size_vectors(ImVec2 box, const std::vector<preview_texture>& textures,
                       const std::vector<lumaret::crop_region>& regions, std::vector<ImVec2>& sizes,
                       float& total_width)
{
    // The result is compact: three textures with the second excluded give two sizes, so an index
    // into `sizes` is not an index into `textures`. The total leaves out the gaps between
    // pictures.
    sizes.clear();
    total_width = 0.0f;
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const lumaret::crop_region* region = region_of(regions, i);
        if (region != nullptr && region->excluded)
            continue;
        sizes.push_back(fit(cropped_size(textures[i], region), box));
        total_width += sizes.back().x;
    }
}

void render_row(application_state& state, picture_kind kind, const std::vector<ImVec2>& sizes,
                const std::vector<lumaret::crop_region>& regions, const std::vector<ImVec2>& other_sizes,
                float spacing, float y)
{
    const conversion_state& conversion = state.conversion;
    const bool outputs = kind == picture_kind::OUTPUT;
    const std::vector<preview_texture>& textures = outputs ? conversion.output_textures : conversion.input_textures;
    // Two counters run here: `i` finds the texture, region and frame choice, `shown` finds the
    // size and the partner in the other strip.
    std::size_t shown = 0;
    float x = 0.0f;
    for (std::size_t i = 0; i < textures.size() && shown < sizes.size(); ++i) {
        const lumaret::crop_region* region = region_of(regions, i);
        if (region != nullptr && region->excluded)
            continue;
        // A picture narrower than its partner gets wider gaps, so both are centred in equal slots.
        // With widths 100 and 160 and spacing 10 the gap is 40, and 2 * 40 + 100 equals 2 * 10 +
        // 160.
        float gap = spacing;
        if (shown < other_sizes.size() && sizes[shown].x < other_sizes[shown].x)
            gap = (other_sizes[shown].x - sizes[shown].x) / 2.0f + spacing;
        ImGui::SetCursorPos(ImVec2(ImGui::GetStyle().WindowPadding.x + x + gap, y));
        const lumaret::crop_region shown_region = region != nullptr ? *region : FULL_IMAGE;
        ImGui::Image(textures[i].id(), sizes[shown], ImVec2(shown_region.x0, shown_region.y0),
                     ImVec2(shown_region.x1, shown_region.y1), TINT_COLOR_ENABLED, BORDER_COLOR);
        // Each positive tells what neutral balance and exposure chose for its frame.
        name_item(fmt::format("{} {}", outputs ? "output" : "input", shown + 1));
        const bool noted = outputs && i < conversion.frame_choices.size();
        // Passes the texture's own index `i`, whereas the name above counts only the pictures
        // shown.
        enlarge_on_click(state, kind, i, noted ? conversion.frame_choices[i] : std::string());
        x += 2.0f * gap + sizes[shown].x;
        ++shown;
    }
}

void render_directory(application_state& state)
{
    conversion_state& conversion = state.conversion;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float s = conversion.spacing;
    // Two rows and three spacings: above, between and below. With 500 available, padding 8 and
    // spacing 10 each row is 227 high, and the second starts at 247.
    const float row_height = (avail.y - 2.0f * ImGui::GetStyle().WindowPadding.y - 3.0f * s) / 2.0f;
    float in_total = 0.0f;
    float out_total = 0.0f;
    // Both size lists must be ready before either strip is drawn, because each strip is spaced by
    // the widths of the other.
    fill_size_vectors(ImVec2(avail.x, row_height), conversion.input_textures, conversion.crop_regions,
                      conversion.input_sizes, in_total);
    fill_size_vectors(ImVec2(avail.x, row_height), conversion.output_textures, NO_CROP, conversion.output_sizes,
                      out_total);
    // Each picture has a spacing on both sides; the wider strip sets how far the child scrolls.
    const float content_width = std::max(2.0f * s * float(conversion.input_sizes.size()) + in_total,
                                         2.0f * s * float(conversion.output_sizes.size()) + out_total);
    // Applies to the next window begun, so it has to precede BeginChild. The zero leaves the
    // height to ImGui.
    ImGui::SetNextWindowContentSize(ImVec2(content_width, 0.0f));
    ImGui::BeginChild("Preview All", avail, true, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_HorizontalScrollbar);
    render_row(state, picture_kind::INPUT, conversion.input_sizes, conversion.crop_regions, conversion.output_sizes, s,
               s);
    ImGui::Spacing();
    render_row(state, picture_kind::OUTPUT, conversion.output_sizes, NO_CROP, conversion.input_sizes, s,
               2.0f * s + row_height);
    ImGui::EndChild();
    name_item("Preview All");
}

}  // namespace app
