// The grid view's cells, measures, frame update and painting order, and its cursor moves.
#include "ui/widgets/ui_grid_view.h"

#include <algorithm>
#include <new>
#include <vector>

#include "geometry/random.h"
#include "script/binding/named_resource_service.h"
#include "script/binding/script_state.h"
#include "ui/core/ui_panel_element.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Lays out up to sixteen cells on a lattice of rows and columns, measures itself from them and
// carries one cursor over them. The cursor is kept as a row and a column, not as a cell pointer,
// so the cell under it is looked up again by scanning the used slots. Moves, pointer hits and
// entry from another grid end in select, which starts the cell animations and marks the cached
// draw list stale. update then advances the animations, and draw_content rebuilds the list when it
// is stale and otherwise flushes the recorded one.
UiGridView::UiGridView()
    : cycle_tween(&cycle_value, 0.0f, kGridCyclePeak, kGridCycleRamp, kGridCycleHold, kGridCycleRamp, 0.0f) {
    init_defaults();
}

// Without an environment both service pointers stay null and only the name is set.
UiGridView::UiGridView(UiEnvironment* environment)
    : UiNode(environment, 512, 1024),
      cycle_tween(&cycle_value, 0.0f, kGridCyclePeak, kGridCycleRamp, kGridCycleHold, kGridCycleRamp, 0.0f) {
    init_defaults();
    // The name set by the base part gives up its reference before the pointer is overwritten, as
    // nothing could release it afterwards.
    name_release(name);
    name = StringPool::instance().intern(kGridDefaultName);
    if (environment) {
        state_service = static_cast<PlayerService*>(environment->find(kVariantSourceName));
        resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
    }
}

void UiGridView::init_defaults() {
    // This reference on the shared empty name is given back in the destructor, not in dispose, so
    // the tag outlives a dispose.
    tag = name_add_ref(g_empty_name);
    cycle_tween.update(0.0f);
    // Set after the tween's zero-length step, so the cycle starts from 0 whatever that step wrote.
    cycle_value = 0.0f;
}

// After dispose pan_image is already null, so the image's reference is not given back a second
// time.
UiGridView::~UiGridView() {
    named_resource_release(pan_image);
    pan_image = nullptr;
    name_release(tag);
}

// --- cells ------------------------------------------------------------------------------------

// A script's call raises the callback's error in the script; native code adding items outside a
// script call has it reported, as the engine's other callbacks' errors are.
void UiGridView::call_item_added(lua_State* L, UiGridItem* cell) {
    if (on_item_added < 0) return;
    const bool guarded = L == nullptr;
    if (guarded) L = script_calling_state();
    if (!L || !push_callback(L, &on_item_added)) return;
    // The stored value need not be a function. A native caller drops it, which leaves the stack as
    // it was, while a script caller gets a type error that does not return here.
    if (!lua_isfunction(L, -1)) {
        if (guarded) {
            lua_pop(L, 1);
            return;
        }
        luaL_typerror(L, lua_gettop(L), "function");
    }
    g_ui_grid_item_class.descriptor.push(L, &g_ui_grid_item_class.descriptor, cell);
    if (!guarded) lua_call(L, 1, 0);
    else script_pcall(L, 1, 0);
}

// The cell is counted before the callback runs, so the callback already finds it through item_at
// and the measures. For the same reason an error raised into the script leaves the new cell in the
// grid.
UiGridItem* UiGridView::add_item(lua_State* L) {
    if (cell_count >= kMaxCells) return nullptr;
    UiGridItem* cell = &cells[cell_count++];
    cell->grid = this;
    // Byte 1 tells whether a value is set and byte 0 holds it. The second pair is applied later
    // and wins: {0, 1} followed by {1, 1} leaves single_line at 1. Both come before the callback,
    // which can still override them.
    if (new_item_text_flag[1]) cell->single_line = new_item_text_flag[0];
    if (new_item_text_flag_b[1]) cell->single_line = new_item_text_flag_b[0];
    call_item_added(L, cell);
    // The callback may have cleared the grid (dispose): an item it dropped is not handed out.
    return cell < cells + cell_count ? cell : nullptr;
}

UiGridItem* UiGridView::item_at(int32_t index) {
    return index >= 0 && index < cell_count ? &cells[index] : nullptr;
}

// cell_count is read again on each turn, so cells added by the callback are visited too, and a
// callback that empties the grid ends the loop.
void UiGridView::refresh_items(lua_State* L) {
    for (int32_t i = 0; i < cell_count; ++i) call_item_added(L, &cells[i]);
}

bool UiGridView::is_placed(const UiGridItem& c) {
    const auto row = static_cast<int32_t>(c.row), column = static_cast<int32_t>(c.column);
    const auto rows = static_cast<int32_t>(c.row_span), columns = static_cast<int32_t>(c.column_span);
    // The end is tested by subtraction because row + rows could overflow for large values; row is
    // known to be at least 0 by then. With row 1020 a span of 4 still fits the 1024 units, a span
    // of 5 does not.
    return row >= 0 && column >= 0 && rows >= 1 && columns >= 1 && rows <= kGridMaxUnits - row &&
           columns <= kGridMaxUnits - column;
}

// This is the furthest end, not a number of cells: a single cell at row 3 with a span of 2 gives
// 5, empty rows included. Hidden cells count as well.
int32_t UiGridView::row_count() const {
    int32_t n = 0;
    for (int32_t i = 0; i < cell_count; ++i)
        if (is_placed(cells[i])) n = std::max(n, static_cast<int32_t>(cells[i].row + cells[i].row_span));
    return n;
}

int32_t UiGridView::column_count() const {
    int32_t n = 0;
    for (int32_t i = 0; i < cell_count; ++i)
        if (is_placed(cells[i])) n = std::max(n, static_cast<int32_t>(cells[i].column + cells[i].column_span));
    return n;
}

float UiGridView::width() {
    const int32_t n = column_count();
    // Spacing lies only between units: three columns at the default sizes give 3 * 570 + 2 * 10 =
    // 1730. Zero columns are handled apart, as the formula would give one negative gap.
    return n == 0 ? 0.0f : static_cast<float>(n) * cell_width + static_cast<float>(n - 1) * spacing;
}

float UiGridView::height() {
    const int32_t n = row_count();
    return n == 0 ? 0.0f : static_cast<float>(n) * cell_height + static_cast<float>(n - 1) * spacing;
}

UiGridItem* UiGridView::cell_at(int32_t row, int32_t column) {
    // The cleared cursor of -1, -1 ends here, which is how cursor_cell becomes null without a
    // cursor.
    if (row < 0 || column < 0) return nullptr;
    const auto r = static_cast<uint32_t>(row), c = static_cast<uint32_t>(column);
    for (int32_t i = 0; i < cell_count; ++i) {
        const UiGridItem& cell = cells[i];
        if (!is_placed(cell)) continue;
        // The unsigned subtraction checks both ends at once. For a cell at row 2 with span 3, r =
        // 4 gives 2, which is inside, while r = 1 wraps to 4294967295, which is not below 3.
        if (r - cell.row < cell.row_span && c - cell.column < cell.column_span) return &cells[i];
    }
    return nullptr;
}

// --- cursor -----------------------------------------------------------------------------------

bool UiGridView::select(int32_t row, int32_t column, bool force) {
    UiGridItem* target = cell_at(row, column);
    if (!target) return false;
    // Looked up before the cursor fields change, since they are the only record of which cell is
    // being left. Whether the target is blocked is not asked here; try_select does that.
    UiGridItem* current = cursor_cell();
    // Another position inside the same spanning cell is no move: the call returns false and the
    // cursor keeps its old row and column. With force the same cell is left and entered again,
    // which reselect uses.
    if (target == current && !force) return false;
    invalidate();
    if (current) current->start_highlight(leave_duration);
    cursor_row = row;
    cursor_column = column;
    target->start_pulse(pulse_time, pulse_duration);
    return true;
}

void UiGridView::clear_cursor() {
    // The cell is found through the cursor, so its highlight has to start before the position is
    // reset.
    if (UiGridItem* current = cursor_cell()) current->start_highlight(leave_duration);
    cursor_row = -1;
    cursor_column = -1;
}

// Also false when the position belongs to the cell that already has the cursor, which lets
// move_cursor walk on through a span.
bool UiGridView::try_select(int32_t row, int32_t column) {
    UiGridItem* cell = cell_at(row, column);
    return cell && !ui_grid_cell_blocked(*cell) && select(row, column, false);
}

// Walks local copies of the cursor one unit at a time and changes the real cursor only through
// select, so a walk that finds nothing leaves it where it was. Left wins over right and up over
// down, and a sideways move that succeeds returns before the vertical one is tried.
bool UiGridView::move_cursor(bool left, bool right, bool up, bool down, bool wrap_columns, bool wrap_rows) {
    int32_t r = cursor_row, c = cursor_column;
    UiGridItem* const start = cursor_cell();
    const auto start_row = start ? static_cast<int32_t>(start->row) : 0;
    const auto start_column = start ? static_cast<int32_t>(start->column) : 0;
    const auto start_rows = start ? static_cast<int32_t>(start->row_span) : 0;
    const auto start_columns = start ? static_cast<int32_t>(start->column_span) : 0;
    if (left || right) {
        const int32_t columns = column_count();
        // One turn for each column is enough to come round the whole axis when wrapping: with
        // three columns, left from 0 tries 2, 1 and 0. Without wrapping c stays at the edge for
        // the remaining turns.
        for (int32_t turn = 0; turn < columns; ++turn) {
            if (left) {
                if (c != 0) c -= 1;
                else if (wrap_columns) c = columns - 1;
            } else if (c == columns - 1) {
                if (wrap_columns) c = 0;
            } else {
                c += 1;
            }
            UiGridItem* target = cell_at(r, c);
            const bool blocked = target && ui_grid_cell_blocked(*target);
            // Inside a span the step meets the starting cell again and select refuses it, so the
            // next turn goes further: from a cell over columns 0 and 1 with the cursor on 0, right
            // tries 1 and then 2.
            if (target && !blocked && select(r, c, false)) return true;
            if (start) {
                // The other rows of the starting cell are tried in this column, topmost first. A
                // cell over rows 0 and 1 with its cursor on row 0 can so reach a neighbour that
                // exists only on row 1.
                for (int32_t i = start_row; i < start_row + start_rows; ++i)
                    if (try_select(i, c)) return true;
                // Only a blocked cell, not an empty position, lets the walk sidestep to the row
                // above and then the one below, even outside the starting cell's span.
                if (blocked) {
                    if (r - 1 >= 0 && try_select(r - 1, c)) return true;
                    if (r + 1 < row_count() && try_select(r + 1, c)) return true;
                }
            }
        }
    }
    // The same walk with the axes exchanged. c keeps the column where a failed sideways walk
    // ended.
    if (up || down) {
        const int32_t rows = row_count();
        for (int32_t turn = 0; turn < rows; ++turn) {
            if (up) {
                if (r != 0) r -= 1;
                else if (wrap_rows) r = rows - 1;
            } else if (r == rows - 1) {
                if (wrap_rows) r = 0;
            } else {
                r += 1;
            }
            UiGridItem* target = cell_at(r, c);
            const bool blocked = target && ui_grid_cell_blocked(*target);
            if (target && !blocked && select(r, c, false)) return true;
            if (start) {
                for (int32_t j = start_column; j < start_column + start_columns; ++j)
                    if (try_select(r, j)) return true;
                if (blocked) {
                    if (c - 1 >= 0 && try_select(r, c - 1)) return true;
                    if (c + 1 < column_count() && try_select(r, c + 1)) return true;
                }
            }
        }
    }
    return false;
}

void UiGridView::ensure_cursor() {
    if (cursor_row == -1 && cursor_column == -1) {
        if (try_select(0, 0)) return;
        // move_cursor steps from the cursor's position. Left at row -1, the sideways walk would
        // look up nothing but positions outside the lattice.
        cursor_row = 0;
        cursor_column = 0;
    }
    UiGridItem* here = cursor_cell();
    if (here && !ui_grid_cell_blocked(*here)) return;
    if (move_cursor(false, true, false, false, true, true)) return;
    if (move_cursor(false, false, false, true, true, true)) return;
    // Set directly, because clear_cursor would start a leave highlight on a blocked cell the
    // cursor may still rest on.
    cursor_row = -1;
    cursor_column = -1;
}

void UiGridView::enter_from(UiGridView* other, bool at_last_column, bool do_select) {
    const int32_t column = at_last_column ? column_count() - 1 : 0;
    int32_t row = 0;
    if (other) {
        // Read first, since clear_cursor sets the other grid's row to -1. The other grid loses its
        // cursor even when do_select is false.
        row = other->cursor_row;
        other->clear_cursor();
    }
    if (!do_select) return;
    UiGridItem* cell = cell_at(row, column);
    if (cell && ui_grid_cell_blocked(*cell)) {
        // The blocked entry cell is made the cursor without select, so that move_cursor has a cell
        // and a span to start from. The walk goes inward, left from the last column or right from
        // the first, without wrapping.
        cursor_row = row;
        cursor_column = column;
        move_cursor(at_last_column, !at_last_column, false, false, false, false);
    } else {
        select(row, column, false);
    }
}

bool UiGridView::cycle_option(bool previous, bool next) {
    UiGridItem* c = cursor_cell();
    if (!c || c->page_count <= 0) return false;
    const int32_t delta = previous ? -1 : next ? 1 : 0;
    if (delta == 0) return false;
    const int32_t old = c->page_index;
    int32_t index = old + delta;
    // With three pages, next from 2 gives 3 and wraps to 0, and previous from 0 gives -1 and wraps
    // to 2. A single page wraps back onto itself, which the following test reports as no change.
    if (index > c->page_count - 1) index = 0;
    if (index < 0) index = c->page_count - 1;
    if (index == old) return false;
    c->page_index = index;
    auto take = [&](DynArray8& names, NameHandle*& slot) {
        // A list of names may be shorter than page_count; past its end the name shown so far
        // stays. The new reference is taken before the old one is dropped, so a handle that is
        // both old and new does not fall to zero in between.
        if (index >= names.count) return;
        NameHandle* n = name_add_ref(names.as<NameHandle*>(index));
        name_release(slot);
        slot = n;
    };
    take(c->title_pages, c->title);
    take(c->subtitle_pages, c->subtitle);
    return true;
}

int32_t UiGridView::current_option() {
    UiGridItem* c = cursor_cell();
    return c ? c->page_index : 0;
}

int32_t UiGridView::on_pointer(lua_State* L, const PointerEventState* state) {
    if (!state || !hit_test(state->x, state->y)) return 0;
    // A pitch of 0 or less (or NaN) would never leave the loop: such a grid takes no pointer.
    const float row_pitch = cell_height + spacing, column_pitch = cell_width + spacing;
    if (!(row_pitch > 0.0f) || !(column_pitch > 0.0f)) return 0;
    int32_t row = 0, column = 0;
    // A pitch is a unit and the gap after it, so a hit in the gap counts for the unit before it.
    // With the default pitch of 160, an offset of 330 goes to 170 and then 10, which is row 2. The
    // cap ends the walk where no cell can be placed.
    for (float d = state->y - absolute_y(); d > row_pitch && row < kGridMaxUnits; d -= row_pitch) ++row;
    for (float d = state->x - absolute_x(); d > column_pitch && column < kGridMaxUnits; d -= column_pitch) ++column;
    const bool selected = try_select(row, column);
    const bool activated = state->flag2;
    // flag2 alone is enough for a result, so a press on the cell that already has the cursor is
    // still reported.
    if (!selected && !activated) return 0;
    lua_createtable(L, 0, 2);
    lua_pushboolean(L, selected);
    lua_setfield(L, -2, "selected");
    lua_pushboolean(L, activated);
    lua_setfield(L, -2, "activated");
    return 1;
}

// --- panning, opening, flags ------------------------------------------------------------------

void UiGridView::set_pan_image(NamedResourceHandle* handle, float w, float h, float draw_value, float speed) {
    // Counted before the old handle is released, so setting the same handle again takes its count
    // from 1 to 2 and back instead of through zero.
    if (handle) ++handle->references;
    named_resource_release(pan_image);
    pan_image = handle;
    pan_width = w;
    pan_height = h;
    pan_draw_value = draw_value;
    pan_speed = speed;
}

void UiGridView::start_pan() {
    if (!pan_image) return;
    int32_t state = lcg31_clock_seed();
    for (int32_t i = 0; i < cell_count; ++i)
        cells[i].start_pan_image(pan_width, pan_height, pan_speed, cell_width, cell_height, spacing, state);
}

void UiGridView::animate(const UiGridKeyframes& keys) {
    // A new grid has animate_mode 1, so the opening plays only after the mode has been set to
    // enabled.
    if (animate_mode != kGridAnimateEnabled) return;
    auto steps = [](const Vec2Array& a) {
        std::vector<KeyframeTween::Step> out;
        out.reserve(static_cast<size_t>(a.count));
        for (int32_t i = 0; i < a.count; ++i) out.push_back({a.item(i).x, a.item(i).y});
        return out;
    };
    const auto w = steps(keys.width_keys), h = steps(keys.height_keys);
    // The tweens are given the addresses of the unit sizes themselves, so width, height and the
    // pointer's pitch follow the opening.
    tweens.append(new KeyframeTween(&cell_width, w.data(), static_cast<int32_t>(w.size())));
    tweens.append(new KeyframeTween(&cell_height, h.data(), static_cast<int32_t>(h.size())));
    // The fade ends at alpha as it stands at this call, so the wanted opacity has to be set
    // before.
    auto* fade = new FloatTween(&alpha, kGridFadeStartAlpha, alpha, fade_in_delay, fade_in_duration,
                                ui_easing_kind(fade_in_easing));
    tweens.append(fade);
    invalidate();
}

// Not ready while the pan image or the content panel of any cell that shows one is still loading.
bool UiGridView::is_ready() {
    if (pan_image && !pan_image->is_loaded()) return false;
    for (int32_t i = 0; i < cell_count; ++i) {
        if (!cells[i].has_content_panel) continue;
        // A panel that is null or of another node type is not waited for.
        auto* panel = dynamic_cast<UiPanelElement*>(cells[i].content_panel);
        if (panel && !panel->is_panel_ready()) return false;
    }
    return true;
}

void UiGridView::set_broadcast_flag(bool flag) {
    for (int32_t i = 0; i < cell_count; ++i) {
        cells[i].grid_focused = flag ? 1 : 0;
        for (int32_t k = 0; k < cells[i].tweens.count(); ++k) cells[i].tweens.at(k)->set_state(1);
    }
}

void UiGridView::set_items_text_wrapped(bool flag) {
    for (int32_t i = 0; i < cell_count; ++i) cells[i].subtitle_wrapped = flag ? 1 : 0;
}

// --- frame ------------------------------------------------------------------------------------

void UiGridView::update(float dt) {
    update_children(dt);
    // While the grid has tweens of its own, the cells' tweens, pans and panels and the cycle value
    // wait. The child nodes have already advanced above.
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
        return;
    }
    UiGridItem* cursor = cursor_cell();
    bool active = false;
    for (int32_t i = 0; i < cell_count; ++i) {
        UiGridItem& c = cells[i];
        if (c.tweens.count() > 0) {
            active = true;
            for (int32_t k = 0; k < c.tweens.count(); ++k) c.tweens.at(k)->update(dt);
            // Finished tweens go only after the whole pass, so the indices do not shift under the
            // loop.
            c.tweens.remove_finished();
        }
        if (&c == cursor && c.pan_image.tween) {
            c.pan_image.tween->update(dt);
            active = true;
        }
        // The gaps inside a span belong to the cell: two columns at the default sizes give 2 * 570
        // + 10 = 1150. The sizes are worked out each frame because the opening changes the unit
        // size.
        const float w = static_cast<float>(c.column_span) * cell_width + static_cast<float>(c.column_span - 1) * spacing;
        const float h = static_cast<float>(c.row_span) * cell_height + static_cast<float>(c.row_span - 1) * spacing;
        for (UiNode* p : {c.has_content_panel ? c.content_panel : nullptr, c.has_overlay_panel ? c.overlay_panel : nullptr}) {
            auto* panel = dynamic_cast<UiPanelElement*>(p);
            // A panel already animating goes on after the cursor has left its cell, while a
            // resting one advances only under the cursor.
            if (panel && (&c == cursor || panel->is_animating())) panel->advance_in_cell(dt, w, h);
        }
    }
    cycle_tween.update(dt);
    if (active) invalidate();
}

UiGridPaintInputs UiGridView::paint_inputs(UiContext* ctx, bool selected, int32_t variant) {
    UiGridPaintInputs in;
    in.list = draw_list;
    in.context = ctx;
    in.selected = selected;
    in.grid_y = absolute_y();
    // Opacities multiply: a parent at 0.5 and a grid at 0.5 paint at 0.25. A grid without a parent
    // counts the parent as 1.
    in.opacity = (parent ? parent->world_alpha() : 1.0f) * alpha;
    in.pan_texture = pan_image ? pan_image->texture_resource() : nullptr;
    in.pan_ready = !pan_image || pan_image->is_loaded();
    in.pan_opacity = pan_draw_value;
    in.bar_pulse = cycle_value;
    in.text_layout[0] = text_param_1;
    in.text_layout[1] = text_param_2;
    in.text_layout[2] = text_param_3;
    in.text_layout[3] = frame_margin;
    in.option_piece_a = item_flag_1 != 0;
    in.option_bottom_strip = item_flag_2 != 0;
    in.option_piece_b = item_flag_3 != 0;
    in.option_piece_c = item_flag_4 != 0;
    in.option_frame_bars = item_flag_5 != 0;
    in.style_variant = variant;
    return in;
}

void UiGridView::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        UiGridItem* cursor = cursor_cell();
        const int32_t variant = ui_current_variant(state_service, 0);
        for (int32_t i = 0; i < cell_count; ++i) {
            UiGridItem& c = cells[i];
            if (c.hidden || (cursor && c.row == cursor->row && c.column == cursor->column)) continue;
            c.draw(paint_inputs(ctx, all_selected != 0, variant));
        }
        bool finished = true;
        if (cursor && !cursor->hidden && !all_selected) {
            for (int32_t i = 0; i < tweens.count(); ++i) tweens.at(i)->set_state(2);
            finished = cursor->draw(paint_inputs(ctx, true, variant));
        }
        // When the cursor cell's draw returns false the cache stays stale, so the next frame
        // records the list again.
        if (finished) {
            cache_valid = 1;
            cache_valid_b = 1;
        }
    }
    draw_list->flush(scissor, buffer);
}

// The cells lie in the grid by value, so each slot is destroyed and built anew in place. Every
// slot, used or not, must hold a live cell afterwards, because add_item reuses it and the grid's
// destructor destroys the whole array.
void UiGridView::destroy_cells() {
    for (int32_t i = kMaxCells - 1; i >= 0; --i) {
        cells[i].~UiGridItem();
        new (&cells[i]) UiGridItem();
    }
    cell_count = 0;
}

void UiGridView::dispose() {
    named_resource_release(pan_image);
    pan_image = nullptr;
    destroy_cells();
    cursor_row = -1;
    cursor_column = -1;
    UiNode::dispose();
}
