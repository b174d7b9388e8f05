#include "core/film_base/picture_area.hpp"

#include <algorithm>
#include <array>
#include <cmath>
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

}  // namespace

picture_area picture_edges(const camera_frame& frame, const density_triple& base, const picture_area& area)
{
    if (!area.framed)
        return area;
    const internal::image_base<unsigned short>& pixels = frame.pixels;
    const int reach = 2 * summarise_blocks(frame).block;
    const image_region& found = area.bounds;
    // The share of surround along a column or a row, over the middle of the picture's
    // other extent (its corners may hold a hole or the rebate's print).
    const int inset_x = (found.right - found.left) / 8, inset_y = (found.bottom - found.top) / 8;
    const auto column_share = [&](int x) {
        const int top = found.top + inset_y, bottom = found.bottom - inset_y;
        int surround = 0;
        for (int y = top; y < bottom; ++y)
            surround += surround_pixel(pixels.row(y) + 3 * x, frame.clip_level, base) ? 1 : 0;
        return double(surround) / std::max(1, bottom - top);
    };
    const auto row_share = [&](int y) {
        const int left = found.left + inset_x, right = found.right - inset_x;
        int surround = 0;
        const unsigned short* row = pixels.row(y);
        for (int x = left; x < right; ++x)
            surround += surround_pixel(row + 3 * x, frame.clip_level, base) ? 1 : 0;
        return double(surround) / std::max(1, right - left);
    };
    // From outside inwards, the first line that is mostly picture.
    const auto first_picture = [](int from, int to, int step, const auto& share) {
        for (int line = from; line != to; line += step)
            if (share(line) < 0.5)
                return line;
        return to;
    };
    picture_area refined = area;
    image_region& edges = refined.bounds;
    edges.left = first_picture(std::max(0, found.left - reach), std::min(pixels.width, found.left + reach), 1,
                               column_share);
    edges.right = 1 + first_picture(std::min(pixels.width, found.right + reach) - 1,
                                    std::max(0, found.right - reach) - 1, -1, column_share);
    edges.top = first_picture(std::max(0, found.top - reach), std::min(pixels.height, found.top + reach), 1,
                              row_share);
    edges.bottom = 1 + first_picture(std::min(pixels.height, found.bottom + reach) - 1,
                                     std::max(0, found.bottom - reach) - 1, -1, row_share);
    if (edges.right <= edges.left || edges.bottom <= edges.top)
        return area;
    return refined;
}

picture_area find_picture(const camera_frame& frame, const density_triple& base)
{
    const int width = frame.pixels.width, height = frame.pixels.height;
    picture_area area{{0, 0, width, height}, false};
    const block_summary summary = summarise_blocks(frame);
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
