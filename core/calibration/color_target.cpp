/*
 * Finds the patches of a colour target in a photograph, measures the most frequent colour of each
 * and puts the values in the target's reading order. measure_patches loads a full picture and a
 * small grey one, straightens both, then runs segment, select_segments and sort on the grey one.
 * Rectangles are kept as fractions of the frame, which is how a grid found on the small picture
 * can be measured on the full one. get_orientation and rearrange are separate later steps, which
 * need the rows and columns that measure_patches returned with the values.
 */
#include "core/calibration/color_target.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "core/calibration/histogram.hpp"
#include "core/image/opencv_threads.hpp"
#include "core/image/image_operations.hpp"
#include "core/raw/processor.hpp"

namespace lumaret {

const char* to_string(orientation value)
{
    switch (value) {
    case orientation::UNKNOWN: return "UNKNOWN";
    case orientation::NORMAL: return "NORMAL";
    case orientation::FLIPPED_VERTICALLY: return "FLIPPED_VERTICALLY";
    case orientation::MIRRORED: return "MIRRORED";
    case orientation::ROTATED_180: return "ROTATED_180";
    }
    // Reached only by a number cast to the enum that names none of its values.
    return "?";
}

void segment(const mono::monochrome_base<unsigned char>& grey, double canny_low, double canny_high,
             std::vector<selection>& candidates)
{
    // Wraps the grey pixels without copying them. The const_cast is needed by cv::Mat's
    // constructor; Canny only reads its input.
    const cv::Mat image(grey.height, grey.width, CV_8UC1, const_cast<unsigned char*>(grey.data),
                        std::size_t(grey.step));
    internal::run_opencv_in_the_calling_thread();
    cv::Mat edges;
    cv::Canny(image, edges, canny_low, canny_high, 3, false);
    cv::Mat labels, stats, centroids;
    // With 8-connectivity, pixels that touch only at a corner belong together, so a slanting
    // outline stays one region instead of falling into pieces.
    const int count = cv::connectedComponentsWithStats(edges, labels, stats, centroids, 8, CV_16U);
    const float width = float(grey.width);
    const float height = float(grey.height);
    // Positions and sizes become fractions of the width or height, and the pixel count a fraction
    // of the frame's area. In a 1000 x 500 picture a 100 x 50 box with 300 edge pixels gets w 0.1,
    // h 0.1 and count 0.0006.
    for (int i = 0; i < count; ++i)
        candidates.push_back({float(stats.at<int>(i, cv::CC_STAT_LEFT)) / width,
                              float(stats.at<int>(i, cv::CC_STAT_TOP)) / height,
                              float(stats.at<int>(i, cv::CC_STAT_WIDTH)) / width,
                              float(stats.at<int>(i, cv::CC_STAT_HEIGHT)) / height,
                              float(stats.at<int>(i, cv::CC_STAT_AREA)) / width / height});
}

void select_segments(const std::vector<selection>& candidates, double min_size, double max_size, double min_ratio,
                     std::vector<selection>& patches)
{
    for (const selection& candidate : candidates) {
        // Because count is a share of the frame too, w * h / count is box pixels per edge pixel:
        // 0.01 / 0.0006 is 16.7, the same as 5000 / 300. The size limits apply to w as a share of
        // the width and to h as a share of the height.
        const double w = candidate.w;
        const double h = candidate.h;
        // An outline encloses many more pixels than it has; a filled blob does not.
        if (w * h / candidate.count > min_ratio && min_size < w && w < max_size && min_size < h && h < max_size)
            patches.push_back(candidate);
    }
}

std::vector<selection> sort(const std::vector<selection>& patches, int& rows, int& columns, float& mean_width,
                            float& mean_height)
{
    // The early returns leave the output arguments untouched, so a caller that reads them must set
    // them beforehand, as measure_patches does with rows and columns.
    if (patches.size() < 2)
        return {};
    // Coordinates are fractions of the frame, so the first patch replaces these starting values.
    float min_x = 1000000.0f, min_y = 1000000.0f, max_x = 0.0f, max_y = 0.0f;
    float sum_width = 0.0f, sum_height = 0.0f;
    for (const selection& patch : patches) {
        min_x = std::min(min_x, patch.x);
        min_y = std::min(min_y, patch.y);
        max_x = std::max(max_x, patch.x);
        max_y = std::max(max_y, patch.y);
        sum_width += patch.w;
        sum_height += patch.h;
    }
    const float width = sum_width / float(patches.size());
    const float height = sum_height / float(patches.size());
    // The span runs between left edges, so it lacks the last patch's width, and the gaps must lift
    // the quotient past a whole number. Six columns 0.14 wide at a pitch of 0.16 span 0.8, and 0.8
    // / 0.14 = 5.7 gives 6. This holds while the gaps of a row together are no wider than one
    // patch.
    const int grid_columns = int(std::ceil((max_x - min_x) / width));
    const int grid_rows = int(std::ceil((max_y - min_y) / height));
    if (grid_rows == 0 || grid_columns == 0)
        return {};

    // A count of 0 marks a cell that no patch has filled; a found region has at least one pixel,
    // so its count is above 0.
    std::vector<selection> grid(std::size_t(grid_rows * grid_columns), selection{-1.0f, -1.0f, -1.0f, -1.0f, 0.0f});
    // Six columns have five steps between them: 0.8 / 5 = 0.16.
    const float column_step = (max_x - min_x) / float(grid_columns - 1);
    const float row_step = (max_y - min_y) / float(grid_rows - 1);
    for (const selection& patch : patches) {
        // Rounding to the nearest cell absorbs small offsets: a patch 0.33 from the left edge is
        // at 2.06 steps and lands in column 2. When two patches round to the same cell, the later
        // one stays.
        const int column = int(std::round((patch.x - min_x) / column_step));
        const int row = int(std::round((patch.y - min_y) / row_step));
        grid[std::size_t(row * grid_columns + column)] = patch;
    }
    for (int row = 0; row < grid_rows; ++row)
        for (int column = 0; column < grid_columns; ++column) {
            // A missing patch gets its place from the grid and the mean size. Its count of -1
            // tells it from a found one.
            selection& cell = grid[std::size_t(row * grid_columns + column)];
            if (cell.count == 0.0f)
                cell = {min_x + float(column) * column_step, min_y + float(row) * row_step, width, height, -1.0f};
        }
    rows = grid_rows;
    columns = grid_columns;
    mean_width = width;
    mean_height = height;
    return grid;
}

namespace {

constexpr double LEAST_TILT = 0.5;  // degrees: a target turned less is measured as it lies
constexpr std::size_t FEWEST_SQUARES = 12;

// How far the target is turned, in degrees within +-45: the median angle of the
// patch-sized squares its outlines draw; 0 where too few show.
double target_tilt(const mono::monochrome_base<unsigned char>& grey, const patch_detection_parameters& parameters)
{
    const cv::Mat image(grey.height, grey.width, CV_8UC1, const_cast<unsigned char*>(grey.data),
                        std::size_t(grey.step));
    cv::Mat edges;
    cv::Canny(image, edges, parameters.canny_low, parameters.canny_high, 3, false);
    std::vector<std::vector<cv::Point>> outlines;
    // A closed edge can give an outer and an inner outline, so one patch may add more than one
    // angle.
    cv::findContours(edges, outlines, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    const double shorter_side = std::min(grey.width, grey.height);
    std::vector<double> angles;
    for (const std::vector<cv::Point>& outline : outlines) {
        const cv::RotatedRect box = cv::minAreaRect(outline);
        const double side = std::min(box.size.width, box.size.height);
        const double longer = std::max(box.size.width, box.size.height);
        // Square, and about the size of a patch of a target that fills the frame.
        if (side < 0.5 * parameters.min_patch_size * shorter_side || longer > 1.2 * side ||
            longer > parameters.max_patch_size * grey.width)
            continue;
        // A square looks the same after a quarter turn, so the angle is folded to within 45
        // degrees of 0: 88 becomes -2 and -88 becomes 2. Without this, squares with the same tilt
        // could report angles 90 degrees apart and spoil the median.
        double angle = std::fmod(double(box.angle), 90.0);
        if (angle > 45.0)
            angle -= 90.0;
        else if (angle <= -45.0)
            angle += 90.0;
        angles.push_back(angle);
    }
    if (angles.size() < FEWEST_SQUARES)
        return 0.0;
    // nth_element puts the median in place without sorting the rest. With an even number of angles
    // it is the upper of the middle two. A few stray squares hardly move it.
    std::nth_element(angles.begin(), angles.begin() + std::ptrdiff_t(angles.size() / 2), angles.end());
    return angles[angles.size() / 2];
}

// Turns a picture about its centre by `degrees`, interpolating linearly; what comes
// from past its edges repeats the edge.
void turn(cv::Mat& picture, double degrees)
{
    const cv::Mat rotation =
        cv::getRotationMatrix2D(cv::Point2f(0.5f * float(picture.cols), 0.5f * float(picture.rows)), degrees, 1.0);
    cv::Mat turned;
    cv::warpAffine(picture, turned, rotation, picture.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    // copyTo writes into the existing pixels, as size and type are the same. The Mat only wraps
    // the caller's buffer, so assigning the turned picture to it would leave the caller's image
    // unchanged.
    turned.copyTo(picture);
}

// A target photographed turned is straightened, the grey picture it is found on and
// the picture its patches are measured on alike.
void straighten(mono::monochrome_base<unsigned char>& grey, internal::image_base<unsigned short>& image,
                const patch_detection_parameters& parameters)
{
    const double tilt = target_tilt(grey, parameters);
    // A target that lies nearly straight is spared the interpolation, which would blend
    // neighbouring pixels.
    if (std::abs(tilt) < LEAST_TILT)
        return;
    // The box angle counts clockwise while the rotation turns counter-clockwise, so passing the
    // tilt with its own sign undoes it. Both pictures must turn by the same angle, or the
    // fractions found on the small one would point beside the patches in the full one.
    cv::Mat small(grey.height, grey.width, CV_8UC1, grey.data, std::size_t(grey.step));
    turn(small, tilt);
    cv::Mat full(image.height, image.width, CV_16UC3, image.data, std::size_t(image.step));
    turn(full, tilt);
}

}  // namespace

void measure_patches(const std::string& path, std::vector<double>& values, std::vector<selection>& selections,
                     int& rows, int& columns, internal::image_base<unsigned short>& image,
                     const patch_detection_parameters& parameters)
{
    // Clearing everything first means that a return without a grid, or a load that throws, leaves
    // no results of an earlier call.
    rows = 0;
    columns = 0;
    values.clear();
    selections.clear();
    mono::monochrome_base<unsigned char> grey;
    load(path, parameters.detection_width, image, grey);
    internal::run_opencv_in_the_calling_thread();
    // Must come before segment: sort expects rows and columns parallel to the frame's edges, and
    // the upright box of a tilted patch is larger than the patch.
    straighten(grey, image, parameters);

    std::vector<selection> candidates;
    segment(grey, parameters.canny_low, parameters.canny_high, candidates);
    std::vector<selection> patches;
    select_segments(candidates, parameters.min_patch_size, parameters.max_patch_size, parameters.min_area_ratio,
                    patches);
    float mean_width = 0.0f, mean_height = 0.0f;
    selections = sort(patches, rows, columns, mean_width, mean_height);
    if (selections.empty())
        return;

    const int margin = parameters.margin;
    const float width = float(image.width);
    const float height = float(image.height);
    // The margin is in pixels of the full picture and comes off both sides, keeping the patch
    // borders out of the count. Each cell gets the same window, built from the mean patch size and
    // not from its own.
    const int window_width = int(std::floor(mean_width * width)) - 2 * margin;
    const int window_height = int(std::floor(mean_height * height)) - 2 * margin;
    // A histogram is tied to one window size, so this one serves the cells that lie fully inside
    // the image and its memory is allocated once.
    histogram shared(std::max(window_width, 1), std::max(window_height, 1), parameters.bin_width);
    for (const selection& cell : selections) {
        // A window reaching past an edge of the image is clipped to it.
        const int left = int(std::round(cell.x * width)) + margin;
        const int top = int(std::round(cell.y * height)) + margin;
        // In an image 6000 wide, a window of 200 at left 5900 keeps 6000 - 5900 = 100 columns; at
        // left -50 it starts at 0 and keeps 150.
        const int clipped_left = std::clamp(left, 0, image.width - 1);
        const int clipped_top = std::clamp(top, 0, image.height - 1);
        const int clipped_width = std::min(left + window_width, image.width) - clipped_left;
        const int clipped_height = std::min(top + window_height, image.height) - clipped_top;
        // Stays black for a window wholly to the left of or above the image, so that each cell
        // still adds three values.
        unsigned short colour[3] = {0, 0, 0};
        const unsigned short* origin = image.row(clipped_top) + 3 * clipped_left;
        if (clipped_width == window_width && clipped_height == window_height) {
            shared.dominant_color(origin, image.step, {window_width, window_height}, colour, 3);
        } else if (clipped_width > 0 && clipped_height > 0) {
            histogram(clipped_width, clipped_height, parameters.bin_width)
                .dominant_color(origin, image.step, {clipped_width, clipped_height}, colour, 3);
        }
        // Keeps values in step with selections: cell i has its colour at 3 * i, and the total is 3
        // x rows x columns, as get_orientation requires.
        values.insert(values.end(), {double(colour[0]), double(colour[1]), double(colour[2])});
    }
}

void measure_patches(const std::string& path, std::vector<double>& values, std::vector<selection>& selections,
                     int& rows, int& columns, const patch_detection_parameters& parameters)
{
    internal::image_base<unsigned short> image;
    measure_patches(path, values, selections, rows, columns, image, parameters);
}

void get_orientation(const std::vector<double>& values, int rows, int columns, orientation& result)
{
    result = orientation::UNKNOWN;
    const std::size_t patches = values.size() / 3;
    // Also rules out zero rows or columns, so the subtractions further down cannot wrap round.
    if (values.empty() || values.size() % 3 != 0 || patches != std::size_t(rows) * std::size_t(columns))
        return;
    const auto sixteen_bits = [](double value) {
        return static_cast<unsigned short>(static_cast<long long>(std::round(value)) & 0xFFFF);
    };
    std::size_t lightest = 0, darkest = 0;
    float highest = 0.0f, lowest = 1000000.0f;
    for (std::size_t i = 0; i < patches; ++i) {
        const float l_star = lightness(sixteen_bits(values[3 * i]), sixteen_bits(values[3 * i + 1]),
                                       sixteen_bits(values[3 * i + 2]));
        // On a tie the first patch stays. If all patches are black, both indexes remain 0 and the
        // result is UNKNOWN.
        if (l_star > highest) {
            highest = l_star;
            lightest = i;
        }
        if (l_star < lowest) {
            lowest = l_star;
            darkest = i;
        }
    }
    // One patch is its own lightest and darkest: no target tells its way up by that.
    if (lightest == darkest)
        return;
    // The four cases compare corner indexes. With 4 rows of 6 these are 0, 5, 18 and 23: lightest
    // 23 and darkest 18 is NORMAL, the two swapped is MIRRORED, 5 and 0 is flipped, 0 and 5 is
    // turned by 180 degrees. Other pairs, such as those of a target on its side, stay UNKNOWN.
    const std::size_t n = patches;
    const std::size_t last_row = std::size_t(columns) * std::size_t(rows - 1);
    const std::size_t end_of_first_row = std::size_t(columns) - 1;
    if (lightest == n - 1 && darkest == last_row)
        result = orientation::NORMAL;
    else if (lightest == last_row && darkest == n - 1)
        result = orientation::MIRRORED;
    else if (lightest == end_of_first_row && darkest == 0)
        result = orientation::FLIPPED_VERTICALLY;
    else if (lightest == 0 && darkest == end_of_first_row)
        result = orientation::ROTATED_180;
}

void reverse_rgb(int first, int last, std::vector<double>& values)
{
    const int triplets = int(values.size() / 3);
    // A range that is out of bounds or has fewer than two triplets leaves the values as they are.
    if (values.size() % 3 != 0 || first < 0 || first >= last || last >= triplets)
        return;
    // Whole triplets change places, so red, green and blue keep their order: 0 to 5 swaps 0 with
    // 5, 1 with 4 and 2 with 3.
    for (int a = first, b = last; a < b; ++a, --b)
        for (int c = 0; c < 3; ++c)
            std::swap(values[std::size_t(3 * a + c)], values[std::size_t(3 * b + c)]);
}

void rearrange(orientation value, int rows, int columns, std::vector<double>& values)
{
    const int patches = int(values.size() / 3);
    switch (value) {
    case orientation::UNKNOWN:
    case orientation::NORMAL:
        return;
    // In a row by row list a half turn is a plain reversal: of 24 patches, 0 changes places with
    // 23.
    case orientation::ROTATED_180:
        if (patches >= 2)
            reverse_rgb(0, patches - 1, values);
        return;
    case orientation::MIRRORED:
        // Each row is reversed by itself; with six columns, row 1 is triplets 6 to 11.
        for (int row = 0; row < rows; ++row)
            reverse_rgb(row * columns, row * columns + columns - 1, values);
        return;
    case orientation::FLIPPED_VERTICALLY:
        // Rows are swapped from the outside in, 0 with 3 and 1 with 2 of four; the middle row of
        // an odd number stays. The values must hold rows x columns triplets, as the swap does not
        // check its range.
        if (rows > 1 && columns > 0)
            for (int row = 0; row < rows / 2; ++row)
                std::swap_ranges(values.begin() + 3 * row * columns, values.begin() + 3 * (row + 1) * columns,
                                 values.begin() + 3 * (rows - 1 - row) * columns);
        return;
    }
}

}  // namespace lumaret
