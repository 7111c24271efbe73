// The span tile grid and its tiles: lists, covering, navigation, pointer selection and drawing.
#include "ui/controls/ui_span_tile_grid.h"
#include "script/binding/script_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "online/player_service.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/named_resource_service.h"
#include "ui/controls/ui_layout_constants.h"
#include "ui/core/ui_context.h"
#include "vector/draw_list_2d.h"

using namespace ui_factors;

namespace {

// The columns of the variant style table a tile reads its colours from; the fill always takes
// the edge column's first id.
constexpr int32_t kFrameColumn = 0;
constexpr int32_t kEdgeColumn = 1;
constexpr int32_t kInnerColumn = 2;
constexpr int32_t kLabelColumn = 3;
constexpr int32_t kLabelSelectedColumn = 4;
constexpr int32_t kStyleFill = kUiVariantFirstIds[kEdgeColumn];
// Piece values 0 to 8 are added to each frame base, so a base owns nine consecutive sprites: 639
// to 647, 648 to 656, 657 to 665 and 666 to 674. A changed base must keep its nine ids clear of
// the other sets.
constexpr int32_t kFrameSelected = 648;
constexpr int32_t kFrameAlternate = 666;
constexpr int32_t kFramePlain = 639;
constexpr int32_t kFrameInner = 657;
constexpr int32_t kBadgeSprite = 129;
constexpr int32_t kLabelFont = 16;
constexpr float kTextRow = 0.5f;
constexpr float kBadgeInset = 4.0f;
constexpr Colour32 kTint{255, 255, 255, 255};
constexpr Colour32 kWhite{255, 255, 255, 255};

// Frame piece offsets from a piece set's base.
enum Piece : int32_t { kCentre, kLeft, kRight, kBottom, kBottomLeft, kBottomRight, kTop, kTopLeft, kTopRight };

// An id outside 0 to kUiStyleCount - 1 gives kUiNoStyleColour instead of reading past the style
// table. The word is copied byte for byte, so the table must hold colours in the memory order of
// Colour32.
Colour32 style_colour(const UiContext* ctx, int32_t id) {
    const uint32_t word = id >= 0 && id < kUiStyleCount ? ctx->style[id] : kUiNoStyleColour;
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}

// Undoes the packing that UiSpanTile::draw does for its stored colour words; both directions copy
// raw bytes, so no channel changes place.
Colour32 argb_colour(int32_t word) {
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}

// A sprite's natural size; a negative span counts as one unit.
float natural_w(const UiContext* ctx, int32_t i) {
    const float w = ctx->piece_width(i);
    return w < 0 ? kUnit : w;
}
float natural_h(const UiContext* ctx, int32_t i) {
    const float h = ctx->piece_height(i);
    return h < 0 ? kUnit : h;
}

TextureResource* atlas_texture(const UiContext* ctx) {
    return ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr;
}

// The sprite id indexes the atlas directly, with no range check here, so callers must pass a valid
// one.
void quad(DrawList2D* list, const UiContext* ctx, int32_t sprite, float x, float y, float w, float h, Colour32 colour,
          float alpha) {
    const UiAtlasRect& r = ctx->atlas[sprite];
    list->add_quad(atlas_texture(ctx), x, y, w, h, UvRect{r.left, r.top, r.right, r.bottom}, 3, 0.0f, colour, alpha, 0,
                   0, 0.0f, 0.0f);
}

void sprite(DrawList2D* list, const UiContext* ctx, int32_t index, float x, float y, float w, float h, Colour32 colour,
            float alpha) {
    ctx->draw_sprite(list, index, 0, x, y, w, h, 0.0f, colour, alpha, 0);
}

// Nine pieces from `base`; the first layer draws its top-left and left pieces as plain quads.
void draw_pieces(DrawList2D* list, const UiContext* ctx, int32_t base, float x, float y, float w, float h,
                 Colour32 colour, float alpha, bool first_layer) {
    const float tlw = natural_w(ctx, base + kTopLeft);
    // The corner width is capped by a share of the tile width, so the corners shrink on narrow
    // tiles; the heights below are not capped.
    const float cw = std::min(tlw, w * kCentreRatio);
    const float ew = std::min(natural_w(ctx, base + kLeft), w * kCentreRatio);
    const float th = natural_h(ctx, base + kTopLeft);
    const float bh = natural_h(ctx, base + kBottomLeft);
    // The middle row takes the height the corners leave: h 60 with corners of 10 and 12 gives 38.
    // A tile must be at least as high as both corners together, or this goes negative.
    const float mh = h - th - bh;
    if (first_layer) {
        quad(list, ctx, base + kTopLeft, x, y, cw, th, colour, alpha);
        quad(list, ctx, base + kLeft, x, y + th, ew, mh, colour, alpha);
    } else {
        sprite(list, ctx, base + kTopLeft, x, y, cw, th, colour, alpha);
        sprite(list, ctx, base + kLeft, x, y + th, ew, mh, colour, alpha);
    }
    sprite(list, ctx, base + kBottomLeft, x, y + h - bh, cw, bh, colour, alpha);
    // A tile no wider than the natural corner width gets only the three left pieces. With a corner
    // of 16, a tile 12 wide stops here and one 100 wide draws all nine.
    if (tlw < w) {
        const float mw = w - 2.0f * cw;
        sprite(list, ctx, base + kTop, x + cw, y, mw, natural_h(ctx, base + kTop), colour, alpha);
        sprite(list, ctx, base + kCentre, x + cw, y + th, mw, mh, colour, alpha);
        sprite(list, ctx, base + kBottom, x + cw, y + h - bh, mw, bh, colour, alpha);
        sprite(list, ctx, base + kTopRight, x + w - cw, y, cw, th, colour, alpha);
        // The right side reuses the widths and heights measured on the left pieces, so both sides
        // of a set come out the same size whatever the right sprites measure.
        sprite(list, ctx, base + kRight, x + w - ew, y + th, ew, mh, colour, alpha);
        sprite(list, ctx, base + kBottomRight, x + w - cw, y + h - bh, cw, bh, colour, alpha);
    }
}

// The mask keeps the low 31 bits, so the result is never negative but starts again at 0 after 2^31
// microseconds, about 35.8 minutes. Two stamps can't be compared as plain numbers across that
// point.
int32_t clock_us() {
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count() &
        0x7FFFFFFF);
}

}  // namespace

// Each tag holds one reference, released before the array that stores the handles is freed.
// Pointer and counts are cleared afterwards, so a second call finds no tags left to release.
void UiSpanTile::release_names() {
    for (int32_t i = 0; i < tag_count; ++i) name_release(tags[i]);
    if (tags) engine_heap().free(tags);
    tags = nullptr;
    tag_count = tag_capacity = 0;
    name_release_and_clear(label);
}

// The names must go first: the assignment below overwrites the tag pointer and the label, after
// which their references could no longer be released.
void UiSpanTile::reset(UiSpanTileGrid* grid) {
    release_names();
    *this = UiSpanTile{};
    owner = grid;
    // Even an unnamed tile owns a counted reference, so release_names can treat the label alike in
    // every case.
    label = name_add_ref(g_empty_name);
    created_us = clock_us();
}

void UiSpanTile::add_tag(const char* text) {
    if (tag_count == tag_capacity) {
        // Capacity runs 4, 8, 16 and so on; the fifth tag is the first to copy the old handles
        // into a larger array.
        const int32_t capacity = tag_capacity ? tag_capacity * 2 : 4;
        auto* grown = static_cast<NameHandle**>(engine_heap().allocate(sizeof(NameHandle*) * capacity, 16));
        // When memory runs out the new tag is dropped without a report, and the old array with its
        // count stays valid.
        if (!grown) return;
        if (tags) {
            std::memcpy(grown, tags, sizeof(NameHandle*) * tag_count);
            engine_heap().free(tags);
        }
        tags = grown;
        tag_capacity = capacity;
    }
    NameHandle* name = nullptr;
    name_handle_from_text(NameArg(text), &name);
    // The handle goes in without another reference being taken; release_names gives it back once
    // per entry.
    tags[tag_count++] = name;
}

// Paints from back to front: fill, outer frame, inner frame, badge, shadow or glow, then the
// label. The result is true even when the tile has no rectangle and nothing is drawn.
bool UiSpanTile::draw(DrawList2D* list, UiContext* ctx, bool selected_in, int32_t variant, float alpha) {
    float x = 0, y = 0, w = 0, h = 0;
    if (!owner || !owner->tile_rect(this, &x, &y, &w, &h)) return true;
    // The grid passes -1 when it has no player record; such tiles take the colours of variant 0.
    const int32_t v = variant < 0 ? 0 : variant;
    const bool selected = selected_in || always_selected;
    const bool known = v <= 2;
    const auto word = [&](int32_t id) {
        const Colour32 c = style_colour(ctx, id);
        int32_t out;
        std::memcpy(&out, &c, sizeof out);
        return out;
    };
    // The three colours are looked up again on every draw, so values written to these fields from
    // elsewhere last only until the next one.
    frame_colour = word(ui_variant_style_id(kFrameColumn, v));
    edge_colour = word(ui_variant_style_id(kEdgeColumn, v));
    inner_colour = word(ui_variant_style_id(kInnerColumn, v));
    if (filled) ctx->fill_rect(list, x, y, w, h, style_colour(ctx, kStyleFill), alpha, 0, 0.0f, 0.0f, 0.0f);
    // Selection wins over the alternate frame: a tile with both uses base 648, not 666.
    const int32_t base = selected ? kFrameSelected : alternate_frame ? kFrameAlternate : kFramePlain;
    // An unselected tile with an inner frame gives its outer frame the inner colour, because the
    // inner frame drawn next over the same rectangle takes the frame colour.
    const int32_t colour = selected ? frame_colour : inner_frame ? inner_colour : edge_colour;
    draw_pieces(list, ctx, base, x, y, w, h, argb_colour(colour), alpha, true);
    if (inner_frame) draw_pieces(list, ctx, kFrameInner, x, y, w, h, argb_colour(frame_colour), alpha, false);
    if (blocked && show_badge) {
        const float bw = natural_w(ctx, kBadgeSprite);
        const UiAtlasRect& r = ctx->atlas[kBadgeSprite];
        list->add_quad(atlas_texture(ctx), x + w - kBadgeInset - bw, y, bw * kCentreRatio, natural_h(ctx, kBadgeSprite),
                       UvRect{r.left, r.top, r.right, r.bottom}, 3, 0.0f, kTint, alpha, 0, 0, kCentreRatio, kCentreRatio);
    }
    // Variants 0 and 1 get a shadow whether selected or not, variant 2 gets a glow only when
    // selected, and higher variants get neither.
    if (v <= 1) {
        // Shadow under, right of and at the outer corner of the tile.
        quad(list, ctx, 624, x, y + h, w, natural_h(ctx, 624), kTint, alpha);
        quad(list, ctx, 623, x + w, y, std::min(natural_w(ctx, 623), w * kCentreRatio), h, kTint, alpha);
        quad(list, ctx, 626, x + w, y + h, std::min(natural_w(ctx, 626), w * kCentreRatio), natural_h(ctx, 626), kTint,
             alpha);
    } else if (v == 2 && selected) {
        const Colour32 c = argb_colour(frame_colour);
        // All four glow corners take the size of sprite 625, and both horizontal edges below take
        // the height of 627, so the ring stays even around the tile.
        const float gw = std::min(natural_w(ctx, 625), w * kCentreRatio), gh = natural_h(ctx, 625);
        const float sw = std::min(natural_w(ctx, 622), w * kCentreRatio), tbh = natural_h(ctx, 627);
        sprite(list, ctx, 628, x - gw, y - gh, gw, gh, c, alpha);
        sprite(list, ctx, 622, x - sw, y, sw, h, c, alpha);
        sprite(list, ctx, 625, x - gw, y + h, gw, gh, c, alpha);
        // As with the frame pieces, a tile no wider than the corner sprite keeps only the left
        // part of the glow.
        if (w > natural_w(ctx, 625)) {
            sprite(list, ctx, 627, x, y - tbh, w, tbh, c, alpha);
            sprite(list, ctx, 624, x, y + h, w, tbh, c, alpha);
            sprite(list, ctx, 629, x + w, y - gh, gw, gh, c, alpha);
            sprite(list, ctx, 623, x + w, y, sw, h, c, alpha);
            sprite(list, ctx, 626, x + w, y + h, gw, gh, c, alpha);
        }
    }
    const char* text = label ? label->c_str() : "";
    const Colour32 text_colour =
        known ? style_colour(ctx, ui_variant_style_id(selected ? kLabelSelectedColumn : kLabelColumn, v)) : kWhite;
    // The text is measured first so that it can be centred: a block 20 high in a tile 80 high
    // starts 30 below the top. Text wider than the tile is neither shortened nor wrapped here.
    const float tw = ctx->measure_text(text, kLabelFont, kUnit);
    const float lh = ctx->text_block_height(text, kLabelFont, kUnit);
    ctx->draw_text(nullptr, list, text, kLabelFont, kUnit, text_colour, x + (w - tw) * kCentreRatio,
                   y + (h - lh) * kTextRow, alpha, nullptr);
    return true;
}

// Without an environment there is no lookup of the player service; current_variant checks for the
// missing source.
UiSpanTileGrid::UiSpanTileGrid(UiEnvironment* environment) : UiNode(environment, 512, 1024) {
    if (environment) data_source = static_cast<PlayerService*>(environment->find(kPlayerServiceName));
}

UiSpanTileGrid::~UiSpanTileGrid() {
    release_handler();
    clear_lists();
}

// From here on add_tile skips the handler, since it asks for an index of 0 or more and a matching
// state.
void UiSpanTileGrid::release_handler() {
    on_new_tile = -1;
    handler_state = nullptr;
}

// A cleared tile's names go, and so does the value handed out for it: a script holding it would
// otherwise write to a slot the grid no longer counts (and tags added there would never be released).
void UiSpanTile::drop(UiSpanTile* list, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        LuaBinding::detach_handed_out(&list[i]);
        list[i].release_names();
    }
}

// drop leaves the counts alone, so they are zeroed here. That also makes the call repeatable: the
// destructor can run it after dispose without releasing a name twice.
void UiSpanTileGrid::clear_lists() {
    UiSpanTile::drop(tiles, tile_count);
    UiSpanTile::drop(back_tiles, back_tile_count);
    tile_count = back_tile_count = 0;
}

void UiSpanTileGrid::dispose() {
    clear_lists();
    UiNode::dispose();
}

// Returns null when the list is full or when the handler dropped the new tile, so callers must
// check the result.
UiSpanTile* UiSpanTileGrid::add_tile(lua_State* L) {
    if (tile_count >= kMaxTiles) return nullptr;
    // The tile is counted before the handler runs, so the handler already finds it through the
    // grid. It also stays counted if the handler raises an error, because lua_call passes errors
    // on.
    UiSpanTile* t = &tiles[tile_count++];
    t->reset(this);
    // The handler index means something only in the Lua state it was stored for, so a call from
    // another state adds the tile without running it.
    if (on_new_tile >= 0 && L && handler_state == ScriptState::main_thread(L) && push_callback(L, &on_new_tile)) {
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            luaL_error(L, "on_new_tile: function expected");
        }
        LuaBinding::push_handed_out(L, g_ui_span_tile_class, t);
        // The stack goes from function, value to function, value, value and then value, function,
        // value. The call consumes the top two and leaves one value for the comparison below.
        lua_pushvalue(L, -1);
        lua_insert(L, -3);  // the tile's value, kept below the call
        lua_call(L, 1, 0);
        // The handler may have cleared the grid (dispose) and perhaps added tiles again: a tile it
        // dropped is not handed out again (its slot no longer counts, or holds another tile now).
        const bool found = LuaBinding::push_handed_out_value(L, t);
        // Raw equality compares identity and runs no script metamethod. A slot reused during the
        // handler has a different value and fails here.
        const bool same = found && lua_rawequal(L, -1, -2);
        lua_pop(L, found ? 2 : 1);
        if (!same) return nullptr;
    }
    return t;
}

UiSpanTile* UiSpanTileGrid::add_back_tile() {
    if (back_tile_count >= kMaxTiles) return nullptr;
    UiSpanTile* t = &back_tiles[back_tile_count++];
    t->reset(this);
    return t;
}

void UiSpanTileGrid::clear_back_tiles() {
    UiSpanTile::drop(back_tiles, back_tile_count);
    back_tile_count = 0;
    invalidate();
}

// Front tiles are searched before back tiles and the first match wins, so where both cover a cell,
// selection and navigation see only the front one.
UiSpanTile* UiSpanTileGrid::find_tile(int32_t r, int32_t c) {
    for (int32_t i = 0; i < tile_count; ++i)
        if (tiles[i].covers(r, c)) return &tiles[i];
    for (int32_t i = 0; i < back_tile_count; ++i)
        if (back_tiles[i].covers(r, c)) return &back_tiles[i];
    return nullptr;
}

// A script sets the lower bounds to any int32: the counts stay within the lattice.
int32_t UiSpanTileGrid::rows() {
    // The result is the larger of the script's minimum and the furthest tile end: a minimum of 2
    // and a tile at row 3 spanning 2 give 5 rows.
    int32_t n = std::min(min_rows, kUiSpanGridLattice);
    for (int32_t i = 0; i < tile_count; ++i) n = std::max(n, tiles[i].row + tiles[i].row_span);
    for (int32_t i = 0; i < back_tile_count; ++i) n = std::max(n, back_tiles[i].row + back_tiles[i].row_span);
    return std::min(n, kUiSpanGridLattice);
}

int32_t UiSpanTileGrid::columns() {
    int32_t n = std::min(min_columns, kUiSpanGridLattice);
    for (int32_t i = 0; i < tile_count; ++i) n = std::max(n, tiles[i].column + tiles[i].column_span);
    for (int32_t i = 0; i < back_tile_count; ++i)
        n = std::max(n, back_tiles[i].column + back_tiles[i].column_span);
    return std::min(n, kUiSpanGridLattice);
}

float UiSpanTileGrid::width() {
    const int32_t n = columns();
    // Without this an empty grid would come out one gap below zero. Three columns of 100 with gaps
    // of 10 give 320.
    if (n <= 0) return 0.0f;
    return static_cast<float>(n) * column_width + static_cast<float>(n - 1) * column_gap;
}

float UiSpanTileGrid::height() {
    const int32_t n = rows();
    if (n <= 0) return 0.0f;
    return static_cast<float>(n) * row_height + static_cast<float>(n - 1) * row_gap;
}

// Gives absolute coordinates. With columns of 100 and gaps of 10, a tile at column 2 spanning 2
// starts 220 from the grid's left and is 210 wide. On false the outputs are untouched.
bool UiSpanTileGrid::tile_rect(const UiSpanTile* t, float* x, float* y, float* w, float* h) {
    // Ownership is tested before the tile's fields are read, so a pointer that isn't one of this
    // grid's tiles is turned down first.
    if (!t || !owns(t) || find_tile(t->row, t->column) == nullptr) return false;
    *x = absolute_x() + static_cast<float>(t->column) * (column_width + column_gap);
    *y = absolute_y() + static_cast<float>(t->row) * (row_height + row_gap);
    *w = static_cast<float>(t->column_span) * column_width + (static_cast<float>(t->column_span) - kUnit) * column_gap;
    *h = static_cast<float>(t->row_span) * row_height + (static_cast<float>(t->row_span) - kUnit) * row_gap;
    return true;
}

// Compares tiles, not cells: going from one cell to another of the same spanning tile is no
// change, and the stored cell then stays as it was. With force the cell is stored regardless.
bool UiSpanTileGrid::select(int32_t r, int32_t c, bool force) {
    if (!force && find_tile(selected_row, selected_column) == find_tile(r, c)) return false;
    invalidate();
    selected_row = r;
    selected_column = c;
    return true;
}

bool UiSpanTileGrid::move(bool left, bool right, bool up, bool down, bool wrap_h, bool wrap_v) {
    const int32_t r = selected_row, c = selected_column;
    UiSpanTile* current = find_tile(r, c);
    const int32_t ncols = columns(), nrows = rows();
    int32_t k = c;
    if (left || right) {
        // One step per column is enough to visit the whole row. With 4 columns, moving right from
        // column 3 with wrapping tries 0, 1, 2, 3; cells of the current tile are passed over.
        for (int32_t step = 0; step < ncols; ++step) {
            if (left) k = k <= 0 ? (wrap_h ? ncols - 1 : 0) : k - 1;
            else k = k >= ncols - 1 ? (wrap_h ? 0 : ncols - 1) : k + 1;
            UiSpanTile* t = find_tile(r, k);
            if (is_navigable(t) && t != current) return select(r, k, true);
        }
    }
    if (!up && !down) return false;
    // The vertical search starts from column k, which is the selected column unless a horizontal
    // search has just failed and moved it.
    int32_t j = r;
    for (int32_t step = 0; step < nrows; ++step) {
        if (up) j = j <= 0 ? (wrap_v ? nrows - 1 : 0) : j - 1;
        else j = j >= nrows - 1 ? (wrap_v ? 0 : nrows - 1) : j + 1;
        UiSpanTile* t = find_tile(j, k);
        if (is_navigable(t) && t != current) return select(j, k, true);
        if (current) {
            for (int32_t i = 0; i < ncols; ++i) {
                // When the cell straight ahead doesn't fit, the whole row is tried from the
                // current tile's first column: column 2 of 4 gives the order 2, 3, 0, 1.
                const int32_t m = (current->column + i) % ncols;
                UiSpanTile* u = find_tile(j, m);
                if (is_navigable(u) && u != current) return select(j, m, true);
            }
        }
    }
    return false;
}

// Keeps a selection that is still navigable. Otherwise it searches right, then down, from the
// stored cell; -1 in both fields means nothing is selected.
void UiSpanTileGrid::ensure_selection() {
    if (selected_row == -1 && selected_column == -1) {
        if (is_navigable(find_tile(0, 0))) {
            select(0, 0, false);
            return;
        }
        // The search needs a starting cell inside the grid, so the fields are set directly,
        // without counting as a selection yet.
        selected_row = selected_column = 0;
    }
    if (is_navigable(find_tile(selected_row, selected_column))) return;
    if (move(false, true, false, false, true, true)) return;
    if (move(false, false, false, true, true, true)) return;
    selected_row = selected_column = -1;
}

void UiSpanTileGrid::enter_from(const UiSpanTileGrid* other, bool from_right, bool apply) {
    const int32_t column = from_right ? columns() - 1 : 0;
    const int32_t row = other ? other->selected_row : 0;
    // With apply false the call changes nothing.
    if (!apply) return;
    UiSpanTile* t = find_tile(row, column);
    if (t && t->blocked) {
        selected_row = row;
        selected_column = column;
        // A blocked entry tile serves only as the starting point: the search goes on inward, left
        // when entering from the right, without wrapping.
        move(from_right, !from_right, false, false, false, false);
    } else if (t != find_tile(selected_row, selected_column)) {
        invalidate();
        selected_row = row;
        selected_column = column;
    }
}

int32_t UiSpanTileGrid::current_variant() const {
    if (!data_source) return -1;
    PlayerServiceRecord* record = data_source->current_record();
    return record ? record->nested.colour_variant : -1;
}

void UiSpanTileGrid::update(float dt) {
    (void)dt;
    // Only running tweens force a rebuild here, so a still grid keeps its cached drawing.
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
}

// Returns the number of Lua results: 0 when there is nothing to report, or 1 for a table with both
// flags.
int32_t UiSpanTileGrid::on_pointer(lua_State* L, const PointerEventState* event) {
    if (!hit_test(event->x, event->y)) return 0;
    // A stride includes the gap, so the gap after a tile belongs to that tile's cell: with 100 and
    // 10, an offset of 105 is column 0 and 110 is column 1.
    const float row_stride = row_height + row_gap, column_stride = column_width + column_gap;
    // A stride not above zero (or NaN) hits no cell.
    if (!(row_stride > 0.0f) || !(column_stride > 0.0f)) return 0;
    const float dy = event->y - absolute_y(), dx = event->x - absolute_x();
    // Cells past the grid (or a quotient no int32 holds) cover no tile.
    const auto cell = [](float offset, float stride) {
        const double q = std::floor(static_cast<double>(offset) / static_cast<double>(stride));
        // The range is tested before the cast because converting an out-of-range floating value to
        // an integer is undefined; NaN fails the comparison and gives -1 as well.
        return q >= 0.0 && q < 65536.0 ? static_cast<int32_t>(q) : -1;
    };
    const int32_t row = cell(dy, row_stride), column = cell(dx, column_stride);
    UiSpanTile* t = find_tile(row, column);
    // A blocked tile can't take the selection, yet a click on it is still reported below.
    const bool changed = t && !t->blocked && select(row, column, false);
    // The mode picks which event flag counts as a click; a mode other than 0, 1 or 2 never clicks.
    const bool clicked =
        input_mode == 0 ? event->flag0 : input_mode == 1 ? event->flag1 : input_mode == 2 && event->flag2;
    if (!changed && !clicked) return 0;
    lua_createtable(L, 0, 2);
    lua_pushboolean(L, changed);
    lua_setfield(L, -2, "selection_changed");
    lua_pushboolean(L, clicked);
    lua_setfield(L, -2, "clicked");
    return 1;
}

void UiSpanTileGrid::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    const int32_t v = current_variant();
    // The variant is compared on each draw, so a changed player record shows up without the grid
    // being told.
    if (v != shown_variant) {
        shown_variant = v;
        invalidate();
    }
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        // The alpha is written into the cached list, so a new value appears only at the next
        // rebuild.
        const float a = (parent ? parent->world_alpha() : 1.0f) * alpha;
        UiSpanTile* s = find_tile(selected_row, selected_column);
        // Every visible tile in list order; the selected one only when it repeats.
        const auto list_pass = [&](UiSpanTile* list, int32_t count) {
            for (int32_t i = 0; i < count; ++i) {
                UiSpanTile& t = list[i];
                if (!t.visible) continue;
                // Matches by origin cell rather than by pointer, so a back tile that starts at the
                // same cell as the selected front tile is left out too.
                if (s && t.row == s->row && t.column == s->column && !repeat_selected) continue;
                t.draw(draw_list, ctx, highlight_all != 0, v, a);
            }
        };
        // The order sets the overlap: back tiles lie lowest, the selected tile comes next and the
        // front tiles are painted last.
        list_pass(back_tiles, back_tile_count);
        if (!highlight_all && s && s->visible) {
            for (int32_t i = 0; i < tweens.count(); ++i) tweens.at(i)->set_state(2);
            s->draw(draw_list, ctx, true, v, a);
        }
        list_pass(tiles, tile_count);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    // The list is sent on every call; only its rebuilding depends on the cache.
    draw_list->flush(scissor, buffer);
}
