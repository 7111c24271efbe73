#pragma once
// The grid of tiles the catalogue lists draw (several tiles to a line) and the selection moves
// over it, written once for every such list.
#include <algorithm>
#include <cstdint>

// The untinted colour of tile boxes and pictures.
constexpr uint32_t kTileColour = 0xFFFFFFFFu;

// The item indices a grid draws: from its first line's first tile for `visible_lines` lines,
// never past the items. Without a positive tile count per line nothing is drawn.
struct TileRange {
    int32_t first = 0;
    int32_t end = 0;
};
inline TileRange tile_range(int32_t first_line, int32_t per_line, int32_t visible_lines, int32_t count) {
    if (per_line < 1 || first_line < 0 || visible_lines < 0 || count <= 0) return {};
    const int64_t first = int64_t{first_line} * per_line;
    if (first >= count) return {};
    const int64_t end = std::min<int64_t>(first + int64_t{visible_lines} * per_line, count);
    return {static_cast<int32_t>(first), static_cast<int32_t>(std::max(first, end))};
}

// Calls tile(index, x, y, column, line) for each index of the range: x advances by the tile
// width, and after every per_line-th index x returns to x0 and y advances by the tile height.
template <typename Tile>
void for_each_tile(const TileRange& range, int32_t per_line, float x0, float y0, float tw, float th, Tile&& tile) {
    if (per_line < 1) return;
    float x = x0, y = y0;
    int32_t column = 0, line = 0;
    for (int32_t i = range.first; i < range.end; ++i) {
        tile(i, x, y, column, line);
        x += tw;
        ++column;
        if ((i + 1) % per_line == 0) {
            x = x0;
            y += th;
            column = 0;
            ++line;
        }
    }
}

// Where a grid move lands. Across lines (`within_line` false) the target is delta lines away,
// wrapping to item 0 past the end and to the last item before the start. Within a line the
// move steps through the line of (selected + delta), trying at most ten positions, and falls
// back to item 0 (`reset` set: the caller makes 0 the current selection first). No move
// without a positive tile count per line (`valid` false); without items every move lands on 0.
struct GridMove {
    bool valid = false;
    bool reset = false;
    int32_t target = 0;
};
inline GridMove grid_move(int32_t count, int32_t selected, int32_t per_line, int32_t delta, bool within_line) {
    if (per_line < 1) return {};
    // Wide arithmetic: a script's delta may be as large as an int32 holds.
    if (!within_line) {
        int64_t t = int64_t{selected} + int64_t{delta} * per_line;
        if (t >= count) t = 0;
        else if (t < 0) t = count - 1;
        return {true, false, static_cast<int32_t>(t)};
    }
    const int64_t moved = int64_t{selected} + delta;
    const int64_t start = moved - moved % per_line;
    int64_t v = selected;
    for (int32_t attempt = 1; attempt < 10; ++attempt) {
        v = start + (v + delta + per_line) % per_line;
        // A step larger than a line can land before the first item: that try fails too.
        if (v >= 0 && v < count) return {true, false, static_cast<int32_t>(v)};
    }
    return {true, true, 0};
}
