// The layout container, its margins value, the radial and stack layouts and their script classes.
#include "ui/controls/ui_layouts.h"

#include <cmath>
#include <cstddef>

#include "script/binding/heap.h"
#include "ui/controls/ui_layout_constants.h"

using namespace ui_factors;

// Places the children of container nodes on an ellipse or in a vertical stack, and exposes the
// containers and their margins value to Lua. Control runs from update(), which advances tweens and
// children first and then, if layout_pending is set, calls layout_now(); that reaches the derived
// class's virtual layout(). The layouts work only through child anchors and ratio-plus-offset
// positions, reading child heights as they stand at that moment. The Lua half follows one pattern:
// a *_self helper turns stack slot 1 into a native pointer or raises an error, a thin function
// forwards the arguments, and a class spec ties the functions to a bound class.
LuaBoundClass g_ui_margins_class;
LuaBoundClass g_ui_layout_container_class;
LuaBoundClass g_ui_radial_layout_class;
LuaBoundClass g_ui_stack_layout_class;
extern LuaBoundClass g_vec4_class;

// The count is taken before the tweens advance, so the update in which the last tween ends still
// invalidates the node.
void UiLayoutContainer::update(float dt) {
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
    // Must stay after update_children: the stack layout reads child heights, and a layout run
    // earlier would use those of the previous update. A request made while the children update is
    // also served here, in the same update. The flag starts at 1, so the first update lays out
    // without being asked.
    if (layout_pending) layout_now();
}

namespace {
// NaN on either side counts as unchanged, like every other interface setter.
bool differs(float a, float b) { return !std::isnan(a) && !std::isnan(b) && a != b; }
}  // namespace

// The pair is stored whole as soon as one of its two values differs; repeating the current values
// returns early and costs no invalidation.
void UiRadialLayout::set_radius_x(float ratio, float offset) {
    if (!differs(radius_x.ratio, ratio) && !differs(radius_x.offset, offset)) return;
    radius_x = {ratio, offset};
    invalidate();
}

void UiRadialLayout::set_radius_y(float ratio, float offset) {
    if (!differs(radius_y.ratio, ratio) && !differs(radius_y.offset, offset)) return;
    radius_y = {ratio, offset};
    invalidate();
}

// Gives both axes the same pair. The early return needs all four stored values unchanged, so a
// call that matches the x radius but not the y radius still goes through.
void UiRadialLayout::set_radius(float ratio, float offset) {
    if (!differs(radius_x.ratio, ratio) && !differs(radius_x.offset, offset) && !differs(radius_y.ratio, ratio) &&
        !differs(radius_y.offset, offset))
        return;
    radius_x = radius_y = {ratio, offset};
    invalidate();
}

void UiRadialLayout::set_centre(float x, float y) {
    if (!differs(centre[0], x) && !differs(centre[1], y)) return;
    centre[0] = x;
    centre[1] = y;
    invalidate();
}

// The value stays in degrees, with no wrapping to one turn; layout() converts it to radians.
void UiRadialLayout::set_layout_rotation(float value) {
    if (!differs(layout_rotation, value)) return;
    layout_rotation = value;
    invalidate();
}

void UiRadialLayout::layout() {
    const int32_t n = child_count();
    // Also keeps the division by n below away from zero.
    if (n < 1) return;
    struct Direction {
        float dx, dy;
    };
    // Scratch array of one unit vector per child, owned by this function. Any exit added between
    // here and the free at the end must release it. When the allocation fails, the children keep
    // their current positions.
    auto* directions = static_cast<Direction*>(engine_heap().allocate(sizeof(Direction) * static_cast<size_t>(n), 16));
    if (!directions) return;
    for (int32_t i = 0; i < n; ++i) {
        // The children share one full turn evenly. With n = 4 and no rotation, child 1 gets a
        // quarter turn, pi / 2; a layout_rotation of 90 adds the same amount to every child.
        const float angle = static_cast<float>(i) * kFullTurn / static_cast<float>(n) + layout_rotation * kAngleScale;
        // Sine for x and negated cosine for y make angle 0 give (0, -1), which is up because y
        // grows downwards. Rising angles then run clockwise: four children point up, right, down
        // and left.
        directions[i] = {std::sin(angle), -std::cos(angle)};
    }
    for (int32_t i = 0; i < n; ++i) {
        UiNode* c = child(i);
        const Direction d = directions[i];
        // Anchoring the child at its middle puts its centre, not its corner, on the ellipse.
        c->set_anchor(0.5f, 0.5f);
        // Ratio and offset are both halved, so they describe the full width of the ellipse rather
        // than its radius. With the default centre 0.5 and ratio 1, a direction of dx = 1 and a
        // container anchor_x of 0, the ratio is 0.5 - 0 + 1 * 0.5 * 1 = 1.0; an offset of 20 would
        // add 10 pixels.
        c->set_x(centre[0] - anchor_x + radius_x.ratio * kCentreRatio * d.dx, radius_x.offset * kCentreRatio * d.dx);
        c->set_y(centre[1] - anchor_y + radius_y.ratio * kCentreRatio * d.dy, radius_y.offset * kCentreRatio * d.dy);
    }
    engine_heap().free(directions);
}

void UiStackLayout::layout() {
    const int32_t n = child_count();
    if (n < 1) return;
    // The same factor serves as the child's horizontal anchor and as its position ratio below, so
    // like meets like: left edge on left edge, middle on middle or right edge on right edge,
    // whatever the child's width.
    const float a = alignment == 1 ? kCentreRatio : alignment == 3 ? kEndRatio : 0.0f;
    if (stacking == 0) {
        // y is the pixel offset of the next child's top edge. With third = 10, spacing = 5 and
        // heights 20 and 30, the tops land at 10 and 10 + 20 + 5 = 35.
        float y = margins.third;
        for (int32_t i = 0; i < n; ++i) {
            UiNode* c = child(i);
            c->set_anchor(a, 0.0f);
            c->set_x(a, 0.0f);
            c->set_y(0.0f, y);
            y += c->height() + spacing;
        }
    } else if (stacking == 1) {
        // Only the n - 1 gaps between children count, so a single child gets no spacing. The
        // margins play no part in the centred case. Heights 20 and 30 with spacing 10 give a total
        // of 60.
        float total = static_cast<float>(n - 1) * spacing;
        for (int32_t i = 0; i < n; ++i) total += child(i)->height();
        // The block starts half its height above the centre; each child is anchored at its own
        // middle, so it sits half its height below the running top.
        float y = -total * kCentreStart;
        for (int32_t i = 0; i < n; ++i) {
            UiNode* c = child(i);
            const float h = c->height();
            c->set_anchor(a, 0.5f);
            c->set_x(a, 0.0f);
            // Continuing with heights 20 and 30 and spacing 10: y starts at -30, so the first
            // middle is at -30 + 10 = -20; y then moves to 0 and the second middle is at 0 + 15 =
            // 15. The block spans -30 to 30 around the centre.
            c->set_y(kCentreRatio, y + h * kCentreRatio);
            y += h + spacing;
        }
    } else if (stacking == 3) {
        float y = margins.fourth;
        // Runs backwards so that the last child is the lowest and the reading order stays top to
        // bottom, as in the other modes. With fourth = 10, spacing = 5 and heights 20 and 30, the
        // second child's bottom is 10 above the container's bottom and the first child's is 10 +
        // 30 + 5 = 45 above.
        for (int32_t i = n - 1; i >= 0; --i) {
            UiNode* c = child(i);
            c->set_anchor(a, 1.0f);
            c->set_x(a, 0.0f);
            c->set_y(kEndRatio, -y);
            y += c->height() + spacing;
        }
    }
}

namespace {

// A missing or non-numeric argument raises a Lua error and does not return; a string that converts
// to a number is accepted. The value is narrowed to float.
float arg_float(lua_State* L, int i) { return static_cast<float>(luaL_checknumber(L, i)); }

// --- UiMargins
UiMargins* margins_self(lua_State* L) {
    auto* m = static_cast<UiMargins*>(LuaBinding::to_native(L, &g_ui_margins_class.descriptor, 1, nullptr));
    // luaL_argerror does not return, so callers can use the result without a null test.
    if (!m) luaL_argerror(L, 1, "UiMargins expected");
    return m;
}

void construct_margins(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const float v = lua_gettop(L) > first ? static_cast<float>(luaL_checknumber(L, first)) : 0.0f;
    *static_cast<UiMargins*>(object) = {v, v, v, v};
}

// All four arguments are converted before the assignment, so a bad one raises its error with the
// margins untouched. Only the value itself changes; no container layout is requested from here.
int margins_set(lua_State* L) {
    UiMargins* m = margins_self(L);
    *m = {arg_float(L, 2), arg_float(L, 3), arg_float(L, 4), arg_float(L, 5)};
    return 0;
}

int margins_fill(lua_State* L) {
    UiMargins* m = margins_self(L);
    const float v = arg_float(L, 2);
    *m = {v, v, v, v};
    return 0;
}

int margins_to_vec4(lua_State* L) {
    const UiMargins* m = margins_self(L);
    Vec4 v{{m->first, m->second, m->third, m->fourth}};
    return g_vec4_class.descriptor.push(L, &g_vec4_class.descriptor, &v);
}

// The two methods that modify the value are wrapped in lua_writes; to_vec4 only reads it and is
// bound bare.
constexpr LuaMethod kMarginsMethods[] = {{"set", lua_writes<margins_set>}, {"fill", lua_writes<margins_fill>},
                                         {"to_vec4", margins_to_vec4}};

void margins_members(LuaClassBuilder& b) {
    b.field("first", &UiMargins::first)
        .field("second", &UiMargins::second)
        .field("third", &UiMargins::third)
        .field("fourth", &UiMargins::fourth);
}

// to_vec4 pushes its result through the Vec4 class descriptor, so that class is named as a
// prerequisite.
LuaBoundClass* const kMarginsPrerequisites[] = {&g_vec4_class};

const LuaClassSpec kMarginsSpec = lua_value_class<UiMargins>(
    {.name = "UiMargins",
     .bound = &g_ui_margins_class,
     .alignment = 4,
     .construct = construct_margins,
     .ctor_arg_count = 1,
     .methods = kMarginsMethods,
     .members = margins_members,
     .prerequisites = kMarginsPrerequisites});
LUA_REGISTER_CLASS(kMarginsSpec);

// --- UiLayoutContainer
UiLayoutContainer* container_self(lua_State* L) {
    auto* c = static_cast<UiLayoutContainer*>(
        LuaBinding::to_native(L, &g_ui_layout_container_class.descriptor, 1, nullptr));
    if (!c) luaL_argerror(L, 1, "UiLayoutContainer expected");
    return c;
}

// Only sets the flag, so several requests before the next update cost one layout.
int container_request_layout(lua_State* L) {
    container_self(L)->request_layout();
    return 0;
}

// Lays out at once, outside the update, with the child heights of this moment, and clears any
// pending request. The call is virtual: a radial or stack layout runs its own placement, while a
// plain container moves nothing.
int container_layout_now(lua_State* L) {
    container_self(L)->layout_now();
    return 0;
}

// Requests a layout even when the margins are the same as before, unlike the radial setters, which
// compare first.
int container_set_margins(lua_State* L) {
    UiLayoutContainer* c = container_self(L);
    c->set_margins(arg_float(L, 2), arg_float(L, 3), arg_float(L, 4), arg_float(L, 5));
    return 0;
}

int container_set_all_margins(lua_State* L) {
    UiLayoutContainer* c = container_self(L);
    c->set_all_margins(arg_float(L, 2));
    return 0;
}

constexpr LuaMethod kContainerMethods[] = {{"request_layout", container_request_layout},
                                           {"layout_now", container_layout_now},
                                           {"set_margins", container_set_margins},
                                           {"set_all_margins", container_set_all_margins}};

const LuaClassSpec kContainerSpec{.name = "UiLayoutContainer",
                                  .bound = &g_ui_layout_container_class,
                                  .base = &g_ui_node_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 8,
                                  .size_of = lua_size_of<UiLayoutContainer>,
                                  .bound_part_offset = lua_bound_part_offset<UiLayoutContainer>(),
                                  .push = ui_node_push_callback,
                                  .construct = ui_construct_from_environment<UiLayoutContainer>,
                                  .ctor_arg_count = 1,
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = ui_class_identity<UiLayoutContainer>,
                                  .methods = kContainerMethods};
LUA_REGISTER_CLASS(kContainerSpec);

// --- UiRadialLayout
UiRadialLayout* radial_self(lua_State* L) {
    auto* r = static_cast<UiRadialLayout*>(LuaBinding::to_native(L, &g_ui_radial_layout_class.descriptor, 1, nullptr));
    if (!r) luaL_argerror(L, 1, "UiRadialLayout expected");
    return r;
}

int radial_set_radius_x(lua_State* L) {
    UiRadialLayout* r = radial_self(L);
    r->set_radius_x(arg_float(L, 2), arg_float(L, 3));
    return 0;
}

int radial_set_radius_y(lua_State* L) {
    UiRadialLayout* r = radial_self(L);
    r->set_radius_y(arg_float(L, 2), arg_float(L, 3));
    return 0;
}

int radial_set_radius(lua_State* L) {
    UiRadialLayout* r = radial_self(L);
    r->set_radius(arg_float(L, 2), arg_float(L, 3));
    return 0;
}

int radial_set_centre(lua_State* L) {
    UiRadialLayout* r = radial_self(L);
    r->set_centre(arg_float(L, 2), arg_float(L, 3));
    return 0;
}

int radial_get_rotation(lua_State* L) {
    lua_pushnumber(L, radial_self(L)->layout_rotation);
    return 1;
}

// Takes degrees and goes through the comparing setter, so assigning the current value again does
// not invalidate the node.
int radial_set_rotation(lua_State* L) {
    UiRadialLayout* r = radial_self(L);
    r->set_layout_rotation(arg_float(L, 2));
    return 0;
}

constexpr LuaMethod kRadialMethods[] = {{"set_radius_x", radial_set_radius_x},
                                        {"set_radius_y", radial_set_radius_y},
                                        {"set_radius", radial_set_radius},
                                        {"set_centre", radial_set_centre}};
constexpr LuaProperty kRadialProperties[] = {{"rotation", radial_get_rotation, radial_set_rotation}};

const LuaClassSpec kRadialSpec{.name = "UiRadialLayout",
                               .bound = &g_ui_radial_layout_class,
                               .base = &g_ui_layout_container_class,
                               .storage = kLuaStorageFrameworkRef,
                               .alignment = 8,
                               .size_of = lua_size_of<UiRadialLayout>,
                               .bound_part_offset = lua_bound_part_offset<UiRadialLayout>(),
                               .push = ui_node_push_callback,
                               .construct = ui_construct_from_environment<UiRadialLayout>,
                               .ctor_arg_count = 1,
                               .identity = LuaTypeIdentity::kFromInstance,
                               .read_identity = ui_class_identity<UiRadialLayout>,
                               .methods = kRadialMethods,
                               .properties = kRadialProperties};
LUA_REGISTER_CLASS(kRadialSpec);

// --- UiStackLayout
void stack_members(LuaClassBuilder& b) {
    b.field("spacing", &UiStackLayout::spacing)
        .field("stacking", &UiStackLayout::stacking)
        .field("alignment", &UiStackLayout::alignment);
}

const LuaClassSpec kStackSpec{.name = "UiStackLayout",
                              .bound = &g_ui_stack_layout_class,
                              .base = &g_ui_layout_container_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiStackLayout>,
                              .bound_part_offset = lua_bound_part_offset<UiStackLayout>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiStackLayout>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiStackLayout>,
                              .members = stack_members};
LUA_REGISTER_CLASS(kStackSpec);

}  // namespace
