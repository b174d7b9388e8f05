/*
 * Carries the regions drawn on a roll's previews over to a new rotation or mirroring. Each region
 * goes from the old view back to sensor coordinates and from there into the new view, so the
 * options must already hold the new rotation and mirror while the old ones come in as arguments.
 * Once everything is moved, the RAW thread is told to start again.
 */
#include "app/state/reorientation.hpp"

#include "core/image/orientation.hpp"

namespace app {

namespace {

// The camera's flip code of a previewed file; 0 for one without a preview.
int flip_of(const conversion_state& conversion, const std::string& path)
{
    for (std::size_t i = 0; i < conversion.input_files.size() && i < conversion.input_flips.size(); ++i)
        if (conversion.input_files[i] == path)
            return conversion.input_flips[i];
    return 0;
}

}  // namespace

void reorient_roll(application_state& state, int old_rotation, bool old_mirror)
{
    conversion_state& conversion = state.conversion;
    const auto moved = [&](const lumaret::crop_region& shown, const std::string& path) {
        // The file's own flip enters both conversions, so the same drawn region can move
        // differently on frames with different flips.
        const int flip = flip_of(conversion, path);
        const lumaret::crop_region sensor =
            lumaret::sensor_region(shown, lumaret::orientation_for(old_rotation, old_mirror, flip));
        const lumaret::conversion_options& options = conversion.options;
        return lumaret::shown_region(sensor, lumaret::orientation_for(options.rotation, options.mirror, flip));
    };
    // Crops belong to files by index; crops beyond the end of the file list stay as they are.
    for (std::size_t i = 0; i < conversion.crop_regions.size() && i < conversion.input_files.size(); ++i)
        conversion.crop_regions[i] = moved(conversion.crop_regions[i], conversion.input_files[i]);
    for (neutral_pick& pick : conversion.neutral_picks)
        pick.region = moved(pick.region, pick.path);
    for (auto& [path, region] : conversion.base_regions)
        region = moved(region, path);
    if (conversion.base_request.pending)
        conversion.base_request.region = moved(conversion.base_request.region, conversion.base_request.path);
    // Made again from the files, turned as now chosen; the regions stay as moved.
    conversion.keep_regions = true;
    state.commands.send(thread_identifier::RAW, command::START);
}

}  // namespace app
