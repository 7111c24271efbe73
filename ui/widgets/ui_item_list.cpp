// The item list's entries, drawing, input and colour state, and its script class.
#include "ui/widgets/ui_item_list.h"

#include <cmath>
#include <cstring>

#include "geometry/random.h"
#include "script/binding/named_resource_service.h"
#include "ui/widgets/ui_list_item.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Keeps a counted array of entries and draws them as striped rows in a scrolling box, with a
// highlight, overlays and markers on top. Entries come in through add_item and insert_item, which
// each take a reference, and leave through clear_items or the destructor, which give it back.
// draw_content walks the entries from the scrolled top, then continues the stripes over the empty
// space below, and records everything in a cached draw list. Changes that affect the picture
// therefore call invalidate. Indices are 0-based in C++ and 1-based in the script methods.
LuaBoundClass g_ui_item_list_class;
extern LuaBoundClass g_lcg31_class;

UiItemList::UiItemList(UiEnvironment* environment) : UiScrollList(environment, 1024, 2048) {
    items.init(-1);
    row_height = 38.0f;
    // The base constructor's name is released before the pointer is replaced, so its reference is
    // not lost.
    name_release(name);
    name = StringPool::instance().intern(kItemListNodeName);
    // Without an environment both services stay null; update and dispose test for that.
    if (environment) {
        resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
        variant_source = static_cast<PlayerService*>(environment->find(kVariantSourceName));
    }
}

UiItemList::~UiItemList() {
    // dispose has dropped the entries' references; a list never disposed drops them here.
    for (int32_t i = 0; i < items.count; ++i) item(i)->release();
    // Frees the array itself, so it has to follow the loop that reads the entries from it.
    items.release();
}

bool UiItemList::is_selectable(int32_t index) { return index >= 0 && index < items.count && item(index)->enabled; }

// An empty list answers -1 and an index outside a filled list answers 1. An entry may report a
// different number of rows while selected, so selecting one can move the entries below it.
int32_t UiItemList::item_rows(int32_t index, bool sel) {
    if (items.count == 0) return -1;
    if (index < 0 || index >= items.count) return 1;
    return item(index)->rows(sel);
}

void UiItemList::take(UiListItem* entry) { entry->add_ref(); }

// The slot is made before the reference is taken, so a failed insert returns -1 and leaves the
// entry's count alone. The entry borrows the list's two textures, which the list itself releases
// in dispose.
int32_t UiItemList::add_item(UiListItem* entry) {
    void* slot = items.insert_at(items.count);
    if (!slot) return -1;
    take(entry);
    entry->list_texture_a = texture_a;
    entry->list_texture_b = texture_b;
    *static_cast<UiListItem**>(slot) = entry;
    invalidate();
    return items.count - 1;
}

bool UiItemList::insert_item(UiListItem* entry, int32_t index) {
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > items.count) return false;
    void* slot = items.insert_at(index);
    if (!slot) return false;
    take(entry);
    *static_cast<UiListItem**>(slot) = entry;
    invalidate();
    return true;
}

UiListItem* UiItemList::get_item(int32_t index) const {
    return index >= 0 && index < items.count ? item(index) : nullptr;
}

void UiItemList::clear_items() {
    // Detach the entries first: a release that runs a script must not see them.
    const int32_t n = items.count;
    UiListItem** old = reinterpret_cast<UiListItem**>(items.data);
    items.count = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Resources go first, because the release on the next line may destroy the entry.
        old[i]->release_resources();
        old[i]->release();
    }
    invalidate();
}

// Names are compared by handle, not by text, so the key must be interned in the same way as the
// entries' names. With duplicate names the first entry wins.
bool UiItemList::select_by_name(const NameHandle* key) {
    for (int32_t i = 0; i < items.count; ++i) {
        if (item(i)->name == key) {
            select(i);
            return true;
        }
    }
    return false;
}

// Advances the caller's generator in place, so repeated calls follow its sequence. A generated 17
// with 5 entries picks index 17 % 5 = 2. An empty list returns early, which avoids a division by
// zero and leaves the state unchanged.
void UiItemList::select_random(int32_t& state) {
    if (items.count == 0) return;
    select(lcg31_advance(state) % items.count);
}

void UiItemList::clear_selection() {
    selected = -1;
    invalidate();
}

// The rectangle is in the same absolute coordinates as the drawing and is cut to whole pixels
// towards zero. It replaces the list's own clip at the end of draw_content.
void UiItemList::set_clip_rect(float x, float y, float w, float h) {
    clip_x = ui_trunc_int(x);
    clip_y = ui_trunc_int(y);
    clip_w = ui_trunc_int(w);
    clip_h = ui_trunc_int(h);
    use_clip_rect = 1;
}

// Two tweens are queued at once: the first goes from the current value to the peak, and the second
// waits kOffsetTweenTime and returns to 0. The second is given the peak as its start, because the
// target has not moved yet when it is created.
void UiItemList::nudge(float* target, float peak) {
    add_tween(new FloatTween(target, *target, peak, 0.0f, kOffsetTweenTime, 0));
    add_tween(new FloatTween(target, peak, 0.0f, kOffsetTweenTime, kOffsetTweenTime, 0));
}

void UiItemList::nudge_a() { nudge(&offset_a, kOffsetAPeak); }
void UiItemList::nudge_b() { nudge(&offset_b, kOffsetBPeak); }

void UiItemList::set_show_overlays(bool on) {
    show_overlays = on ? 1 : 0;
    invalidate();
}

void UiItemList::update(float dt) {
    UiScrollList::update(dt);
    if (variant_source && variant_source->current_record()) {
        // The number is kept between frames so that the cached drawing is dropped on a change and
        // not on every update. draw_highlight receives it.
        const int32_t v = ui_current_variant(variant_source, variant_number);
        if (v != variant_number) {
            variant_number = v;
            invalidate();
        }
    }
}

int32_t UiItemList::handle_pointer(lua_State* L, const PointerEventState* event, uint8_t* custom, int32_t index) {
    // clear_items does not reset the selection, so the index can lie beyond the entries and has to
    // be checked against the count as well.
    if (selected < 0 || selected >= items.count) return 0;
    const float w = width();
    UiItemRow row{nullptr, draw_list, context, absolute_x() + side_margin, absolute_y(),
                  w - side_margin * margin_factor, row_height, world_scale(), world_alpha(), item_size_hint};
    // Input goes to the selected entry whatever index was hit; the comparison tells the entry
    // whether the event was on it.
    return item(selected)->handle_input(L, event, custom, index == selected, row);
}

void UiItemList::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || begin_cached_draw(ctx, scissor, buffer)) return;
    // The top is floored so that rows start from a whole pixel.
    const float x0 = absolute_x(), y0 = std::floor(absolute_y());
    const float w = width(), h = height();
    const float alpha = world_alpha(), scale = world_scale() * item_scale;
    draw_list->clear();
    highlight_element = -1;
    const int32_t count = items.count;
    draw_list->clip_enabled = 0;
    // Clipping is needed when the entries do not all fit, as the first and last ones drawn may
    // then stick out of the box.
    if (visible_rows < count) {
        draw_list->clip[0] = ui_trunc_int(x0);
        draw_list->clip[1] = ui_trunc_int(y0);
        draw_list->clip[2] = ui_trunc_int(w);
        draw_list->clip[3] = ui_trunc_int(h);
        draw_list->clip_enabled = 1;
    }
    // The starting y can lie above y0 when the list is scrolled, which is why the loop below tests
    // each entry against the top.
    float y = update_scroll(y0, h, row_height);
    const float bottom = y0 + h;
    // With a width of 300, a side margin of 10, a margin factor of 2 and no adjustment, entries
    // start 10 in and are 300 - 20 = 280 wide.
    const float ex = x0 + side_margin, ew = w - side_margin * margin_factor + width_adjust;
    bool all_final = true;
    bool synced = false;
    int32_t i = 0;
    for (; i < count && y < bottom; ++i) {
        UiListItem* entry = item(i);
        const bool sel = i == selected;
        // Two rows of height 38 make 76, and double_height makes that 152. tall_row is tested
        // first and wins when both are set.
        float eh = static_cast<float>(item_rows(i, sel)) * row_height;
        if (entry->tall_row) eh *= kTallRowFactor;
        else if (entry->double_height) eh *= 2.0f;
        // Entries wholly above the box are not drawn, but their height is still added to y so the
        // later ones land in the right place.
        if (y + eh > y0) {
            // The scrollbar follows the first entry whose top is inside the box; one cut off by
            // the upper edge does not count.
            if (!synced && y >= y0) {
                sync_scrollbar(i);
                synced = true;
            }
            const bool highlighted = sel && highlight_factor() > 0.0f;
            if (draw_backgrounds) {
                // A highlighted row gets its fill in place of the stripe, not over it.
                if (highlighted) {
                    fill_row_colour(ctx, ex, y, ew, eh, alpha * kHighlightFillAlpha);
                    draw_highlight(ctx, ex, y, ew, eh, alpha, 0.0f, variant_number);
                } else if ((i % 2 == 0) ? even_stripes : odd_stripes) {
                    entry->background_hint();
                    Colour32 c = (i % 2 == 0) ? even_colour : odd_colour;
                    uint32_t word;
                    std::memcpy(&word, &c, sizeof word);
                    // Stripes span the full width of the list from x0, while the highlight keeps
                    // to the entry's margins.
                    fill_rect_centred(ctx, x0, y, w, eh, alpha * item_stripe_alpha, word);
                }
            }
            const UiItemRow row{nullptr, draw_list, ctx, ex, y, ew, eh, scale, alpha, item_size_hint};
            // One entry that is not final is enough to clear the flag, which end_cached_draw
            // receives below.
            if (!entry->draw(row, highlighted)) all_final = false;
            if (show_overlays) {
                // A copy, so that the overlay's scale leaves the row's own scale untouched.
                UiItemRow over = row;
                over.scale = scale * overlay_scale;
                entry->draw_overlay(over, offset_a, offset_b, highlighted);
                if (highlighted && highlight_mode == kHighlightPulse) entry->draw_selected_overlay(over, offset_a, offset_b);
            }
            if (show_markers && entry->has_marker())
                ctx->draw_sprite(draw_list, 53, 0, ex, y, eh, eh, 0.0f, kUiPieceColourB, alpha, 0);
        }
        y += eh;
    }
    // Rows below the entries keep the stripes' parity.
    y = std::ceil(y);
    const FillerRows fill = filler_rows(ctx, y, y0, bottom, row_height);
    y = fill.y;
    // Counting starts after the drawn entries plus the rows filler_rows passed over: 5 entries and
    // 2 passed rows start at r = 7, an odd stripe. The y + row_height != y test ends the loop when
    // the height is too small to change a float of y's size, which would otherwise leave y stuck.
    for (int32_t r = i + fill.passed, k = 0; y < fill.bottom && k < fill.most && y + row_height != y && row_height > 0.0f;
         ++r, ++k) {
        if (draw_backgrounds && ((r % 2 == 0) ? even_stripes : odd_stripes))
            ctx->fill_rect(draw_list, x0, y, w, row_height, (r % 2 == 0) ? even_colour : odd_colour, alpha * item_stripe_alpha,
                           0, 0.0f, 0.5f, 0.5f);
        y += row_height;
    }
    // Set after all drawing because the draw list holds a single clip rectangle; this one
    // overrides the bounds set at the top.
    if (use_clip_rect) {
        draw_list->clip[0] = clip_x;
        draw_list->clip[1] = clip_y;
        draw_list->clip[2] = clip_w;
        draw_list->clip[3] = clip_h;
        draw_list->clip_enabled = 1;
    }
    end_cached_draw(all_final, scissor, buffer);
}

// Textures go back through the service that supplied them, and the pointers are cleared so a
// second call releases nothing. Emptying the list here leaves the destructor no entries to
// release.
void UiItemList::dispose() {
    if (resource_service) {
        if (texture_a) resource_service->release(texture_a);
        if (texture_b) resource_service->release(texture_b);
    }
    texture_a = texture_b = nullptr;
    clear_items();
    UiNode::dispose();
}

// --- script class

namespace {

UiItemList* list_self(lua_State* L) {
    auto* list = static_cast<UiItemList*>(LuaBinding::to_native(L, &g_ui_item_list_class.descriptor, 1, nullptr));
    if (!list) luaL_argerror(L, 1, "UiItemList expected");
    return list;
}

UiListItem* item_arg(lua_State* L, int index) {
    auto* entry = static_cast<UiListItem*>(LuaBinding::to_native(L, &g_ui_list_item_class.descriptor, index, nullptr));
    if (!entry) luaL_argerror(L, index, "UiListItem expected");
    return entry;
}

int list_add_item(lua_State* L) {
    UiItemList* list = list_self(L);
    // Turns the 0-based index into a 1-based one; a failed add, -1, reaches the script as 0.
    lua_pushinteger(L, list->add_item(item_arg(L, 2)) + 1);
    return 1;
}

// insert_item(item, index): index 1 to count + 1.
int list_insert_item(lua_State* L) {
    UiItemList* list = list_self(L);
    UiListItem* entry = item_arg(L, 2);
    // Kept as lua_Integer until the range check has passed, since narrowing first could turn a
    // huge number into a valid index.
    const lua_Integer at = luaL_checkinteger(L, 3);
    if (at < 1 || at > list->items.count + 1)
        return luaL_error(L, "insert_item: index %d outside 1-%d", static_cast<int>(at), list->items.count + 1);
    list->insert_item(entry, static_cast<int32_t>(at - 1));
    return 0;
}

int list_entry_at(lua_State* L) {
    UiItemList* list = list_self(L);
    const lua_Integer at = luaL_checkinteger(L, 2);
    // An index outside the list pushes a null entry instead of raising an error, unlike
    // insert_item.
    ui_list_item_push(L, at >= 1 && at <= list->items.count ? list->item(static_cast<int32_t>(at - 1)) : nullptr);
    return 1;
}

int list_nudge_a(lua_State* L) {
    list_self(L)->nudge_a();
    return 0;
}

int list_nudge_b(lua_State* L) {
    list_self(L)->nudge_b();
    return 0;
}

int list_clear_items(lua_State* L) {
    list_self(L)->clear_items();
    return 0;
}

int list_select_random(lua_State* L) {
    UiItemList* list = list_self(L);
    auto* generator = lua_out_native<Lcg31>(L, g_lcg31_class, 2);
    if (!generator) return luaL_argerror(L, 2, "Lcg31 expected");
    // The state is passed by reference, so the script's own generator moves on with each pick.
    list->select_random(generator->state);
    return 0;
}

int list_set_clip_rect(lua_State* L) {
    UiItemList* list = list_self(L);
    list->set_clip_rect(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)),
                        static_cast<float>(luaL_checknumber(L, 4)), static_cast<float>(luaL_checknumber(L, 5)));
    return 0;
}

int list_clear_selection(lua_State* L) {
    list_self(L)->clear_selection();
    return 0;
}

int list_select_by_name(lua_State* L) {
    UiItemList* list = list_self(L);
    // The string argument is checked before anything is interned, so a bad argument raises its
    // error with no reference held. The key's reference is needed just for the search and is
    // dropped after it.
    NameHandle* key = LuaBinding::intern_script_name(L, luaL_checkstring(L, 2));
    lua_pushboolean(L, list->select_by_name(key));
    name_release(key);
    return 1;
}

int get_show_overlays(lua_State* L) {
    lua_pushboolean(L, list_self(L)->show_overlays);
    return 1;
}

int set_show_overlays(lua_State* L) {
    UiItemList* list = list_self(L);
    list->set_show_overlays(lua_toboolean(L, 2) != 0);
    return 0;
}

constexpr LuaMethod kItemListMethods[] = {
    {"add_item", list_add_item},         {"insert_item", list_insert_item},     {"entry_at", list_entry_at},
    {"nudge_a", list_nudge_a},           {"nudge_b", list_nudge_b},             {"clear_items", list_clear_items},
    {"select_random", list_select_random}, {"set_clip_rect", list_set_clip_rect}, {"clear_selection", list_clear_selection},
    {"select_by_name", list_select_by_name}};

// A property and not a plain field, because the setter must invalidate the cached drawing.
constexpr LuaProperty kItemListProperties[] = {{"show_overlays", get_show_overlays, set_show_overlays}};

void item_list_members(LuaClassBuilder& b) {
    b.field("spare_value", &UiItemList::spare_value)
        .add_bool_field("draw_backgrounds", offsetof(UiItemList, draw_backgrounds))
        .add_bool_field("even_stripes", offsetof(UiItemList, even_stripes))
        .add_bool_field("odd_stripes", offsetof(UiItemList, odd_stripes))
        .add_bool_field("spare_toggle", offsetof(UiItemList, spare_toggle))
        .field("overlay_scale", &UiItemList::overlay_scale)
        .add_bool_field("show_leading_icon", offsetof(UiItemList, show_leading_icon))
        .field("item_size_hint", &UiItemList::item_size_hint)
        .field("item_scale", &UiItemList::item_scale)
        .field("side_margin", &UiItemList::side_margin)
        .field("width_adjust", &UiItemList::width_adjust)
        .field("margin_factor", &UiItemList::margin_factor)
        .add_bool_field("show_markers", offsetof(UiItemList, show_markers));
}

// The item methods and select_random unwrap their arguments with these two classes.
LuaBoundClass* const kItemListPrerequisites[] = {&g_ui_list_item_class, &g_lcg31_class};

const LuaClassSpec kItemListSpec{.name = "UiItemList",
                                 .bound = &g_ui_item_list_class,
                                 .base = &g_ui_scroll_list_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 8,
                                 .size_of = lua_size_of<UiItemList>,
                                 .bound_part_offset = lua_bound_part_offset<UiItemList>(),
                                 .push = ui_node_push_callback,
                                 .construct = ui_construct_from_environment<UiItemList>,
                                 .ctor_arg_count = 1,
                                 .identity = LuaTypeIdentity::kFromInstance,
                                 .read_identity = ui_class_identity<UiItemList>,
                                 .methods = kItemListMethods,
                                 .properties = kItemListProperties,
                                 .members = item_list_members,
                                 .prerequisites = kItemListPrerequisites};
LUA_REGISTER_CLASS(kItemListSpec);

}  // namespace
