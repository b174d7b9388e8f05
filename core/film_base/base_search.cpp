#include "core/film_base/base_search.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/film_base/block_summary.hpp"

namespace lumaret {

namespace {

using triple = std::array<float, 3>;

constexpr float FLAT = 0.05f;       // the largest relative spread of a flat block (noise, grain)
constexpr float SAME = 0.04f;       // densities this close in every channel belong to one area
constexpr float BORDER = 0.12f;     // the share of the frame along each edge where rebate lies
constexpr float MIXED_SHARE = 0.03f;

// Densities of a block against an area's: the smallest and largest difference.
struct difference {
    float lowest;
    float highest;
};

difference compare(const triple& block, const triple& area)
{
    difference result{INFINITY, -INFINITY};
    for (std::size_t c = 0; c < 3; ++c) {
        const float d = block[c] - area[c];
        result.lowest = std::min(result.lowest, d);
        result.highest = std::max(result.highest, d);
    }
    return result;
}

float distance(const triple& a, const triple& b)
{
    const difference d = compare(a, b);
    return std::max(-d.lowest, d.highest);
}

// How much a light source is brighter than bare film: the mask's densities, most in
// blue and least in red, which no neutral shift and no fall-off of the light has.
// Where the light clipped, only a lower bound of what the mask holds back is known:
// what involves those channels cannot be refuted.
bool mask_shaped(const triple& held_back, std::uint8_t clipped)
{
    const auto known = [&](std::size_t c) { return ((clipped >> c) & 1) == 0; };
    const bool red = !known(0) || (held_back[0] >= 0.04f && held_back[0] <= 0.6f);
    const bool green = !known(1) || !known(0) || held_back[1] - held_back[0] >= 0.1f;
    const bool blue = !known(2) || !known(0) || held_back[2] - held_back[0] >= 0.2f;
    return red && green && blue && clipped != ALL_CHANNELS_CLIPPED;
}

// A set of flat blocks of nearly one density.
struct area {
    triple seed{};
    float seed_sum = 0.0f;
    triple median{};
    std::vector<int> blocks;
    std::uint8_t clipped = 0;  // bit c: most of its blocks reached channel c's clip level
};

class base_search {
public:
    explicit base_search(const camera_frame& frame) : frame(frame), summary(summarise_blocks(frame))
    {
        const std::size_t count = summary.blocks.size();
        density.resize(count);
        flat.assign(count, false);
        film.assign(count, false);
        for (std::size_t i = 0; i < count; ++i) {
            const block_statistics& block = summary.blocks[i];
            bool dark = false;
            for (std::size_t c = 0; c < 3; ++c) {
                density[i][c] = std::log10(65535.0f / std::max(block.mean[c], 1.0f));
                dark = dark || block.mean[c] < DARK;
            }
            film[i] = !dark && block.clipped != ALL_CHANNELS_CLIPPED;
            flat[i] = film[i] && block.spread < FLAT;
            blown = blown + (block.clipped == ALL_CHANNELS_CLIPPED && block.spread < FLAT ? 1 : 0);
        }
        gather_areas();
    }

    base_estimate run()
    {
        base_estimate estimate;
        estimate.blown_areas = blown >= std::max<std::size_t>(6, summary.blocks.size() / 100);
        // Whether each area is valid, decided when first asked.
        std::vector<int> valid(areas.size(), -1);
        for (std::size_t k = 0; k < areas.size(); ++k) {
            if (!valid_area(k, valid) || is_light(k, valid) || (estimate.blown_areas && !beside_light(areas[k])))
                continue;
            if (at_border(areas[k]))
                measure(areas[k], estimate);
            return estimate;
        }
        return estimate;
    }

private:
    // Flat blocks, brightest first, each joining the nearest area seeded within SAME.
    void gather_areas()
    {
        // Each flat block's density sum beside its index: sorting these pairs reads
        // memory in order, where sorting indices would look every sum up at random.
        std::vector<std::pair<float, int>> order;
        for (std::size_t i = 0; i < summary.blocks.size(); ++i)
            if (flat[i]) {
                const triple& d = density[i];
                order.emplace_back(d[0] + d[1] + d[2], int(i));
            }
        std::sort(order.begin(), order.end());

        // Seeds come in the order of their sums; only those whose sum lies within
        // 3 SAME of a block's can lie within SAME of it in every channel.
        std::vector<area> found;
        std::size_t first_near = 0;
        for (const auto& [block_sum, i] : order) {
            const triple& d = density[std::size_t(i)];
            while (first_near < found.size() && found[first_near].seed_sum < block_sum - 3.0f * SAME)
                ++first_near;
            int nearest = -1;
            float closest = SAME;
            for (std::size_t a = first_near; a < found.size(); ++a)
                if (const float gap = distance(d, found[a].seed); gap <= closest) {
                    closest = gap;
                    nearest = int(a);
                }
            if (nearest < 0) {
                nearest = int(found.size());
                found.push_back({d, block_sum, {}, {}});
            }
            found[std::size_t(nearest)].blocks.push_back(i);
        }

        // Dust, noise and small details make small areas; bare film is never that small.
        const std::size_t sizeable = std::max<std::size_t>(6, summary.blocks.size() / 500);
        for (area& candidate : found)
            if (candidate.blocks.size() >= sizeable) {
                for (std::size_t c = 0; c < 3; ++c) {
                    std::vector<float> values;
                    std::size_t clipped = 0;
                    for (const int i : candidate.blocks) {
                        values.push_back(density[std::size_t(i)][c]);
                        clipped += (summary.blocks[std::size_t(i)].clipped >> c) & 1;
                    }
                    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
                    std::nth_element(values.begin(), middle, values.end());
                    candidate.median[c] = *middle;
                    if (2 * clipped > candidate.blocks.size())
                        candidate.clipped |= std::uint8_t(1 << c);
                }
                areas.push_back(std::move(candidate));
            }
        std::sort(areas.begin(), areas.end(), [](const area& a, const area& b) {
            return a.median[0] + a.median[1] + a.median[2] < b.median[0] + b.median[1] + b.median[2];
        });
    }

    // Whether no film lies beside the area that is thinner in one channel and denser
    // in another: true of bare film, and of light that passes no film.
    bool is_valid(const area& candidate) const
    {
        std::size_t mixed = 0, denser = 0;
        for (std::size_t i = 0; i < density.size(); ++i) {
            if (!film[i])
                continue;
            const difference d = compare(density[i], candidate.median);
            if (d.highest < -0.03f)
                continue;  // thinner in every channel: light, were this the base
            ++denser;
            if (d.lowest < -0.06f && d.highest > 0.03f)
                ++mixed;
        }
        return float(mixed) <= MIXED_SHARE * float(denser);
    }

    bool valid_area(std::size_t k, std::vector<int>& valid) const
    {
        if (valid[k] < 0)
            valid[k] = is_valid(areas[k]) ? 1 : 0;
        return valid[k] == 1;
    }

    // Whether an area can be the film the clipped light passed through. That light
    // reached the clip level in every channel, and every film base, colour or black
    // and white, lets through more than a tenth of it in its clearest channel: what
    // is denser than that there is the holder, lit by a scan that clipped the base too.
    bool beside_light(const area& candidate) const
    {
        float clearest = INFINITY;
        for (std::size_t c = 0; c < 3; ++c)
            clearest = std::min(clearest, candidate.median[c] - std::log10(65535.0f / frame.clip_level[c]));
        return clearest <= 1.0f;
    }

    // Whether area k is light passing no film: a denser valid area, larger than it,
    // holds back a mask's worth of that light, and surrounds it.
    bool is_light(std::size_t k, std::vector<int>& valid) const
    {
        for (std::size_t b = k + 1; b < areas.size(); ++b) {
            if (areas[b].blocks.size() < areas[k].blocks.size())
                continue;
            triple held_back;
            for (std::size_t c = 0; c < 3; ++c)
                held_back[c] = areas[b].median[c] - areas[k].median[c];
            if (mask_shaped(held_back, areas[k].clipped) && valid_area(b, valid) &&
                share_around(areas[k], areas[b]) >= 0.5f)
                return true;
        }
        return false;
    }

    // The share of the flat film blocks within two blocks of `inner` that belong to
    // `outer`, or are brighter still in every channel (more light).
    float share_around(const area& inner, const area& outer) const
    {
        std::vector<char> mark(summary.blocks.size(), 0);
        for (const int i : inner.blocks)
            mark[std::size_t(i)] = 1;
        std::size_t around = 0, belonging = 0;
        for (const int i : inner.blocks) {
            const int column = i % summary.columns;
            const int row = i / summary.columns;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int x = column + dx, y = row + dy;
                    if (x < 0 || y < 0 || x >= summary.columns || y >= summary.rows)
                        continue;
                    const std::size_t j = std::size_t(y * summary.columns + x);
                    if (mark[j] != 0 || !flat[j])
                        continue;
                    mark[j] = 2;
                    ++around;
                    belonging += distance(density[j], outer.median) <= SAME + 0.02f ||
                                 compare(density[j], outer.median).highest < -0.03f;
                }
        }
        return around == 0 ? 1.0f : float(belonging) / float(around);
    }

    // Bare film runs along the frame's edges (rebate, gaps between frames) or fills
    // it (a clear frame): its largest part spans half the frame at least, and much of
    // it lies near the edges. The thinnest area inside a picture is a shadow.
    bool at_border(const area& candidate) const
    {
        const crop_region part = largest_part(candidate);
        if (part.x1 - part.x0 < 0.5f && part.y1 - part.y0 < 0.5f)
            return false;
        std::size_t along = 0;
        const int left = int(BORDER * float(summary.columns)), top = int(BORDER * float(summary.rows));
        for (const int i : candidate.blocks) {
            const int column = i % summary.columns;
            const int row = i / summary.columns;
            along += column < left || column >= summary.columns - left || row < top || row >= summary.rows - top;
        }
        return float(along) >= 0.2f * float(candidate.blocks.size()) ||
               float(candidate.blocks.size()) >= 0.25f * float(summary.blocks.size());
    }

    void measure(const area& base, base_estimate& estimate) const
    {
        // The mean camera value of the blocks near the area's median density.
        double sums[3]{};
        std::size_t count = 0;
        std::array<std::size_t, 3> clipped{};
        for (const int i : base.blocks) {
            const block_statistics& block = summary.blocks[std::size_t(i)];
            for (std::size_t c = 0; c < 3; ++c)
                clipped[c] += (block.clipped >> c) & 1;
            if (distance(density[std::size_t(i)], base.median) > 0.02f)
                continue;
            for (std::size_t c = 0; c < 3; ++c)
                sums[c] += block.mean[c];
            ++count;
        }
        estimate.found = true;
        for (std::size_t c = 0; c < 3; ++c) {
            estimate.density[c] = float(-std::log10(std::max(sums[c] / double(count), 1.0) / 65535.0));
            estimate.clipped[c] = float(clipped[c]) / float(base.blocks.size());
        }
        estimate.region = largest_part(base);
    }

    // The bounding box of the largest connected part of an area, in fractions of the frame.
    crop_region largest_part(const area& base) const
    {
        std::vector<int> label(summary.blocks.size(), -1);
        for (const int i : base.blocks)
            label[std::size_t(i)] = 0;
        int best_size = 0;
        crop_region best;
        int next = 1;
        std::vector<int> stack;
        for (const int start : base.blocks) {
            if (label[std::size_t(start)] != 0)
                continue;
            int size = 0, left = summary.columns, right = 0, top = summary.rows, bottom = 0;
            label[std::size_t(start)] = next;
            stack.push_back(start);
            while (!stack.empty()) {
                const int i = stack.back();
                stack.pop_back();
                ++size;
                const int column = i % summary.columns, row = i / summary.columns;
                left = std::min(left, column), right = std::max(right, column);
                top = std::min(top, row), bottom = std::max(bottom, row);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = column + dx, y = row + dy;
                        if (x < 0 || y < 0 || x >= summary.columns || y >= summary.rows)
                            continue;
                        if (int& mark = label[std::size_t(y * summary.columns + x)]; mark == 0) {
                            mark = next;
                            stack.push_back(y * summary.columns + x);
                        }
                    }
            }
            ++next;
            if (size > best_size) {
                best_size = size;
                const float width = float(frame.pixels.width), height = float(frame.pixels.height);
                const float side = float(summary.block);
                best = {float(left) * side / width, float(top) * side / height, float(right + 1) * side / width,
                        float(bottom + 1) * side / height, false};
            }
        }
        return best;
    }

    const camera_frame& frame;
    block_summary summary;
    std::vector<triple> density;  // of every block
    std::vector<bool> flat;       // film, and flat
    std::vector<bool> film;       // neither dark nor clipped in every channel
    std::size_t blown = 0;
    std::vector<area> areas;      // sizeable, thinnest first
};

}  // namespace

base_estimate find_film_base(const camera_frame& frame)
{
    return base_search(frame).run();
}

}  // namespace lumaret
