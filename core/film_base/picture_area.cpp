#include "core/film_base/picture_area.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "core/film_base/block_summary.hpp"

namespace lumaret {

namespace {

constexpr float BARE = 0.04f;   // a block this close to the base in every channel is bare film

// Whether a block may be what surrounds the picture: bare film, light that passes no
// film (holes, past the film's edge) or the holder.
bool surround_block(const block_statistics& block, const density_triple& base)
{
    if (block.clipped == ALL_CHANNELS_CLIPPED)
        return true;
    density_triple above{};
    bool bare = true;
    for (std::size_t c = 0; c < 3; ++c) {
        if (block.mean[c] < DARK)
            return true;
        above[c] = std::log10(65535.0f / std::max(block.mean[c], 1.0f)) - base[c];
        bare = bare && std::fabs(above[c]) < BARE;
    }
    return bare || !picture_density(above);
}

// Marks every block reached from the frame's edge through blocks `passable` (4-connected).
std::vector<char> reached_from_edge(const block_summary& summary, const std::vector<char>& passable)
{
    std::vector<char> reached(passable.size(), 0);
    std::vector<int> stack;
    const auto visit = [&](int column, int row) {
        const std::size_t i = std::size_t(row * summary.columns + column);
        if (passable[i] != 0 && reached[i] == 0) {
            reached[i] = 1;
            stack.push_back(int(i));
        }
    };
    for (int column = 0; column < summary.columns; ++column) {
        visit(column, 0);
        visit(column, summary.rows - 1);
    }
    for (int row = 0; row < summary.rows; ++row) {
        visit(0, row);
        visit(summary.columns - 1, row);
    }
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int column = i % summary.columns, row = i / summary.columns;
        if (column > 0)
            visit(column - 1, row);
        if (column + 1 < summary.columns)
            visit(column + 1, row);
        if (row > 0)
            visit(column, row - 1);
        if (row + 1 < summary.rows)
            visit(column, row + 1);
    }
    return reached;
}

// The bounding box, in blocks, of the largest 4-connected part of the blocks marked
// in `inside`: left, top, right, bottom (exclusive) and its size.
struct part {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::size_t size = 0;
};

part largest_part(const block_summary& summary, const std::vector<char>& inside)
{
    std::vector<char> seen(inside.size(), 0);
    part best;
    std::vector<int> stack;
    for (std::size_t start = 0; start < inside.size(); ++start) {
        if (inside[start] == 0 || seen[start] != 0)
            continue;
        part current{summary.columns, summary.rows, 0, 0, 0};
        seen[start] = 1;
        stack.push_back(int(start));
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int column = i % summary.columns, row = i / summary.columns;
            ++current.size;
            current.left = std::min(current.left, column);
            current.top = std::min(current.top, row);
            current.right = std::max(current.right, column + 1);
            current.bottom = std::max(current.bottom, row + 1);
            const int neighbours[4][2] = {{column - 1, row}, {column + 1, row}, {column, row - 1}, {column, row + 1}};
            for (const auto& [x, y] : neighbours) {
                if (x < 0 || y < 0 || x >= summary.columns || y >= summary.rows)
                    continue;
                const std::size_t j = std::size_t(y * summary.columns + x);
                if (inside[j] != 0 && seen[j] == 0) {
                    seen[j] = 1;
                    stack.push_back(int(j));
                }
            }
        }
        if (current.size > best.size)
            best = current;
    }
    return best;
}

// Whether one pixel may be what surrounds the picture, as surround_block asks of a block.
bool surround_pixel(const unsigned short* pixel, const std::array<float, 3>& clip_level, const density_triple& base)
{
    bool clipped = true, bare = true;
    density_triple above{};
    for (std::size_t c = 0; c < 3; ++c) {
        if (pixel[c] < DARK)
            return true;
        clipped = clipped && pixel[c] >= clip_level[c];
        above[c] = std::log10(65535.0f / float(pixel[c])) - base[c];
        bare = bare && std::fabs(above[c]) < BARE;
    }
    return clipped || bare || !picture_density(above);
}


constexpr int RUN = 3;         // picture pixels in a row that begin a run of picture
constexpr int STARTS = 4;      // runs of picture looked for along a line
constexpr int LINES = 96;      // lines looked along across each side
constexpr double STRAY = 1.5;  // pixels from the fitted side beyond which a line strays
constexpr double SEEN = 0.2;   // the least share of a side's lines that must meet it
constexpr double AGREE = 0.3 * std::numbers::pi / 180.0;  // the most the sides' turns may differ

// Where a run of picture begins on a line across a side: the line's place along the
// side (its pixel centre) and the run's first edge on it.
struct side_point {
    double along = 0.0, across = 0.0;
};

// The lines looked along across each side of a framed area, over the middle half of
// the side (a turned picture's corners reach into the other sides' lines), from two
// blocks beyond the area inwards as far as the most turn could put the side.
class line_looks {
public:
    line_looks(const camera_frame& frame, const density_triple& base, const picture_area& area)
        : frame(frame), base(base), found(area.bounds), reach(2 * area.block)
    {
    }

    std::vector<side_point> left() const { return across(true, found.left - reach, +1, 0.0); }
    std::vector<side_point> right() const { return across(true, found.right - 1 + reach, -1, 1.0); }
    std::vector<side_point> top() const { return across(false, found.top - reach, +1, 0.0); }
    std::vector<side_point> bottom() const { return across(false, found.bottom - 1 + reach, -1, 1.0); }

private:
    bool picture_at(int x, int y) const
    {
        return !surround_pixel(frame.pixels.row(y) + 3 * x, frame.clip_level, base);
    }

    // How far in a side may lie from where the blocks put it.
    int inwards(int extent) const
    {
        return reach + int(std::ceil(std::tan(MOST_TURN * std::numbers::pi / 180.0) * extent));
    }

    // Where runs of picture begin after what surrounds it, from outside inwards: the
    // picture's edge, or edge print and dust in the rebate before it.
    template <typename Picture>
    void picture_starts(int from, int step, int limit, double along, double beyond, const Picture& picture,
                        std::vector<side_point>& points) const
    {
        bool after_surround = true;
        int runs = 0;
        for (int at = from; at != limit && runs < STARTS; at += step) {
            const bool here = picture(at);
            if (here && after_surround) {
                int run = 1;
                while (run < RUN && at + run * step != limit && picture(at + run * step))
                    ++run;
                if (run == RUN) {
                    points.push_back({along, at + beyond});
                    ++runs;
                }
            }
            after_surround = !here;
        }
    }

    // Lines across a side: rows for the left and right sides, columns for the top and bottom.
    std::vector<side_point> across(bool rows, int outside, int step, double beyond) const
    {
        const int near = rows ? found.left : found.top, far = rows ? found.right : found.bottom;
        const int first = rows ? found.top : found.left, extent = (rows ? found.bottom : found.right) - first;
        const int from = std::clamp(outside, 0, (rows ? frame.pixels.width : frame.pixels.height) - 1);
        const int middle = (near + far) / 2;
        const int limit =
            step > 0 ? std::min(middle, near + inwards(extent)) : std::max(middle, far - 1 - inwards(extent));
        std::vector<side_point> points;
        for (int line = 0; line < LINES; ++line) {
            const int at = first + extent / 4 + (extent / 2) * line / LINES;
            picture_starts(from, step, limit, at + 0.5, beyond,
                           [&](int across) { return rows ? picture_at(across, at) : picture_at(at, across); }, points);
        }
        return points;
    }

    const camera_frame& frame;
    const density_triple& base;
    const image_region found;
    const int reach;
};

// A straight side through where the lines met it, turned by `slope` (across per along).
struct fitted_side {
    double slope = 0.0;
    std::vector<side_point> kept;  // the lines that met it where it runs
    double share = 0.0;            // of all lines looked along
    bool found = false;
    bool at_frame_edge = false;    // the picture runs off the frame there
};

double median_of(std::vector<double>& values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The straight line through most lines' runs, turned by up to the most turn: tried at
// every turn that moves its ends by a fraction of a stray (a Hough transform), the
// runs counted that lie on it. Of lines nearly as well met, the outermost: inside a
// picture's edge a line of its content (a thin band, the demosaic's trace of the
// edge) may run along it too. Then on each line the run nearest to it, and least
// squares through the lines whose run lies on it. `outwards` is -1 where the side's
// outside has the lower coordinates.
fitted_side fit_side(const std::vector<side_point>& starts, double frame_edge, int outwards)
{
    fitted_side side;
    if (starts.size() < LINES / 4)
        return side;
    const auto [lowest, highest] = std::minmax_element(
        starts.begin(), starts.end(), [](const side_point& a, const side_point& b) { return a.along < b.along; });
    const double middle = (lowest->along + highest->along) / 2.0;
    const double span = std::max(1.0, highest->along - lowest->along);
    const double most = std::tan(MOST_TURN * std::numbers::pi / 180.0);
    const double step = STRAY / span;
    struct candidate {
        double slope = 0.0, at_middle = 0.0;  // across, outwards, where the line crosses the middle
        std::size_t count = 0;
    };
    std::vector<candidate> candidates;
    std::vector<double> values(starts.size());
    const int turns = int(std::ceil(most / step));
    for (int turn = -turns; turn <= turns; ++turn) {
        const double slope = turn * step;
        for (std::size_t i = 0; i < starts.size(); ++i)
            values[i] = outwards * (starts[i].across - slope * (starts[i].along - middle));
        std::sort(values.begin(), values.end());
        // The fullest window of two strays' width at this turn, the outermost of equals.
        candidate best{slope};
        for (std::size_t first = 0, last = 0; first < values.size(); ++first) {
            while (last < values.size() && values[last] <= values[first] + 2.0 * STRAY)
                ++last;
            if (last - first >= best.count)
                best = {slope, (values[first] + values[last - 1]) / 2.0, last - first};
        }
        candidates.push_back(best);
    }
    std::size_t fullest = 0;
    for (const candidate& c : candidates)
        fullest = std::max(fullest, c.count);
    // Of the lines nearly as well met, the outermost; of those within a window of it, the fullest.
    const candidate* chosen = nullptr;
    for (const candidate& c : candidates) {
        if (10 * c.count < 9 * fullest)
            continue;
        if (chosen == nullptr || c.at_middle > chosen->at_middle + 2.0 * STRAY ||
            (c.at_middle >= chosen->at_middle - 2.0 * STRAY && c.count > chosen->count))
            chosen = &c;
    }
    const double slope = chosen->slope, crossing = outwards * chosen->at_middle;
    const auto distance = [&](const side_point& start) {
        return std::fabs(start.across - crossing - slope * (start.along - middle));
    };
    // A line's runs are neighbours in `starts`.
    for (std::size_t i = 0; i < starts.size();) {
        std::size_t end = i, nearest = i;
        for (; end < starts.size() && starts[end].along == starts[i].along; ++end)
            if (distance(starts[end]) < distance(starts[nearest]))
                nearest = end;
        if (distance(starts[nearest]) <= STRAY)
            side.kept.push_back(starts[nearest]);
        i = end;
    }
    if (side.kept.size() < 2)
        return side;
    double mean_along = 0.0, mean_across = 0.0;
    for (const side_point& point : side.kept)
        mean_along += point.along, mean_across += point.across;
    mean_along /= double(side.kept.size()), mean_across /= double(side.kept.size());
    double covariance = 0.0, variance = 0.0;
    for (const side_point& point : side.kept) {
        covariance += (point.along - mean_along) * (point.across - mean_across);
        variance += (point.along - mean_along) * (point.along - mean_along);
    }
    side.slope = variance > 0.0 ? covariance / variance : 0.0;
    side.share = double(side.kept.size()) / LINES;
    side.found = true;
    side.at_frame_edge = std::all_of(side.kept.begin(), side.kept.end(),
                                     [&](const side_point& point) { return point.across == frame_edge; });
    return side;
}

}  // namespace

picture_sides picture_edges(const camera_frame& frame, const density_triple& base, const picture_area& area,
                            const std::optional<std::array<double, 2>>& size)
{
    const int width = frame.pixels.width, height = frame.pixels.height;
    picture_sides sides;
    sides.rectangle = {width / 2.0, height / 2.0, double(width), double(height), 0.0};
    if (!area.framed)
        return sides;
    const line_looks looks{frame, base, area};
    const std::array<fitted_side, 4> fitted{fit_side(looks.left(), 0.0, -1), fit_side(looks.right(), width, 1),
                                            fit_side(looks.top(), 0.0, -1), fit_side(looks.bottom(), height, 1)};
    // A side as thin as the base along most of it (a night sky) still shows where it
    // runs on some lines; one seen on too few is not relied on, but placed from the
    // side opposite by the size the picture is known to have, if it is.
    std::array<bool, 4> seen{};
    for (std::size_t s = 0; s < fitted.size(); ++s)
        seen[s] = fitted[s].found && fitted[s].share >= SEEN;
    for (std::size_t s = 0; s < fitted.size(); ++s) {
        if (seen[s])
            continue;
        if (!size || !seen[s ^ 1])
            return sides;
        ++sides.steadied;
    }
    // The turn: what the sides that show it agree on (a side along the frame's edge shows none).
    double turned = 0.0, weight = 0.0;
    for (std::size_t s = 0; s < fitted.size(); ++s) {
        if (!seen[s] || fitted[s].at_frame_edge)
            continue;
        const double angle = (s < 2 ? -1.0 : 1.0) * std::atan(fitted[s].slope);
        turned += double(fitted[s].kept.size()) * angle;
        weight += double(fitted[s].kept.size());
    }
    const double angle = weight > 0.0 ? turned / weight : 0.0;
    bool agree = true;
    float confidence = 0.0f;
    for (std::size_t s = 0; s < fitted.size(); ++s) {
        if (!seen[s])
            continue;
        confidence += float(fitted[s].share) / float(fitted.size() - std::size_t(sides.steadied));
        if (!fitted[s].at_frame_edge)
            agree = agree && std::fabs((s < 2 ? -1.0 : 1.0) * std::atan(fitted[s].slope) - angle) <= AGREE;
    }
    if (!agree || std::fabs(angle) > MOST_TURN * std::numbers::pi / 180.0)
        confidence /= 2.0f;

    // Each side's distance from the frame's centre, across the turned picture: the
    // median of its lines', which a line one pixel off (dust on the edge) does not move.
    const double cosine = std::cos(angle), sine = std::sin(angle);
    const double origin_x = width / 2.0, origin_y = height / 2.0;
    std::array<double, 4> across{};
    for (std::size_t s = 0; s < fitted.size(); ++s) {
        if (!seen[s])
            continue;
        std::vector<double> distances;
        for (const side_point& point : fitted[s].kept) {
            const double x = s < 2 ? point.across : point.along, y = s < 2 ? point.along : point.across;
            distances.push_back(s < 2 ? cosine * (x - origin_x) + sine * (y - origin_y)
                                      : -sine * (x - origin_x) + cosine * (y - origin_y));
        }
        across[s] = median_of(distances);
    }
    for (std::size_t s = 0; s < fitted.size(); ++s)
        if (!seen[s])
            across[s] = across[s ^ 1] + (s % 2 == 0 ? -1.0 : 1.0) * (*size)[s / 2];
    const double p = (across[0] + across[1]) / 2.0, q = (across[2] + across[3]) / 2.0;
    sides.rectangle = {origin_x + cosine * p - sine * q, origin_y + sine * p + cosine * q, across[1] - across[0],
                       across[3] - across[2], angle * 180.0 / std::numbers::pi};
    sides.confidence = confidence;
    return sides;
}

image_region square_bounds(const turned_rectangle& rectangle, int width, int height)
{
    const auto edge = [](double at, int most) { return std::clamp(int(std::lround(at)), 0, most); };
    const double half_width = rectangle.width / 2.0, half_height = rectangle.height / 2.0;
    return {edge(rectangle.centre_y - half_height, height), edge(rectangle.centre_x - half_width, width),
            edge(rectangle.centre_x + half_width, width), edge(rectangle.centre_y + half_height, height)};
}

picture_area find_picture(const camera_frame& frame, const density_triple& base)
{
    const int width = frame.pixels.width, height = frame.pixels.height;
    picture_area area{{0, 0, width, height}, false, 0};
    const block_summary summary = summarise_blocks(frame);
    area.block = summary.block;
    if (summary.columns < 8 || summary.rows < 8)
        return area;
    // What surrounds the picture reaches the frame's edge; edge print and the
    // neighbouring frames' edges lie in it as islands, apart from the picture.
    std::vector<char> surround(summary.blocks.size());
    for (std::size_t i = 0; i < surround.size(); ++i)
        surround[i] = surround_block(summary.blocks[i], base) ? 1 : 0;
    const std::vector<char> outside = reached_from_edge(summary, surround);
    std::vector<char> inside(outside.size());
    for (std::size_t i = 0; i < inside.size(); ++i)
        inside[i] = outside[i] == 0 ? 1 : 0;
    const part picture = largest_part(summary, inside);
    if (picture.right - picture.left < summary.columns / 5 || picture.bottom - picture.top < summary.rows / 5)
        return area;
    area.framed = picture.left > 0 || picture.top > 0 || picture.right < summary.columns ||
                  picture.bottom < summary.rows;
    if (!area.framed)
        return area;
    const int block = summary.block;
    // The last blocks reach to the frame's edge, which they may not cover whole.
    area.bounds = {picture.top * block, picture.left * block,
                   picture.right == summary.columns ? width : picture.right * block,
                   picture.bottom == summary.rows ? height : picture.bottom * block};
    return area;
}

}  // namespace lumaret
