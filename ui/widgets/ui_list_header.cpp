// The list column header: column walks, the pointer report, the rebuild on column scrolling, and
// its script class.
#include "ui/widgets/ui_list_header.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "ui/widgets/ui_scroll_bar.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Draws the titles above a list view's columns and tells scripts which column the pointer is on.
// The geometry is read from the list at the time of use, and drawing and hit testing walk the same
// columns through header_columns, walk_count and column_drawn, so a change to one of these moves
// titles and pointer areas together. Each draw first compares the list's column scroll with a
// cache key and drops the cached drawing if it moved; only then does the cached draw run, with
// draw_titles as its rebuild step. A pointer report leaves a table on the script stack and changes
// nothing in the list.
LuaBoundClass g_ui_list_header_class;

// The reference taken here is given back in the destructor, so the list stays alive as long as the
// header. A null view is accepted: the other methods test for it or are reached only after a test.
UiListHeader::UiListHeader(UiEnvironment* environment, UiListView* view) : UiNode(environment, 32, 512), list(view) {
    if (list) list->add_ref();
}

UiListHeader::~UiListHeader() {
    if (list) list->release();
}

// The header also spans the list's scroll bar. With a list of 400 and a bar of 20 it is 420 wide,
// or 525 when widened.
float UiListHeader::width() {
    if (!list) return UiNode::width();
    float w = list->width();
    if (list->scroll_bar) w += list->scroll_bar->width();
    return widen ? w * kHeaderWidthScale : w;
}

const std::vector<ColumnSpec>* UiListHeader::header_columns() const {
    if (!list) return nullptr;
    if (use_alternative_columns) {
        if (const std::vector<ColumnSpec>* alt = list->alternative_columns()) return alt;
    }
    return &list->columns;
}

// The minimum keeps an index valid for both the header's column vector and the list's per-column
// queries, since the alternative columns may differ in number: 5 against 3 gives 3.
int32_t UiListHeader::walk_count() const {
    const std::vector<ColumnSpec>* columns = header_columns();
    if (!columns) return 0;
    return std::min(static_cast<int32_t>(columns->size()), list->column_count());
}

// The range test comes first so that callers may pass any index, such as a sort column of -1.
// Pinned columns stay drawn however far the list has scrolled.
bool UiListHeader::column_drawn(int32_t index) const {
    if (index < 0 || index >= walk_count()) return false;
    return (*header_columns())[static_cast<size_t>(index)].pinned || index >= list->first_scrolled_column;
}

// Subtracts the widths of drawn columns only. With widths 100, 80 and 60, the first pinned and
// scrolling at column 2, an offset of 120 skips column 1, leaves 20 after column 0 and gives
// column 2.
int32_t UiListHeader::column_at(float dx) const {
    const int32_t n = walk_count();
    for (int32_t i = 0; i < n; ++i) {
        if (!column_drawn(i)) continue;
        const float w = list->column_width(i);
        if (dx < w) return i;
        dx -= w;
    }
    return n - 1;
}

bool UiListHeader::sort_column_highlighted() const {
    return highlight_sort_column && list && column_drawn(list->sort_column);
}

// The key starts at -1, so the first call with a list scrolled to column 0 already invalidates.
bool UiListHeader::refresh_cache_key() {
    if (!list || list->first_scrolled_column == cache_key) return false;
    cache_key = list->first_scrolled_column;
    invalidate();
    return true;
}

void UiListHeader::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    // Must come before the cached draw, or titles of the previous scroll position would be drawn
    // again.
    refresh_cache_key();
    if (!list || !draw_list || !ctx) return;
    ui_cached_draw(*this, ctx, scissor, buffer, [&](DrawList2D& d) { draw_titles(ctx, d); });
}

void UiListHeader::draw_titles(UiContext* ctx, DrawList2D& d) {
    const float x = absolute_x(), y = std::floor(absolute_y()), h = height();
    const float alpha = world_alpha(), scale = world_scale(), rotation = world_rotation();
    // A list of fixed width can be wider than its view, so the clip width is cut to the view.
    const float w = list->fixed_width ? std::min(width(), list->view_width) : width();
    if (!no_clip) {
        d.clip[0] = ui_trunc_int(x);
        d.clip[1] = 0;
        d.clip[2] = ui_trunc_int(w);
        d.clip[3] = 1080;
        d.clip_enabled = 1;
    }
    const bool sorted = sort_column_highlighted();
    // The fill goes in before the titles so that it lies beneath them.
    if (sorted) {
        ctx->fill_rect(&d, x + list->extent_sum(list->sort_column), y, list->column_width(list->sort_column), h,
                       ui_colour_word(variant_colour_a), alpha, 0, 0.0f, 0.5f, 0.5f);
    }
    const float arrow_w = ctx->piece_width(kHeaderArrowSprite) * scale;
    const float arrow_h = ctx->piece_height(kHeaderArrowSprite) * scale;
    const float arrow_y = std::floor(y + (h - arrow_h) * 0.5f);
    const int32_t flip = list->sort_descending ? 0 : 2;
    const std::vector<ColumnSpec>& columns = *header_columns();
    const int32_t n = walk_count();
    for (int32_t i = 0; i < n; ++i) {
        if (!column_drawn(i)) continue;
        const ColumnSpec& column = columns[static_cast<size_t>(i)];
        const bool selected = sorted && i == list->sort_column;
        const float cw = std::floor(list->column_width(i)), cx = x + list->extent_sum(i);
        // An untitled column has no text to hang the arrow on, so when sorted it gets the arrow
        // alone at the cell's left padding.
        const bool untitled = !column.title || column.title->length() == 0;
        if (untitled) {
            if (selected)
                ctx->draw_sprite_ex(&d, kHeaderArrowSprite, flip, cx + list->cell_padding, arrow_y, arrow_w, arrow_h,
                                    rotation, kUiDefaultColour, alpha, false, 0, 0.0f, 3);
            continue;
        }
        // The sorted column gives up room for the arrow and its gap before the title is fitted: a
        // cell of 200 with an arrow of 16 and both margins at 4 leaves 176.
        const float room = cw - title_margin - (selected ? arrow_w + arrow_gap : 0.0f);
        float size = scale;
        const std::string title =
            ctx->fit_font_size(&size, font_slot, room, column.title->c_str(), nullptr, scale, kHeaderMinTitleSize,
                               kHeaderMinTitleSize);
        // Measures the string and size that came out of the fitting, not the column's own title,
        // because the alignment and the arrow position depend on what is drawn.
        const float tw = ctx->measure_text(title.c_str(), font_slot, size);
        const float lh = ctx->set_font_size(font_slot, size);
        const float ty = std::floor(y + (h - lh) * 0.5f);
        float tx = cx;
        switch (column.align) {
        case 0: tx = cx + list->cell_padding; break;
        case 1:
        case 2:
            // Shifts left by half of arrow plus gap, so that title and arrow are centred as one
            // block. For a cell of 200, a title of 80, an arrow of 16 and a gap of 4 the title
            // starts at 60 - 10 = 50 and the arrow ends at 150.
            tx = std::floor(cx + (cw - tw) * 0.5f + (selected ? arrow_w * kArrowCentreFactor - arrow_gap * 0.5f : 0.0f));
            break;
        case 3:
            // Keeps the arrow inside the right padding. With the same numbers and a padding of 10
            // the title starts at 90 and the arrow covers 174 to 190.
            tx = std::floor(cw - tw) + cx - list->cell_padding - (selected ? arrow_w + arrow_gap : 0.0f);
            break;
        default: break;
        }
        if (selected)
            ctx->draw_sprite_ex(&d, kHeaderArrowSprite, flip, tx + tw + arrow_gap, arrow_y, arrow_w, arrow_h, rotation,
                                ui_colour_word(kListTextColourAlt), alpha, false, 0, 0.0f, 3);
        ctx->draw_text(nullptr, &d, title.c_str(), font_slot, size,
                       ui_colour_of(ui_style_colour(ctx, selected ? kHeaderSelectedTitleStyle : kHeaderTitleStyle)), tx,
                       ty, alpha, nullptr);
    }
}

int32_t UiListHeader::on_pointer(lua_State* L, const PointerEventState* event) {
    if (!list || !hit_test(event->x, event->y)) return 0;
    float dx = event->x - absolute_x();
    if (list->show_leading_icon) dx -= kLeadingColumnWidth;
    const int32_t index = column_at(dx);
    if (index < 0 || index >= walk_count()) return 0;
    if (!(*header_columns())[static_cast<size_t>(index)].selectable) return 0;
    // Staying on the list's cursor column is not reported again unless flag2 is set, which spares
    // the script a table for each small movement.
    if (index == list->cursor_column && !event->flag2) return 0;
    lua_createtable(L, 0, 3);
    lua_pushboolean(L, index != list->cursor_column);
    lua_setfield(L, -2, "hover");
    // Scripts count columns from 1.
    lua_pushinteger(L, index + 1);
    lua_setfield(L, -2, "index");
    lua_pushboolean(L, event->flag2);
    lua_setfield(L, -2, "action");
    return 1;
}

void UiListHeader::set_column_spacing(float spacing) {
    // The spacing is stored in the list, so it changes the list's layout and has no effect without
    // one.
    if (list) list->column_padding = spacing;
}

void UiListHeader::set_colour_variant(int32_t variant) {
    colour_variant = colour_variant_copy = variant;
    // Each variant from 0 to 2 picks one style from each of two runs of three: variant 1 takes 470
    // and 473. Other values are recorded but leave the two colours as they were.
    if (variant >= 0 && variant <= 2) {
        variant_colour_a = ui_style_colour(context, 469 + variant);
        variant_colour_b = ui_style_colour(context, 472 + variant);
    }
    invalidate();
}

namespace {

UiListHeader* header(lua_State* L) { return lua_self<UiListHeader>(L, g_ui_list_header_class); }
int h_set_column_spacing(lua_State* L) {
    UiListHeader* h = header(L);
    h->set_column_spacing(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int h_set_colour_variant(lua_State* L) {
    UiListHeader* h = header(L);
    h->set_colour_variant(lua_check_int32(L, 2));
    return 0;
}
constexpr LuaMethod kHeaderMethods[] = {{"set_column_spacing", h_set_column_spacing},
                                        {"set_colour_variant", h_set_colour_variant}};
void header_members(LuaClassBuilder& b) {
    b.field("highlight_sort_column", &UiListHeader::highlight_sort_column)
        .field("use_alternative_columns", &UiListHeader::use_alternative_columns)
        .field("widen", &UiListHeader::widen)
        .field("no_clip", &UiListHeader::no_clip);
}
void construct_header(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    auto* view = static_cast<UiListView*>(LuaBinding::to_native(L, &g_ui_list_view_class.descriptor, first + 1, nullptr));
    // Checked before the placement new: luaL_error does not return, so no header is left half
    // built.
    if (!view) luaL_error(L, "UiListHeader: UiListView expected");
    (new (object) UiListHeader(env, view))->adopt_script_reference();
}
LuaBoundClass* const kHeaderPrerequisites[] = {&g_ui_list_view_class};
const LuaClassSpec kHeaderClass{.name = "UiListHeader",
                                .bound = &g_ui_list_header_class,
                                .base = &g_ui_node_class,
                                .storage = kLuaStorageFrameworkRef,
                                .alignment = 8,
                                .size_of = lua_size_of<UiListHeader>,
                                .bound_part_offset = lua_bound_part_offset<UiListHeader>(),
                                .push = ui_node_push_callback,
                                .construct = construct_header,
                                .ctor_arg_count = 2,
                                .identity = LuaTypeIdentity::kFromInstance,
                                .read_identity = ui_class_identity<UiListHeader>,
                                .methods = kHeaderMethods,
                                .members = header_members,
                                .prerequisites = kHeaderPrerequisites};
LUA_REGISTER_CLASS(kHeaderClass);

}  // namespace
