// The grid view's cells, cursor, frame update, painting order and script class.
#include "ui/widgets/ui_grid_view.h"

#include "geometry/random.h"
#include "ui/core/ui_panel_element.h"
#include "ui/widgets/ui_item_list.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_grid_view_class;

UiGridView::UiGridView(UiEnvironment* environment)
    : UiNode(environment, 512, 1024), bar_pulse_tween(&bar_pulse, 0.5f, 0.0f) {
    if (environment) variant_source = static_cast<UiVariantSource*>(environment->find(kVariantSourceName));
}

UiGridView::~UiGridView() {
    for (int32_t i = 0; i < cell_count; ++i) cells[i].reset();
    if (new_cell_handler >= 0 && g_script_state) luaL_unref(g_script_state, LUA_REGISTRYINDEX, new_cell_handler);
}

UiGridItem* UiGridView::add_cell() {
    if (cell_count >= kMaxCells) return nullptr;
    UiGridItem* cell = &cells[cell_count++];
    cell->grid = this;
    if (single_line_setting[1]) cell->single_line = single_line_setting[0];
    if (hide_lock_text_setting[1]) cell->hide_lock_text = hide_lock_text_setting[0];
    if (new_cell_handler >= 0 && g_script_state) {
        lua_State* L = g_script_state;
        lua_rawgeti(L, LUA_REGISTRYINDEX, new_cell_handler);
        LuaBinding::push_object(L, &g_ui_grid_item_class.descriptor, cell);
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
    return cell;
}

UiGridItem* UiGridView::find_cell(uint32_t row, uint32_t column) {
    for (int32_t i = 0; i < cell_count; ++i)
        if (cells[i].row == row && cells[i].column == column) return &cells[i];
    return nullptr;
}

UiGridItem* UiGridView::cursor_cell() {
    for (int32_t i = 0; i < cell_count; ++i)
        if (cells[i].contains_cursor()) return &cells[i];
    return nullptr;
}

bool UiGridView::select_cell(int32_t row, int32_t column, bool force) {
    UiGridItem* old = cursor_cell();
    UiGridItem* next = find_cell(static_cast<uint32_t>(row), static_cast<uint32_t>(column));
    if (next == old && !force) return false;
    if (old) old->start_highlight(highlight_duration);
    cursor_row = row;
    cursor_column = column;
    if (next) next->start_pulse(pulse_duration, pulse_hold);
    invalidate();
    return true;
}

void UiGridView::update(float dt) {
    bool moved = tweens.count() > 0;
    UiNode::update(dt);
    bar_pulse_tween.update(dt);
    UiGridItem* cursor = cursor_cell();
    for (int32_t i = 0; i < cell_count; ++i) {
        UiGridItem& c = cells[i];
        if (c.tweens.count() > 0) {
            c.tweens.update(dt);
            moved = true;
        }
        if (&c == cursor && c.pan_image.tween) {
            c.pan_image.tween->update(dt);
            moved = true;
        }
        float x = 0, y = 0, w = 0, h = 0;
        c.rect(x, y, w, h);
        for (UiNode* p : {c.has_content_panel ? c.content_panel : nullptr, c.has_overlay_panel ? c.overlay_panel : nullptr}) {
            auto* panel = dynamic_cast<UiPanelElement*>(p);
            if (panel && (&c == cursor || panel->is_animating())) {
                panel->advance_in_cell(dt, w, h);
                moved = true;
            }
        }
    }
    if (variant_source) style_variant = variant_source->current_variant();
    if (moved) invalidate();
}

UiGridPaintInputs UiGridView::paint_inputs(UiContext* ctx, bool selected) {
    UiGridPaintInputs in;
    in.list = draw_list;
    in.context = ctx;
    in.selected = selected;
    in.grid_y = absolute_y();
    in.opacity = world_alpha();
    in.pan_texture = pan_texture;
    in.pan_ready = pan_ready != 0;
    in.pan_opacity = pan_opacity;
    in.bar_pulse = bar_pulse;
    for (int k = 0; k < 4; ++k) in.text_layout[k] = text_layout[k];
    in.option_piece_a = option_piece_a;
    in.option_bottom_strip = option_bottom_strip;
    in.option_piece_b = option_piece_b;
    in.option_piece_c = option_piece_c;
    in.option_frame_bars = option_frame_bars;
    in.style_variant = style_variant;
    return in;
}

void UiGridView::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        UiGridItem* cursor = cursor_cell();
        bool complete = true;
        for (int32_t i = 0; i < cell_count; ++i) {
            UiGridItem& c = cells[i];
            if (&c == cursor || c.hidden) continue;
            if (!c.draw(paint_inputs(ctx, all_selected != 0))) complete = false;
        }
        drawn = 1;
        if (cursor && !cursor->hidden && !all_selected) {
            for (int32_t i = 0; i < tweens.count(); ++i) tweens.at(i)->set_state(2);
            drawn = cursor->draw(paint_inputs(ctx, true)) ? 1 : 0;
        }
        if (complete && drawn) {
            cache_valid = 1;
            cache_valid_b = 1;
        }
    }
    draw_list->flush(scissor, buffer);
}

void UiGridView::set_focus(bool on) {
    focused = on ? 1 : 0;
    for (int32_t i = 0; i < cell_count; ++i) {
        cells[i].grid_focused = focused;
        for (int32_t k = 0; k < cells[i].tweens.count(); ++k) cells[i].tweens.at(k)->set_state(1);
    }
    invalidate();
}

void UiGridView::set_pan_texture(TextureResource* texture, float w, float h, float opacity, float speed) {
    pan_texture = texture;
    pan_width = w;
    pan_height = h;
    pan_opacity = opacity;
    pan_speed = speed;
}

void UiGridView::start_pans() {
    int32_t state = lcg31_clock_seed();
    for (int32_t i = 0; i < cell_count; ++i)
        cells[i].start_pan_image(pan_width, pan_height, pan_speed, cell_width, cell_height, spacing, state);
}

void UiGridView::cycle_page(int32_t delta) {
    UiGridItem* c = cursor_cell();
    if (!c || c->page_count <= 0) return;
    c->page_index = ((c->page_index + delta) % c->page_count + c->page_count) % c->page_count;
    auto take = [&](DynArray8& pages, NameHandle*& slot) {
        if (c->page_index >= pages.count) return;
        NameHandle* n = name_add_ref(pages.as<NameHandle*>(c->page_index));
        name_release(slot);
        slot = n;
    };
    take(c->title_pages, c->title);
    take(c->subtitle_pages, c->subtitle);
    invalidate();
}

void UiGridView::set_subtitles_wrapped() {
    for (int32_t i = 0; i < cell_count; ++i) cells[i].subtitle_wrapped = 1;
}

namespace {

UiGridView* grid_self(lua_State* L) {
    auto* g = static_cast<UiGridView*>(LuaBinding::to_native(L, &g_ui_grid_view_class.descriptor, 1, nullptr));
    if (!g) luaL_argerror(L, 1, "UiGridView expected");
    return g;
}

// grid:add_cell() -> the new cell, or nil once sixteen exist.
int grid_add_cell(lua_State* L) {
    UiGridItem* cell = grid_self(L)->add_cell();
    if (!cell) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_ui_grid_item_class.descriptor, cell);
}

// grid:select_cell(row, column, [force]) with 1-based row and column.
int grid_select_cell(lua_State* L) {
    UiGridView* g = grid_self(L);
    lua_pushboolean(L, g->select_cell(static_cast<int32_t>(luaL_checkinteger(L, 2)) - 1,
                                      static_cast<int32_t>(luaL_checkinteger(L, 3)) - 1, lua_toboolean(L, 4) != 0));
    return 1;
}

int grid_set_focus(lua_State* L) {
    UiGridView* g = grid_self(L);
    g->set_focus(lua_toboolean(L, 2) != 0);
    return 0;
}

int grid_cycle_page(lua_State* L) {
    UiGridView* g = grid_self(L);
    g->cycle_page(static_cast<int32_t>(luaL_optinteger(L, 2, 1)));
    return 0;
}

int grid_cell(lua_State* L) {
    UiGridView* g = grid_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > g->cell_count) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_ui_grid_item_class.descriptor, &g->cells[i - 1]);
}

// grid:on_new_cell(function): called with each cell the grid adds.
int grid_on_new_cell(lua_State* L) {
    UiGridView* g = grid_self(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    if (g->new_cell_handler >= 0) luaL_unref(L, LUA_REGISTRYINDEX, g->new_cell_handler);
    lua_pushvalue(L, 2);
    g->new_cell_handler = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

constexpr LuaMethod kGridMethods[] = {{"add_cell", grid_add_cell},     {"select_cell", grid_select_cell},
                                      {"set_focus", grid_set_focus},   {"cycle_page", grid_cycle_page},
                                      {"cell", grid_cell},             {"on_new_cell", grid_on_new_cell}};

void grid_members(LuaClassBuilder& b) {
    b.add_float_field("cell_width", offsetof(UiGridView, cell_width))
        .add_float_field("cell_height", offsetof(UiGridView, cell_height))
        .add_float_field("spacing", offsetof(UiGridView, spacing))
        .add_int32_field_readonly("cell_count", offsetof(UiGridView, cell_count))
        .add_bool_field("option_piece_a", offsetof(UiGridView, option_piece_a))
        .add_bool_field("option_bottom_strip", offsetof(UiGridView, option_bottom_strip))
        .add_bool_field("option_piece_b", offsetof(UiGridView, option_piece_b))
        .add_bool_field("option_piece_c", offsetof(UiGridView, option_piece_c))
        .add_bool_field("option_frame_bars", offsetof(UiGridView, option_frame_bars))
        .add_bool_field("all_selected", offsetof(UiGridView, all_selected))
        .add_int32_field("style_variant", offsetof(UiGridView, style_variant));
}

void construct_grid(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    (new (object) UiGridView(env))->adopt_script_reference();
}

uintptr_t read_grid_identity() {
    UiGridView probe;
    return *reinterpret_cast<const uintptr_t*>(&probe);
}

LuaBoundClass* const kGridPrerequisites[] = {&g_ui_grid_item_class};

const LuaClassSpec kGridViewSpec{.name = "UiGridView",
                                 .bound = &g_ui_grid_view_class,
                                 .base = &g_ui_node_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 16,
                                 .size_of = lua_size_of<UiGridView>,
                                 .bound_part_offset = lua_bound_part_offset<UiGridView>(),
                                 .push = ui_node_push_callback,
                                 .construct = construct_grid,
                                 .ctor_arg_count = 1,
                                 .identity = LuaTypeIdentity::kFromInstance,
                                 .read_identity = read_grid_identity,
                                 .methods = kGridMethods,
                                 .members = grid_members,
                                 .prerequisites = kGridPrerequisites};
LUA_REGISTER_CLASS(kGridViewSpec);

}  // namespace
