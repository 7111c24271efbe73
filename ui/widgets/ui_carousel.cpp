// The carousel and its items: layout by place, selection pops, the script classes.
#include "ui/widgets/ui_carousel.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_context.h"
#include "ui/widgets/ui_item_list.h"
#include "vector/draw_list_2d.h"

// Arranges picture items in a ring around a selected index and offers the item and its container
// to Lua. Changes such as a new item or another selection clear laid_out, and the next draw runs
// layout, which walks the slots from left to right and lets place set each item's position, scale,
// alpha and draw phase. The selected index may lie outside the list, since place wraps it when it
// looks up the item. Each item then paints itself from a cached draw list. The container keeps one
// reference per item besides attaching it as a child, so both ties have to be undone when items
// go.
LuaBoundClass g_ui_carousel_item_class;
LuaBoundClass g_ui_carousel_class;

namespace {
constexpr uint8_t kQuadInOut = 3;
}  // namespace

// --- item

UiCarouselItem::UiCarouselItem(UiEnvironment* environment) : UiNode(environment, 256, 256) {
    // Without an environment the service stays null, and set_textures then leaves both pictures
    // null.
    if (environment) resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
}

UiCarouselItem::~UiCarouselItem() {
    named_resource_release(texture_a);
    named_resource_release(texture_b);
}

void UiCarouselItem::set_textures(const char* a, const char* b) {
    // The new pictures are acquired before the old ones are released, so a picture named both
    // before and now never loses its last reference in between.
    NamedResourceHandle* fresh_a = resource_service && a ? resource_service->acquire(a) : nullptr;
    NamedResourceHandle* fresh_b = resource_service && b ? resource_service->acquire(b) : nullptr;
    named_resource_release(texture_a);
    named_resource_release(texture_b);
    texture_a = fresh_a;
    texture_b = fresh_b;
    invalidate();
}

// The item's square: its first picture, with the second over it while highlighted.
void UiCarouselItem::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        // The side comes from the height alone; the item's width plays no part in the drawing.
        const float x = absolute_x(), y = absolute_y(), side = height() * world_scale(), a = world_alpha();
        // Turns false when a wanted picture is still loading. The cache is then left invalid, so a
        // later draw records the quads again until the pictures are there. A null picture is
        // skipped and does not hold the cache back.
        bool final_drawing = true;
        for (NamedResourceHandle* t : {texture_a, highlight ? texture_b : nullptr}) {
            if (!t) continue;
            if (!t->is_loaded()) {
                final_drawing = false;
                continue;
            }
            draw_list->add_quad(t->texture_resource(), x, y, side, side, UvRect{0, 0, 1, 1}, 0, 0.0f,
                                Colour32{255, 255, 255, 255}, a, 0, 0, 0.5f, 0.5f);
        }
        cache_valid = final_drawing ? 1 : 0;
        cache_valid_b = cache_valid;
    }
    draw_list->flush(scissor, buffer);
}

// --- carousel

UiCarousel::UiCarousel(UiEnvironment* env) : UiNode(env, 256, 256), environment(env) {
    if (env) {
        resource_service = static_cast<NamedResourceService*>(env->find(kEnvTextureService));
        variant_source = static_cast<PlayerService*>(env->find(kVariantSourceName));
    }
}

UiCarousel::~UiCarousel() {
    for (UiCarouselItem* item : items) item->release();
    items.clear();
}

// Clearing the list after dropping the references matters: the destructor walks the same list and
// would otherwise release the items a second time.
void UiCarousel::dispose() {
    for (UiCarouselItem* item : items) item->release();
    items.clear();
    UiNode::dispose();
}

// A width set on the node wins; otherwise it follows from the cells. With cell_width 101,
// normal_scale 0.75, five visible and a gap of 10, a cell is floor(75.75) = 75 wide and the result
// is 5 * 75 + 4 * 10 = 415.
float UiCarousel::width() {
    const float w = UiNode::width();
    if (w > 0.0f) return w;
    return std::floor(normal_scale * cell_width) * static_cast<float>(visible_count) +
           (static_cast<float>(visible_count) - 1.0f) * item_gap;
}

void UiCarousel::update(float dt) {
    // Redrawing is requested only while tweens exist, so a carousel at rest keeps its cached
    // state.
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
}

float UiCarousel::height() {
    const float h = UiNode::height();
    return h > 0.0f ? h : cell_height;
}

UiCarouselItem* UiCarousel::add_item(const char* a, const char* b) {
    auto* item = new UiCarouselItem(environment);
    item->set_textures(a, b);
    const float h = height(), w = width();
    item->set_x(0.0f, absolute_x() + w * 0.5f);
    // Width and height both take the carousel's height, which makes the item square. The values
    // set here are provisional: clearing laid_out below has the next layout assign the real place,
    // x, y, scale and alpha.
    item->set_width(0.0f, h);
    item->set_height(0.0f, h);
    item->set_alpha(1.0f);
    item->set_anchor(0.5f, 0.0f);
    item->set_y(0.0f, h * kNeighbourY);
    items.push_back(item);  // the creation reference
    add_child(item);
    laid_out = 0;
    return item;
}

void UiCarousel::clear_items() {
    for (UiCarouselItem* item : items) {
        // Detached first, while the carousel's own reference still keeps the item alive; the
        // release after it may be the last one.
        remove_child(item);
        item->release();
    }
    items.clear();
    laid_out = 0;
}

// Accepts any index without clamping, because place wraps it. Choosing the current index again
// leaves a running pop alone but still asks for a new layout.
void UiCarousel::select(int32_t index) {
    if (index != selected) {
        selected = index;
        // Tweens of an earlier pop write to the same pop_level, so they are removed and the level
        // is put back to 1 before the new pair starts.
        clear_tweens();
        pop_level = 1.0f;
        add_tween(new FloatTween(&pop_level, 1.0f, kPopPeak, 0.0f, kPopSeconds, kQuadInOut));
        // The second tween is delayed by the length of the first: the level rises from 1 to 1.15
        // in the first 0.1 s and falls back to 1 in the next 0.1 s.
        add_tween(new FloatTween(&pop_level, kPopPeak, 1.0f, kPopSeconds, kPopSeconds, kQuadInOut));
    }
    laid_out = 0;
}

bool UiCarousel::move_selection(int32_t delta) {
    // Any index stands for the item it wraps to; a sum past the int32 range is wrapped into the
    // list first (to 0 without items), so the item shown is the one the whole sum names.
    const int64_t target = int64_t{selected} + delta;
    const int64_t n = count();
    // With 5 items, going from 4 by 2 stores 6, which place shows as item 1. A sum of 2147483648
    // does not fit and is stored as 2147483648 % 5 = 3. Adding n before the second modulo keeps
    // negative sums in range: -2147483649 gives -4, then 1.
    if (target >= INT32_MIN && target <= INT32_MAX) select(static_cast<int32_t>(target));
    else select(n > 0 ? static_cast<int32_t>((target % n + n) % n) : 0);
    invalidate();
    return true;
}

void UiCarousel::refresh_selection() {
    // This clamps instead of wrapping: with 5 items an index of 6 becomes 4. The inner max keeps
    // the upper bound at 0 for an empty list, since clamp requires its bounds in order.
    selected = std::clamp(selected, 0, std::max(count() - 1, 0));
    laid_out = 0;
}

void UiCarousel::set_highlight(bool on) {
    highlight = on ? 1 : 0;
    for (UiCarouselItem* item : items) {
        item->highlight = highlight;
        item->invalidate();
    }
    invalidate();
    laid_out = 0;
}

int32_t UiCarousel::shown_count() const {
    int32_t c = std::max(std::min(visible_count, count()), 0);
    // An odd number leaves equally many items on both sides of the centre: 4 becomes 3 and 6
    // becomes 5. Two stay two, shown as the centre and one neighbour.
    if (c % 2 == 0 && c > 2) --c;
    return c;
}

// Fills the next slot with the item that lies offset steps from the selection, to the left for the
// two left places and to the right for the others, hidden ones included. The caller must have at
// least one item, as the index is taken modulo the count. It must also call in left-to-right
// order, because placed is the slot number and grows by one per call.
void UiCarousel::place(int32_t offset, uint8_t where, int32_t& placed) {
    const int32_t n = count();
    // 64 bits, so that an extreme selected index plus or minus the offset cannot overflow before
    // it is wrapped.
    int64_t k = selected;
    if (where == kPlaceFarLeft || where == kPlaceLeft) k -= offset;
    else if (where != kPlaceCentre) k += offset;
    k %= n;
    if (k < 0) k += n;
    UiCarouselItem* item = items[static_cast<size_t>(k)];
    // Slots divide the width evenly with a margin at both ends. For five shown, t runs 1/6, 2/6 up
    // to 5/6 and the centre, third in line, lands on 1/2. Hidden items continue past that, from
    // 6/6 on, but have alpha 0.
    const float t = (static_cast<float>(placed) + 1.0f) / (static_cast<float>(std::min(n, shown_count())) + 1.0f);
    const float w = width(), h = height();
    item->set_x(0.0f, (w - x_inset) * t + x_offset);
    item->set_scale(where == kPlaceCentre ? centre_scale : side_scale);
    item->set_alpha(where == kPlaceHidden ? 0.0f : 1.0f);
    item->place = where;
    if (where == kPlaceLeft || where == kPlaceRight) {
        item->draw_phase = 2;
        item->set_y(0.0f, kNeighbourY * h);
    } else if (where == kPlaceCentre) {
        item->draw_phase = 3;
        item->set_y(0.0f, kCentreY * h);
    } else {
        item->draw_phase = 1;
        item->set_y(0.0f, kFarY * h);
    }
    item->placed = 1;
    item->invalidate();
    ++placed;
}

void UiCarousel::layout() {
    // A change of variant also forces a new layout, even when nothing in the carousel itself
    // changed.
    const int32_t v = ui_current_variant(variant_source, -1);
    if (v != cached_variant) {
        cached_variant = v;
        laid_out = 0;
    }
    if (laid_out) return;
    const int32_t n = count();
    // Set before the empty check, so an empty carousel is not laid out on each draw; add_item
    // clears it again.
    laid_out = 1;
    if (n == 0) return;  // nothing to place
    const int32_t c = shown_count();
    const int32_t half = std::min(c / 2, visible_count / 2);
    const bool left_side = c >= min_visible;
    int32_t placed = 0;
    // Farthest first, so slots fill from the left edge inwards. With 7 items, 5 visible and item 0
    // selected, the order is 5, 6 on the left, 0 in the centre, 1, 2 on the right, then 3 and 4
    // hidden.
    if (left_side)
        for (int32_t i = half; i >= 1; --i) place(i, i == 1 ? kPlaceLeft : kPlaceFarLeft, placed);
    place(0, kPlaceCentre, placed);
    bool first_right = true;
    // The upper bound leaves out the items already put on the left, so no item is placed twice:
    // with 7 items and 2 on the left, i ends at 4.
    for (int32_t i = 1; i <= n - (left_side ? half : 0) - 1; ++i) {
        if (placed < c) {
            place(i, first_right ? kPlaceRight : kPlaceFarRight, placed);
            first_right = false;
        } else if (placed > n) {
            break;
        } else {
            place(i, kPlaceHidden, placed);
        }
    }
}

void UiCarousel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    (void)ctx;
    (void)scissor;
    (void)buffer;
    layout();
}

// --- script classes

namespace {

UiCarouselItem* item_self(lua_State* L) { return lua_self<UiCarouselItem>(L, g_ui_carousel_item_class); }
UiCarousel* carousel(lua_State* L) { return lua_self<UiCarousel>(L, g_ui_carousel_class); }

int item_add_item(lua_State* L) {
    UiCarouselItem* item = item_self(L);
    // Called on an item, add_item replaces its two pictures; it adds nothing to a carousel.
    item->set_textures(luaL_checkstring(L, 2), luaL_checkstring(L, 3));
    return 0;
}
int item_place(lua_State* L) {
    lua_pushinteger(L, item_self(L)->place);
    return 1;
}
constexpr LuaMethod kItemMethods[] = {{"add_item", item_add_item}};
// The null setter makes place read-only for scripts; the layout decides it.
constexpr LuaProperty kItemProperties[] = {{"place", item_place, nullptr}};
const LuaClassSpec kItemSpec{.name = "UiCarouselItem",
                             .bound = &g_ui_carousel_item_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<UiCarouselItem>,
                             .bound_part_offset = lua_bound_part_offset<UiCarouselItem>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiCarouselItem>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiCarouselItem>,
                             .methods = kItemMethods,
                             .properties = kItemProperties};
LUA_REGISTER_CLASS(kItemSpec);

int c_clear_items(lua_State* L) {
    carousel(L)->clear_items();
    return 0;
}
int c_add_item(lua_State* L) {
    UiCarousel* c = carousel(L);
    c->add_item(luaL_checkstring(L, 2), luaL_checkstring(L, 3));
    return 0;
}
int c_set_x_inset(lua_State* L) {
    UiCarousel* c = carousel(L);
    c->x_inset = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}
int c_set_x_offset(lua_State* L) {
    UiCarousel* c = carousel(L);
    c->x_offset = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}
int c_set_highlight(lua_State* L) {
    UiCarousel* c = carousel(L);
    c->set_highlight(lua_toboolean(L, 2) != 0);
    return 0;
}
int c_refresh_selection(lua_State* L) {
    carousel(L)->refresh_selection();
    return 0;
}
int c_move_selection(lua_State* L) {
    UiCarousel* c = carousel(L);
    lua_pushboolean(L, c->move_selection(lua_check_int32(L, 2)));
    return 1;
}
// The item at a 1-based index (nil outside), for scripts that dress the items.
int c_item_at(lua_State* L) {
    UiCarousel* c = carousel(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Range is checked on the full Lua integer before the cast, so large values cannot wrap into a
    // valid index.
    if (i < 1 || i > c->count()) return lua_pushnil(L), 1;
    // The node's own script value, which holds a reference: the item outlives clear_items while a
    // script holds it.
    ui_node_push(L, c->items[static_cast<size_t>(i - 1)]);
    return 1;
}
int c_get_selected(lua_State* L) {
    // Widened before adding 1, since the stored index may be the largest int32. The value is not
    // wrapped: moving on by 1 from the last of 5 items reads as 6.
    lua_pushinteger(L, int64_t{carousel(L)->selected} + 1);
    return 1;
}
int c_set_selected(lua_State* L) {
    UiCarousel* c = carousel(L);
    c->select(lua_check_position(L, 2));
    return 0;
}
constexpr LuaMethod kMethods[] = {{"clear_items", c_clear_items},         {"add_item", c_add_item},
                                  {"set_x_inset", c_set_x_inset},         {"set_x_offset", c_set_x_offset},
                                  {"set_highlight", c_set_highlight},     {"refresh_selection", c_refresh_selection},
                                  {"move_selection", c_move_selection},   {"item_at", c_item_at}};
constexpr LuaProperty kProperties[] = {{"selected", c_get_selected, c_set_selected}};
void members(LuaClassBuilder& b) {
    b.field("visible_count", &UiCarousel::visible_count)
        .field("cell_width", &UiCarousel::cell_width)
        .field("cell_height", &UiCarousel::cell_height)
        .field("normal_scale", &UiCarousel::normal_scale)
        .field("spare_factor", &UiCarousel::spare_factor)
        .field("item_gap", &UiCarousel::item_gap)
        .field("centre_scale", &UiCarousel::centre_scale)
        .field("side_scale", &UiCarousel::side_scale);
}
LuaBoundClass* const kPrerequisites[] = {&g_ui_carousel_item_class};
const LuaClassSpec kCarouselSpec{.name = "UiCarousel",
                                 .bound = &g_ui_carousel_class,
                                 .base = &g_ui_node_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 8,
                                 .size_of = lua_size_of<UiCarousel>,
                                 .bound_part_offset = lua_bound_part_offset<UiCarousel>(),
                                 .push = ui_node_push_callback,
                                 .construct = ui_construct_from_environment<UiCarousel>,
                                 .ctor_arg_count = 1,
                                 .identity = LuaTypeIdentity::kFromInstance,
                                 .read_identity = ui_class_identity<UiCarousel>,
                                 .methods = kMethods,
                                 .properties = kProperties,
                                 .members = members,
                                 .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kCarouselSpec);

}  // namespace
