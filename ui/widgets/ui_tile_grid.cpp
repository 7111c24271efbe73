// The paged tile grid: tiles, the cursor's moves and pages, drawing, pointer reports, script class.
#include "ui/widgets/ui_tile_grid.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "script/binding/saturating_cast.h"
#include "ui/core/ui_context.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_scroll_list.h"
#include "vector/draw_list_2d.h"
#include "render/texture_resource.h"

// Shows tiles in pages of columns by rows and keeps the selection as two numbers: first_row, the
// row the page starts at, and cursor, the cell within that page. selected_index joins them as
// columns * first_row + cursor. Moves and page turns work out the new pair from last_page_start,
// last_cursor and rows_on_page, and pointer events go through the same page turns or hit a cell
// directly. Adding or clearing tiles leaves the pair alone, so refresh_selection has to follow to
// bring it back into range. Drawing fills a cached draw list when it is out of date and otherwise
// flushes the stored one again.
LuaBoundClass g_ui_tile_grid_class;
extern LuaBoundClass g_texture_resource_class;

namespace {

constexpr UvRect kFullUv{0.0f, 0.0f, 1.0f, 1.0f};
constexpr Colour32 kTileColour{255, 255, 255, 255};
constexpr int32_t kConfirmIcon = 56;

// The number of whole steps that `d` strictly exceeds (0 for d within the first step, or NaN),
// held to the int32 range (a script sets the cell sizes).
int32_t steps_exceeded(float d, float step) {
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
    if (!(d > step)) return 0;
    // With a step of 100, a distance of 200 gives ceil(2.0) - 1 = 1 and 201 gives ceil(2.01) - 1 =
    // 2, so a point exactly on a boundary belongs to the earlier cell.
    return saturating_cast<int32_t>(std::ceil(d / step)) - 1;
}

// Counts and positions are reckoned in 64 bits and held to the int32 range: a script sets the
// columns, the rows and the selection to any int32, and their sums and products pass it.
int32_t held(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

UiTileGrid::UiTileGrid(UiEnvironment* environment) : UiNode(environment, 128, 4) {
    // Without an environment the service keeps its default, and the methods that acquire textures
    // check it for null first.
    if (environment) resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
}

UiTileGrid::~UiTileGrid() {
    release_tiles();
    release_frames();
}

void UiTileGrid::release_tiles() {
    for (UiTile& t : tiles) {
        // The owned flag tells the two kinds of tile apart: a named tile gives back its handle,
        // the other kind the texture reference taken in add_tile_texture.
        if (t.owned) named_resource_release(t.handle);
        else if (t.texture && t.texture->owner) t.texture->owner->release(t.texture);
    }
    // Emptying the list keeps the destructor from releasing the same tiles again after dispose.
    tiles.clear();
}

void UiTileGrid::release_frames() {
    for (UiTileFrame* f : {&highlight_frame, &normal_frame})
        for (NamedResourceHandle*& layer : f->layers) {
            named_resource_release(layer);
            layer = nullptr;
        }
}

void UiTileGrid::dispose() {
    release_tiles();
    release_frames();
    UiNode::dispose();
}

float UiTileGrid::width() {
    // Gaps lie only between cells: 3 columns 100 wide with a gap of 10 give 2 * 10 + 3 * 100 =
    // 320.
    return (static_cast<float>(columns) - 1.0f) * column_gap + static_cast<float>(columns) * cell_width;
}
float UiTileGrid::height() { return (static_cast<float>(rows) - 1.0f) * row_gap + static_cast<float>(rows) * cell_height; }

int32_t UiTileGrid::total_rows() const {
    // Rounds up so that a part-filled row counts: 10 tiles in 3 columns give (10 + 2) / 3 = 4
    // rows.
    return columns >= 1 ? held((int64_t{tile_count()} + columns - 1) / columns) : 0;
}

int32_t UiTileGrid::last_page_start() const {
    if (!has_pages()) return 0;
    const int64_t t = total_rows();
    // Rounds the rows up to whole pages and steps back one page. With 4 rows of tiles and 3 rows a
    // page, (4 + 2) / 3 * 3 - 3 = 3, so the last page starts at row 3.
    return held((t + rows - 1) / rows * rows - rows);  // -rows without tiles
}

int32_t UiTileGrid::last_cursor(int32_t first) const {
    // The smaller of the tiles left from this row on and a full page, less one. For 10 tiles in a
    // 3 by 3 grid, row 0 gives min(9, 8) = 8 and row 3 gives min(0, 8) = 0; a grid without tiles
    // gives -1 at row 0.
    return held(std::min(int64_t{tile_count()} - int64_t{columns} * first - 1, int64_t{columns} * rows - 1));
}

int32_t UiTileGrid::rows_on_page(int32_t first) const {
    // Only the last page can be short: with 4 rows in pages of 3, the page at row 3 holds 4 - 3 =
    // 1 row.
    return first == last_page_start() ? held(int64_t{total_rows()} - first) : rows;
}

int32_t UiTileGrid::selected_index() const { return held(int64_t{columns} * first_row + cursor); }

void UiTileGrid::set_frame_textures(const char* const names[8]) {
    for (int32_t i = 0; i < 8; ++i) {
        // Names 0 to 3 fill the highlight frame's layers and 4 to 7 the normal frame's, in drawing
        // order.
        NamedResourceHandle*& slot = (i < 4 ? highlight_frame : normal_frame).layers[i % 4];
        // The new handle is acquired before the old one is released, so setting the same name
        // again does not give up the texture in between. A null name or a missing service empties
        // the layer.
        NamedResourceHandle* fresh = resource_service && names[i] ? resource_service->acquire(names[i]) : nullptr;
        named_resource_release(slot);
        slot = fresh;
    }
}

void UiTileGrid::add_item(const char* name) {
    UiTile t;
    t.handle = resource_service ? resource_service->acquire(name) : nullptr;
    // Set even when no handle was acquired, so release and drawing look at the handle and not at
    // the texture.
    t.owned = 1;
    tiles.push_back(t);
}

// A tile holds a reference of its own to the texture it draws, given back with the tile.
void UiTileGrid::add_tile_texture(TextureResource* texture) {
    UiTile t;
    t.texture = texture;
    // A null texture still adds a tile, which takes up a cell and a place in the numbering.
    if (texture) ++texture->references;
    tiles.push_back(t);
}

void UiTileGrid::clear_items() { release_tiles(); }

void UiTileGrid::refresh_selection() {
    if (!has_pages()) return;
    if (tiles.empty()) {  // nothing to select
        first_row = 0;
        // With first_row at 0 this makes selected_index -1, which a script reads as 0.
        cursor = -1;
        return;
    }
    const int32_t last = last_page_start();
    if (first_row < 0) {
        first_row = 0;
        cursor = 0;
    } else if (first_row > last) {
        first_row = last;
        // The page that was shown no longer exists, so the selection falls to the last tile of the
        // new last page.
        cursor = last_cursor(last);
    } else {
        // The page still exists but may have lost tiles, so the cursor is held between its first
        // and last tile.
        cursor = std::clamp(cursor, 0, last_cursor(first_row));
    }
}

// Moves one row up (direction below 0) or down, keeping the column where it can and passing to the
// neighbouring page, or round to the far end, at the page's edge. Returns true and redraws only if
// the selection changed.
bool UiTileGrid::move_rows(int32_t direction) {
    if (!has_pages() || tiles.empty()) return false;
    const int32_t before_f = first_row, before_k = cursor;
    const int32_t c = columns, last = last_page_start();
    // The cursor is -1 after a refresh of an empty grid; once tiles exist, the move starts from
    // cell 0.
    int32_t k = std::max(cursor, 0);
    const int32_t r = k / c;
    if (direction < 0) {
        if (r > 0) {
            k -= c;
        } else {
            const int32_t f = first_row == 0 ? last : held(std::max<int64_t>(int64_t{first_row} - rows, 0));
            // Lands in the same column of the new page's bottom row, or on its last tile if that
            // row is shorter. With 10 tiles in a 3 by 3 grid, going up from cell 1 of the first
            // page gives min(0 * 3 + 1, 0) = 0 on the last page.
            k = held(std::min<int64_t>((int64_t{rows_on_page(f)} - 1) * c + k, last_cursor(f)));
            first_row = f;
        }
    } else if (r == int64_t{rows_on_page(first_row)} - 1) {
        const int32_t f = first_row == last ? 0 : held(std::min<int64_t>(int64_t{first_row} + rows, last));
        // Taking off the full rows above leaves the column, which is the matching cell in the next
        // page's top row.
        k = std::min(k - r * c, last_cursor(f));
        first_row = f;
    } else {
        // The row below may be part-filled: with 8 tiles in a 3 by 3 grid, going down from cell 5
        // gives min(8, 7) = 7.
        k = held(std::min<int64_t>(int64_t{k} + c, last_cursor(first_row)));
    }
    cursor = k;
    const bool changed = first_row != before_f || cursor != before_k;
    if (changed) invalidate();
    return changed;
}

// Steps one tile left (direction below 0) or right in reading order: off the page's first tile to
// the last tile of the page before, off its last to the first tile of the page after, and round at
// both ends. Returns true whenever there are tiles, even if a lone tile leaves the selection where
// it was.
bool UiTileGrid::move_columns(int32_t direction) {
    if (!has_pages() || tiles.empty()) return false;
    const int32_t last = last_page_start();
    if (direction < 0) {
        if (cursor > 0) {
            --cursor;
        } else {
            first_row = first_row == 0 ? last : held(int64_t{first_row} - rows);
            cursor = last_cursor(first_row);
        }
    } else if (cursor == last_cursor(first_row)) {
        first_row = first_row == last ? 0 : held(std::min<int64_t>(int64_t{first_row} + rows, last));
        cursor = 0;
    } else {
        cursor = held(int64_t{cursor} + 1);
    }
    invalidate();
    return true;
}

bool UiTileGrid::set_page(int32_t first) {
    if (!has_pages() || tiles.empty()) return false;
    const int32_t before_f = first_row, before_k = cursor;
    first_row = first;
    // The cursor keeps its cell across pages unless the new page is too short: cell 4 becomes 0 on
    // a page with a single tile.
    cursor = std::min(cursor, last_cursor(first_row));
    return first_row != before_f || cursor != before_k;
}

// Held at the first page, so a call there changes nothing and returns false; page_forward does the
// same at the last page.
bool UiTileGrid::page_back() { return set_page(held(std::max<int64_t>(int64_t{first_row} - rows, 0))); }
bool UiTileGrid::page_forward() { return set_page(held(std::min<int64_t>(int64_t{first_row} + rows, last_page_start()))); }
bool UiTileGrid::page_back_wrap() {
    const int64_t back = int64_t{first_row} - rows;
    // From the first page of a grid with 3 rows, 0 - 3 is negative and leads to the last page.
    return set_page(back < 0 ? last_page_start() : held(back));
}
bool UiTileGrid::page_forward_wrap() {
    const int64_t forward = int64_t{first_row} + rows;
    return set_page(forward <= last_page_start() ? held(forward) : 0);
}

void UiTileGrid::set_marked(int32_t index) {
    // The marked tile is drawn without the confirm icon even while the cursor is on it.
    marked = index;
    invalidate();
}

void UiTileGrid::select(int32_t index) {
    first_row = 0;
    const int64_t page = int64_t{columns} * rows;
    if (!has_pages() || index < page) {
        // The index is stored as given, without a check against the tile count; refresh_selection
        // brings it into range.
        cursor = index;
        return;
    }
    // Dividing drops the remainder, so first_row is a multiple of rows: index 13 with 3 columns
    // and 2 rows gives 13 / 6 * 2 = 4, and the cursor becomes 13 - 3 * 4 = 1.
    first_row = held(index / page * rows);  // the page whose tiles hold the index
    cursor = held(index - int64_t{columns} * first_row);
}

void UiTileGrid::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    // A changed atlas forces a rebuild even when the grid itself has not changed.
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float x0 = absolute_x(), alpha = world_alpha();
        const int32_t n = tile_count();
        float y = absolute_y();
        for (int32_t i = 0; has_pages() && i < rows; ++i) {
            // Rows past the last tile hold none: the rows of a page a script made huge end here.
            const int64_t row_start = int64_t{columns} * (int64_t{i} + first_row);
            if (row_start >= n) break;
            float x = x0;
            for (int32_t j = 0; j < columns; ++j) {
                // A negative first_row would give indices below 0; these are raised to 0 so that
                // the tile lookup stays inside the list.
                const int32_t t = held(std::max<int64_t>(j + row_start, 0));
                // Ends a part-filled last row.
                if (t >= n) break;
                const bool is_cursor = t == selected_index();
                const UiTileFrame& f = is_cursor ? highlight_frame : normal_frame;
                auto layer = [&](const NamedResourceHandle* h, float lx, float ly, float lw, float lh) {
                    TextureResource* tex = h ? h->texture_resource() : nullptr;
                    draw_list->add_quad(tex, lx, ly, lw, lh, kFullUv, 0, 0.0f, kTileColour, alpha, 0, 0, 0.5f, 0.5f);
                };
                const UiTile& tile = tiles[static_cast<size_t>(t)];
                // The border comes from the chosen frame, so the tile under the cursor can have an
                // image of a different size from the rest.
                const float iw = cell_width - 2.0f * f.border, ih = cell_height - 2.0f * f.border;
                // Quads are added from back to front: two frame layers under the image, two over
                // it, and then the icon.
                layer(f.layers[0], x, y, cell_width, cell_height);
                layer(f.layers[1], x, y, cell_width, cell_height);
                TextureResource* image = tile.owned ? (tile.handle ? tile.handle->texture_resource() : nullptr) : tile.texture;
                // Centres the image in its cell on whole pixels: a cell of 100 with a border of 4
                // gives a width of 92 at an offset of 50 - 46 = 4.
                draw_list->add_quad(image, std::floor(x + cell_width * 0.5f - iw * 0.5f),
                                    std::floor(y + cell_height * 0.5f - ih * 0.5f), iw, ih, kFullUv, 0, 0.0f,
                                    kTileColour, alpha, 0, 0, 0.5f, 0.5f);
                layer(f.layers[2], x, y, cell_width, cell_height);
                layer(f.layers[3], x, y, cell_width, cell_height);
                if (is_cursor && t != marked)
                    ctx->draw_icon_anchored(x, icon_anchor, cell_width, y, icon_anchor, cell_height, draw_list, alpha,
                                            kConfirmIcon, 1.0f);
                x += column_gap + cell_width;
            }
            y += row_gap + cell_height;
        }
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

// Returns the number of Lua values pushed: 0 when there is nothing to report, 1 for a report. A
// non-zero event value turns the page, forward if positive; otherwise the cell under the pointer
// is reported.
int32_t UiTileGrid::on_pointer(lua_State* L, const PointerEventState* event) {
    if (!has_pages() || !hit_test(event->x, event->y)) return 0;
    if (event->value != 0) {
        if (!(event->value > 0 ? page_forward_wrap() : page_back_wrap())) return 0;
        ui_push_pointer_report(L, true, held(int64_t{selected_index()} + 1), true);
        return 1;
    }
    // A step covers a cell and the gap after it, so a point in a gap counts for the cell before
    // it.
    const float row_step = row_gap + cell_height, column_step = column_gap + cell_width;
    if (row_step <= 0.0f || column_step <= 0.0f) return 0;
    const int32_t row = steps_exceeded(event->y - absolute_y(), row_step);
    const int32_t column = steps_exceeded(event->x - absolute_x(), column_step);
    if (column >= columns) return 0;
    const int64_t cell = int64_t{row} * columns + column;
    // Cells past the last tile of a short page do not react; without tiles the limit is below 0
    // and no cell does.
    if (cell > last_cursor(first_row)) return 0;
    const int32_t e = static_cast<int32_t>(cell);
    // input_mode picks which of the three event flags counts as a press; with any mode other than
    // 0, 1 or 2 nothing does.
    const bool pressed = input_mode == 0 ? event->flag0 : input_mode == 1 ? event->flag1 : input_mode == 2 && event->flag2;
    // Kept because a press moves the cursor below, while "hover" has to compare the cell with
    // where the cursor was.
    const int32_t before = cursor;
    // Resting on the selected cell is not reported; pressing it is.
    if (e == cursor && !pressed) return 0;
    if (e != cursor && pressed) cursor = e;
    ui_push_pointer_report(L, true, held(int64_t{columns} * first_row + e + 1), pressed);
    lua_pushboolean(L, e != before);
    // The boolean is on top of the stack, so index -2 is the report pushed just before it.
    lua_setfield(L, -2, "hover");
    return 1;
}

// --- script class

namespace {

UiTileGrid* grid(lua_State* L) { return lua_self<UiTileGrid>(L, g_ui_tile_grid_class); }

int tg_set_frame_textures(lua_State* L) {
    UiTileGrid* g = grid(L);
    const char* names[8];
    // All eight names are checked before any is used, so a bad argument raises its error with the
    // frames unchanged.
    for (int i = 0; i < 8; ++i) names[i] = luaL_checkstring(L, 2 + i);
    g->set_frame_textures(names);
    return 0;
}
int tg_clear_items(lua_State* L) {
    grid(L)->clear_items();
    return 0;
}
int tg_add_item(lua_State* L) {
    UiTileGrid* g = grid(L);
    g->add_item(luaL_checkstring(L, 2));
    return 0;
}
int tg_add_tile_texture(lua_State* L) {
    UiTileGrid* g = grid(L);
    g->add_tile_texture(static_cast<TextureResource*>(LuaBinding::to_native(L, &g_texture_resource_class.descriptor, 2, nullptr)));
    return 0;
}
int tg_refresh_selection(lua_State* L) {
    grid(L)->refresh_selection();
    return 0;
}
// The member function is a template argument, so each move gets a plain function of its own that
// fits Lua's function type.
template <bool (UiTileGrid::*Move)(int32_t)>
int tg_move(lua_State* L) {
    UiTileGrid* g = grid(L);
    lua_pushboolean(L, (g->*Move)(lua_check_int32(L, 2)));
    return 1;
}
template <bool (UiTileGrid::*Page)()>
int tg_page(lua_State* L) {
    lua_pushboolean(L, (grid(L)->*Page)());
    return 1;
}
int tg_set_marked(lua_State* L) {
    UiTileGrid* g = grid(L);
    g->set_marked(lua_check_position(L, 2));
    return 0;
}
int tg_get_selected(lua_State* L) {
    // Scripts count tiles from 1. The addition is done in 64 bits because the index may already be
    // at the int32 maximum.
    lua_pushinteger(L, int64_t{grid(L)->selected_index()} + 1);
    return 1;
}
int tg_set_selected(lua_State* L) {
    UiTileGrid* g = grid(L);
    g->select(lua_check_position(L, 2));
    return 0;
}
int tg_can_page_back(lua_State* L) {
    lua_pushboolean(L, grid(L)->can_page_back());
    return 1;
}
int tg_can_page_forward(lua_State* L) {
    lua_pushboolean(L, grid(L)->can_page_forward());
    return 1;
}
constexpr LuaMethod kMethods[] = {{"set_frame_textures", tg_set_frame_textures},
                                  {"clear_items", tg_clear_items},
                                  {"add_item", tg_add_item},
                                  {"add_tile_texture", tg_add_tile_texture},
                                  {"refresh_selection", tg_refresh_selection},
                                  {"move_rows", tg_move<&UiTileGrid::move_rows>},
                                  {"move_columns", tg_move<&UiTileGrid::move_columns>},
                                  {"page_back", tg_page<&UiTileGrid::page_back>},
                                  {"page_forward", tg_page<&UiTileGrid::page_forward>},
                                  {"page_back_wrap", tg_page<&UiTileGrid::page_back_wrap>},
                                  {"page_forward_wrap", tg_page<&UiTileGrid::page_forward_wrap>},
                                  {"set_marked", tg_set_marked}};
constexpr LuaProperty kProperties[] = {{"selected", tg_get_selected, tg_set_selected},
                                       {"can_page_back", tg_can_page_back, nullptr},
                                       {"can_page_forward", tg_can_page_forward, nullptr}};
void members(LuaClassBuilder& b) {
    // These are bound as plain members, so no grid method runs when a script writes them; after
    // changing columns or rows, refresh_selection puts the selection back in range.
    b.field("cell_width", &UiTileGrid::cell_width)
        .field("cell_height", &UiTileGrid::cell_height)
        .field("columns", &UiTileGrid::columns)
        .field("rows", &UiTileGrid::rows)
        .field("column_gap", &UiTileGrid::column_gap)
        .field("row_gap", &UiTileGrid::row_gap);
}
LuaBoundClass* const kPrerequisites[] = {&g_texture_resource_class};
const LuaClassSpec kTileGridSpec{.name = "UiTileGrid",
                                 .bound = &g_ui_tile_grid_class,
                                 .base = &g_ui_node_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 8,
                                 .size_of = lua_size_of<UiTileGrid>,
                                 .bound_part_offset = lua_bound_part_offset<UiTileGrid>(),
                                 .push = ui_node_push_callback,
                                 .construct = ui_construct_from_environment<UiTileGrid>,
                                 .ctor_arg_count = 1,
                                 .identity = LuaTypeIdentity::kFromInstance,
                                 .read_identity = ui_class_identity<UiTileGrid>,
                                 .methods = kMethods,
                                 .properties = kProperties,
                                 .members = members,
                                 .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kTileGridSpec);

}  // namespace
