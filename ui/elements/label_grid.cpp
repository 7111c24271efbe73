// The label grid and the text tile grid: entries, loading, selection queries and drawing.
#include "ui/elements/label_grid.h"

#include <cmath>

#include "platform/text/text_table.h"
#include "script/binding/kept_values.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_skin_pieces.h"
#include "vector/draw_list_2d.h"

namespace {

// Two grids that hold entries, append optional special ones and draw the visible cells. A script
// clears a grid, adds entries and then has finish_load append the specials, sort and settle the
// selection; drawing starts with ui_grid_begin_draw, walks the visible range and closes with
// end_cached_draw. Entries are owned through unique pointers and may also be held by scripts, so
// they are detached from the script side before they are destroyed. Each entry owns its text and
// picture references.
constexpr int32_t kGridFont = 5;
constexpr int32_t kStyleCell = 472;
constexpr int32_t kStyleCellSelected = 469;
constexpr int32_t kStyleTileText = 167;
constexpr int32_t kTileBox = 19;
constexpr int32_t kTileBoxSelected = 22;
// Distance of the first text from the cell's right and top edges.
constexpr float kLabelEdge = 10.0f;
constexpr float kTilePictureTop = 10.0f;

// Nulls the slot through the reference, so the holder keeps no pointer to a resource it no longer
// owns.
void release_texture(NamedResourceHandle*& slot) {
    named_resource_release(slot);
    slot = nullptr;
}

bool has_text(const NameHandle* name) { return name && name->length() > 0; }

// Without a service or a name the result is null and the entry has no picture. Otherwise the
// caller owns the returned reference.
NamedResourceHandle* acquire_named(NamedResourceService* service, const NameHandle* name) {
    return service && has_text(name) ? service->acquire(name->c_str()) : nullptr;
}

// Wraps a text to the width in the grid font and draws it with its measured width.
struct GridText {
    std::string text;
    float width;
};
GridText wrap_grid_text(UiContext* ctx, const NameHandle* text, float scale, float width) {
    GridText t{ctx->wrap_text(text ? text->c_str() : "", kGridFont, scale, 2, width), 0.0f};
    // The width is measured on the wrapped text, not taken from the limit, because the callers
    // align by what is really drawn.
    t.width = ctx->measure_text(t.text.c_str(), kGridFont, scale);
    return t;
}

}  // namespace

bool ui_grid_begin_draw(UiGridList* grid, UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (grid->begin_cached_draw(ctx, scissor, buffer)) return false;
    DrawList2D* list = grid->draw_list;
    list->clear();
    list->clip[0] = 0;
    // Floored like the pen's start in the draw methods, so clip and first row agree: a node at
    // 100.7 gives 100, and one at -0.5 gives -1, where truncation alone would give 0.
    list->clip[1] = ui_trunc_int(std::floor(grid->absolute_y()));
    list->clip[2] = 1920;
    list->clip[3] = ui_trunc_int(grid->height());
    list->clip_enabled = 1;
    return true;
}

// --- label grid

UiLabelGridItem::UiLabelGridItem()
    : text_a(name_add_ref(g_empty_name)),
      text_b(name_add_ref(g_empty_name)),
      text_c(name_add_ref(g_empty_name)),
      text_d(name_add_ref(g_empty_name)) {}

// Copying is deleted, so these references are given back once.
UiLabelGridItem::~UiLabelGridItem() {
    release_texture(texture);
    name_release(text_a);
    name_release(text_b);
    name_release(text_c);
    name_release(text_d);
}

UiLabelGrid::UiLabelGrid(UiEnvironment* environment)
    : UiGridList(environment, 2048, 2048, UiGridListRules{}), special_texture(name_add_ref(g_empty_name)) {}

UiLabelGrid::~UiLabelGrid() {
    // The entries go first; the special texture's name outlives clear and dispose, so the grid can
    // be loaded again with it.
    clear();
    name_release(special_texture);
}

void UiLabelGrid::dispose() {
    clear();
    release_draw_refs();
}

// The script value handed out for an entry reads as destroyed once the entry goes.
void UiLabelGrid::clear() {
    while (!entries.empty()) {  // last to first
        // Must come before pop_back, which destroys the entry the script value refers to.
        LuaBinding::detach_handed_out(entries.back().get());
        entries.pop_back();
    }
    // Set directly, without the deselect callback or a new first_row; the select(0) in finish_load
    // brings first_row back to 0.
    selected = -1;
}

// A null text keeps the empty name. The caller keeps its own references, and the returned pointer
// stays the grid's: it is valid until clear, since growth of the vector moves only the owning
// pointers. Selection and cached drawing are not touched.
UiLabelGridItem* UiLabelGrid::add_entry(NameHandle* a, NameHandle* b, NameHandle* c, NameHandle* d, bool flag) {
    auto item = std::make_unique<UiLabelGridItem>();
    if (a) name_assign(item->text_a, a);
    if (b) name_assign(item->text_b, b);
    if (c) name_assign(item->text_c, c);
    if (d) name_assign(item->text_d, d);
    item->flag = flag ? 1 : 0;
    entries.push_back(std::move(item));
    return entries.back().get();
}

UiLabelGridItem* UiLabelGrid::entry(int32_t index) {
    // The range test also covers a selection of -1, or of 0 in an empty grid, so the callers need
    // only a null test.
    return index >= 0 && index < item_count() ? entries[static_cast<size_t>(index)].get() : nullptr;
}

void UiLabelGrid::finish_load() {
    // Pairs each request flag with its text key and the mark to set on the new entry. The table's
    // order is the order of appending. Nothing resets the flags, so a second finish_load without a
    // clear appends the specials again.
    const struct {
        uint8_t wanted;
        const char* key;
        uint8_t UiLabelGridItem::*mark;
    } specials[] = {{add_special_a, kGridSpecialKeyA, &UiLabelGridItem::special_a},
                    {add_special_b, kGridSpecialKeyB, &UiLabelGridItem::special_b},
                    {add_special_c, kGridSpecialKeyC, &UiLabelGridItem::special_c}};
    for (const auto& s : specials) {
        if (!s.wanted) continue;
        NameHandle* text = ui_keyed_text(s.key);
        UiLabelGridItem* item = add_entry(nullptr, text, nullptr, nullptr, false);
        // add_entry holds its own reference by now, so the one from the lookup is dropped.
        name_release(text);
        item->*s.mark = 1;
        // Each special entry acquires its own reference to the shared texture, which its
        // destructor releases.
        item->texture = acquire_named(resource_service, special_texture);
    }
    select(0);
    sort_rows();
    // After sorting, the selection is forced back into the entries: 12 of 10 becomes 9. An empty
    // grid ends with selected at 0 although no entry exists.
    select(std::max(std::min(selected, item_count() - 1), 0));
    move_selection(0);
    invalidate();
}

bool UiLabelGrid::is_special_selected() {
    const UiLabelGridItem* e = entry(selected);
    return e && (e->special_a || e->special_b || e->special_c);
}

bool UiLabelGrid::select_by_text(NameHandle* text) {
    // Compares handles, not characters, so the text must be the same pooled name as the entry's.
    // The first match wins, and the result is true even if that entry was already selected.
    for (int32_t i = 0; i < item_count(); ++i)
        if (entries[static_cast<size_t>(i)]->text_b == text) {
            select(i);
            return true;
        }
    return false;
}

void UiLabelGrid::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    // The draw list is tested first because ui_grid_begin_draw uses it unchecked.
    if (!draw_list || !ctx || !ui_grid_begin_draw(this, ctx, scissor, buffer)) return;
    const float s = world_scale(), a = world_alpha();
    const float w = secondary_size, h = row_height, g = row_spacing;
    // Centres a line in the 24 units of padding: a font size of 18 gives an offset of 3.
    const float o = (kGridCellPadding - ctx->set_font_size(kGridFont, s)) * 0.5f;
    for_each_visible(absolute_x(), std::floor(absolute_y()), g + w, g + h, [&](int32_t i, float x, float y) {
        const bool sel = i == selected;
        fill_rect_centred(ctx, x, y, w, h, a, ui_style_colour(ctx, sel ? kStyleCellSelected : kStyleCell));
        ctx->draw_list_item_piece_g(draw_list, x, y, w, h, a);
        // Ends only this cell; the walk goes on with the next one.
        if (!show_labels) return;
        const UiLabelGridItem& e = *entries[static_cast<size_t>(i)];
        const Colour32 colour = sel ? kLabelColourSelected : kLabelColour;
        const GridText ta = wrap_grid_text(ctx, e.text_a, s, w);
        // Right-aligned: in a cell at 100 with width 200, a text 50 wide starts at 240.
        ctx->draw_text(nullptr, draw_list, ta.text.c_str(), kGridFont, s, colour, x + w - kLabelEdge - ta.width,
                       y + kLabelEdge + o, a, scissor);
        const GridText tb = wrap_grid_text(ctx, e.text_b, s, w);
        // Centred, with its top 40 above the cell's bottom plus the offset: in a cell 120 high
        // with offset 3 it lies 83 below the top.
        ctx->draw_text(nullptr, draw_list, tb.text.c_str(), kGridFont, s, colour, x + w * 0.5f - tb.width * 0.5f,
                       y + o + h - kGridTextInset, a, scissor);
    });
    // Nothing drawn here waits for loading, as the special entries' texture is not used, so the
    // geometry is final at once.
    end_cached_draw(true, scissor, buffer);
}

// --- text tile grid

UiTextTile::UiTextTile() : text(name_add_ref(g_empty_name)) {}
UiTextTile::~UiTextTile() {
    release_texture(picture);
    name_release(text);
}

UiTextTileGrid::UiTextTileGrid(UiEnvironment* environment)
    : UiGridList(environment, 2048, 2048, UiGridListRules{}), special_picture(name_add_ref(g_empty_name)) {}

UiTextTileGrid::~UiTextTileGrid() {
    clear();
    name_release(special_picture);
}

void UiTextTileGrid::dispose() {
    clear();
    release_draw_refs();
}

void UiTextTileGrid::clear() {
    // All tiles are detached before the vector frees them.
    for (const auto& t : tiles) LuaBinding::detach_handed_out(t.get());
    tiles.clear();
    selected = -1;
}

// Returns a pointer the grid owns, valid until clear; a null text leaves the empty name.
UiTextTile* UiTextTileGrid::add_text(NameHandle* text) {
    auto t = std::make_unique<UiTextTile>();
    if (text) name_assign(t->text, text);
    tiles.push_back(std::move(t));
    return tiles.back().get();
}

UiTextTile* UiTextTileGrid::tile(int32_t index) {
    return index >= 0 && index < item_count() ? tiles[static_cast<size_t>(index)].get() : nullptr;
}

void UiTextTileGrid::finish_load() {
    // The special tile is appended after the script's tiles and before sorting, so it takes part
    // in sort_rows.
    if (add_special_tile) {
        NameHandle* text = ui_keyed_text(kGridSpecialKeyA);
        UiTextTile* t = add_text(text);
        name_release(text);
        t->special = 1;
        t->picture = acquire_named(resource_service, special_picture);
    }
    // The first select resets the scroll position, and the second fits the selection to the sorted
    // tiles.
    select(0);
    sort_rows();
    select(std::max(std::min(selected, item_count() - 1), 0));
    move_selection(0);
    invalidate();
}

bool UiTextTileGrid::is_special_selected() {
    const UiTextTile* t = tile(selected);
    return t && t->special;
}

void UiTextTileGrid::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx || !ui_grid_begin_draw(this, ctx, scissor, buffer)) return;
    const float A = world_alpha(), S = world_scale();
    const float w = secondary_size, h = row_height, g = row_spacing;
    const float o = (kGridCellPadding - ctx->set_font_size(kGridFont, S)) * 0.5f;
    // The picture is a square of the shorter side less the padding: a tile of 160 by 120 gives 96,
    // centred 32 from the left edge.
    const float p = std::min(w, h) - kGridCellPadding;
    bool pictures_final = true;
    for_each_visible(absolute_x(), std::floor(absolute_y()), g + w, g + h, [&](int32_t i, float x, float y) {
        const bool sel = i == selected;
        // Unselected tiles get their box at half the node's opacity; picture and text keep the
        // full one.
        UiSkin::draw_box(sel ? kTileBoxSelected : kTileBox, draw_list, *ctx, Colour32{255, 255, 255, 255}, x, y, w,
                           h, sel ? A : A * 0.5f, 0.0f, 3);
        const UiTextTile& t = *tiles[static_cast<size_t>(i)];
        if (t.picture) {
            if (t.picture->is_loaded()) {
                // Turned with the node about the picture's centre.
                if (DrawElement2D* e = draw_list->append_element(t.picture->texture_resource())) {
                    // Opacity goes into the colour's alpha byte, where 0.5 becomes 127. The
                    // element's own alpha is therefore set to 255.
                    e->set_rotated_quad(x + (w - p) * 0.5f, y + kTilePictureTop, p, p, world_rotation(), 0.0f, 0.0f,
                                        1.0f, 1.0f, 255, 255, 255, ui_trunc_byte(A * 255.0f), 0.5f, 0.5f);
                    e->alpha = 255;
                    e->blend = 0;
                    e->draw_flags = 0;
                }
            } else {
                pictures_final = false;  // drawn again once it has loaded
            }
        }
        if (!show_labels) return;
        const GridText tt = wrap_grid_text(ctx, t.text, S, h);
        ctx->draw_text(nullptr, draw_list, tt.text.c_str(), kGridFont, S,
                       ui_colour_of(ui_style_colour(ctx, kStyleTileText)), x + w * 0.5f - tt.width * 0.5f,
                       y + h + o - kGridTextInset, A, scissor);
    });
    // One unloaded picture in the visible range is enough to pass false; tiles outside the range
    // are not looked at.
    end_cached_draw(pictures_final, scissor, buffer);
}
