// The ring knob's geometry, drawing, pointer input and script class.
#include "ui/elements/ui_ring_knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "script/binding/named_resource_service.h"
#include "script/binding/script_state.h"
#include "ui/elements/team_grid.h"
#include "vector/draw_list_2d.h"

// Turns a press on a ring into a unit direction, and a press inside it into two values between 0
// and 1. A press enters at on_pointer, which writes the direction itself or hands over to
// move_knob; that confines the point to a triangle and passes it to set_from, which stores the
// values and calls the script handler. Changing the state marks the cached drawing stale, and
// draw_content then rebuilds the draw list from it. The script functions at the end work on the
// same knob, except set_colour_entry, which writes to the environment's game state.
LuaBoundClass g_ui_ring_knob_class;
extern LuaBoundClass g_vec4_class;

namespace {
constexpr const char* kRingPicture = "interface/ring_knob/ring_frames";       // 31 characters
constexpr const char* kTopPicture = "interface/ring_knob/ring_overlays";      // 33 characters
constexpr const char* kTintedPicture = "interface/ring_knob/ring_tint_area";  // 34 characters
// The length leaves out the terminator. Changing a path to one of another length stops the build
// until its count here is changed as well.
static_assert(std::char_traits<char>::length(kRingPicture) == 31);
static_assert(std::char_traits<char>::length(kTopPicture) == 33);
static_assert(std::char_traits<char>::length(kTintedPicture) == 34);

constexpr float kAngleFactor = std::numbers::pi_v<float> / 180.0f;  // F: script degrees to radians
constexpr float kCentre = 0.5f;                                     // C
// With a width of 230 and a marker of 30, the inner radius is 230 * 0.4 - 15 = 77 and the outer
// one 115.
constexpr float kInner = 0.4f;                                      // C5: inner radius per width
constexpr float kMarkerRadius = 0.45f;                              // K: marker distance per size
constexpr float kScale = 1.0f;                                      // S: the knob values' range
// The knob moves in a triangle with apex up: edges of slope sqrt(3) through (0, -1).
constexpr float kSlope = std::numbers::sqrt3_v<float>;  // K1 = K2
constexpr float kTopEdge = 0.5f;                          // q when above the top edge
constexpr float kEdgeOffset = 1.0f;                       // K3 to K6
constexpr float kShift = 3.0f;                            // K7
// Inside the triangle, sqrt(3) * p - q runs from -2 at the left corner to 1 along the right edge,
// so this scale and the offset below map it onto 0 to 1.
constexpr float kVScale = 1.0f / 3.0f;                    // K8
constexpr float kVOffset = 2.0f / 3.0f;                   // K9
constexpr float kKnobSpan = 0.5f;                         // K10 to K13
constexpr int32_t kMarkerIcon = 4;
constexpr int32_t kKnobIcon = 5;
constexpr float kColourScale = 255.0f;
constexpr int32_t kColourCapacity = GameState::kColourCapacity;

float clamp_value(float v) { return v >= 0.0f ? std::min(v, kScale) : 0.0f; }  // NaN gives 0

// Truncates instead of rounding: 0.5 becomes 127.5 and then 127. Components above 1 give 255;
// negative ones and NaN give 0, so the cast never sees a value outside the byte range.
uint8_t colour_byte(float c) {
    const float v = c * kColourScale;
    return v >= 0.0f ? static_cast<uint8_t>(std::min(v, 255.0f)) : 0;
}
}  // namespace

UiRingKnob::UiRingKnob(UiEnvironment* environment) : UiNode(environment, 8, 2) {
    if (!environment) return;
    // Without an environment or a texture service the picture pointers stay null, and draw_content
    // skips those pictures.
    resources = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
    if (resources) {
        ring_texture = resources->acquire(kRingPicture);
        top_texture = resources->acquire(kTopPicture);
        tinted_texture = resources->acquire(kTintedPicture);
    }
}

UiRingKnob::~UiRingKnob() {
    release_handler();
    release_textures();
}

void UiRingKnob::release_handler() {
    on_knob_changed = -1;
    handler_state = nullptr;
}

// Clears the pointers after giving the references back, because both dispose and the destructor
// come through here and a second pass must not release the same handles again.
void UiRingKnob::release_textures() {
    named_resource_release(ring_texture);
    named_resource_release(top_texture);
    named_resource_release(tinted_texture);
    ring_texture = top_texture = tinted_texture = nullptr;
}

void UiRingKnob::dispose() {
    release_handler();
    release_textures();
    UiNode::dispose();
}

// Angle 0 gives the direction (0, 1) and 90 gives (-1, 0). The result has length 1, which the
// marker's distance from the centre relies on.
void UiRingKnob::set_angle(float a) {
    direction[0] = -std::sin(a * kAngleFactor);
    direction[1] = std::cos(a * kAngleFactor);
    invalidate();
}

// Undoes set_angle, but atan2 limits the result to -180 to 180, so an angle set as 270 reads back
// as -90. The zero direction a new knob starts with reads as 0, and the negated test sends NaN the
// same way.
float UiRingKnob::angle() const {
    const float n = std::hypot(direction[0], direction[1]);
    if (!(n > 0.0f)) return 0.0f;
    return std::atan2(-direction[0] / n, direction[1] / n) / kAngleFactor;
}

void UiRingKnob::set_knob(float u, float v) {
    knob_u = u;
    knob_v = v;
    invalidate();
}

// The factor for x comes down to v * (1 + u) - 1, while y depends on u alone. Both start from
// (size - marker) / 2, which centres the icon, and for values in 0 to 1 shift it by at most an
// eighth of the free span. With width 230, marker 30 and u = v = 0.5, the factor is -0.25 and x
// lies 93.75 from the left edge.
void UiRingKnob::knob_position(float* x, float* y) {
    const float w = width(), h = height(), m = marker_size;
    const float u = knob_u, v = knob_v;
    *x = ((2.0f * v - (kScale - u) * v - kScale) * (w * kKnobSpan - m * kKnobSpan) * kKnobSpan + (w - m)) * kKnobSpan +
         absolute_x();
    *y = ((2.0f * u - kScale) * (h * kKnobSpan - m * kKnobSpan) * kKnobSpan + (h - m)) * kKnobSpan + absolute_y();
}

// Takes a point in triangle units, where the inner radius is 1. The point (0, 0) gives t = 0,
// hence u = 1 - 1/3 and v = 2/3. The test on d avoids a division by zero at t = -3.
void UiRingKnob::set_from(lua_State* L, float a, float b) {
    const float t = kSlope * a - b;
    const float d = t + kShift;
    const float u = clamp_value(d != 0.0f ? kScale - (kScale - 2.0f * b) / d : 0.0f);
    const float v = clamp_value(t * kVScale + kVOffset);
    knob_u = u;
    knob_v = v;
    invalidate();
    // The values are stored by now, so a handler that reads the knob sees the new ones. Comparing
    // main threads lets a coroutine of the same script state reach the handler, while another
    // state is turned away.
    if (on_knob_changed < 0 || !L || handler_state != ScriptState::main_thread(L)) return;
    const int top = lua_gettop(L);
    if (!push_callback(L, &on_knob_changed)) return;
    if (!lua_isfunction(L, -1)) {
        // The stack is restored first because luaL_error does not return.
        lua_settop(L, top);
        luaL_error(L, "on_knob_changed: function expected");
        return;
    }
    lua_pushnumber(L, u);
    lua_pushnumber(L, v);
    // After this call just the script stack is touched, no member, so the rest does not depend on
    // what the handler did to the knob.
    script_pcall(L, 2, 0);  // a failing handler is reported, never unwinds through the node
    lua_settop(L, top);
}

// The target is the knob's present position plus the given fractions of width and height. A target
// farther out than the inner radius is ignored, not pulled back, and the handler is not called.
void UiRingKnob::move_knob(lua_State* L, float fx, float fy) {
    const float w = width(), h = height(), m = marker_size;
    const float cx = (w - m) * kCentre + absolute_x(), cy = (h - m) * kCentre + absolute_y();
    const float inner = w * kInner - m * kCentre, outer = w * kCentre;
    float kx = 0, ky = 0;
    knob_position(&kx, &ky);
    // Both positions are top-left corners of an icon of marker size, so the half-marker shifts
    // cancel and dx, dy is the distance between centres.
    const float dx = kx + w * fx - cx, dy = ky + h * fy - cy;
    const float len = std::hypot(dx, dy);
    if (!(inner > 0.0f) || len > outer || len > inner) return;
    float p = dx * kScale / inner, q = dy * kScale / inner;
    // The axis with the larger movement keeps its coordinate, and the other one is moved onto the
    // crossed edge. For p = 0.5, q = -0.5 the right edge is crossed, since 0.866 + 0.5 > 1: a
    // mostly horizontal move sets q to -0.134, a mostly vertical one sets p to 0.289.
    const bool mostly_x = std::fabs(fx) > std::fabs(fy);
    if (2.0f * q > kScale) q = kTopEdge;
    else if (kSlope * p - q > kScale) {
        if (mostly_x) q = kSlope * p - kEdgeOffset;
        else p = (q + kEdgeOffset) / kSlope;
    } else if (-q - kSlope * p > kScale) {
        if (mostly_x) q = -kEdgeOffset - kSlope * p;
        else p = -(q + kEdgeOffset) / kSlope;
    }
    set_from(L, p, q);
}

void UiRingKnob::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    // Positions, alpha and rotation are baked into the list, so anything that alters them has to
    // invalidate the node. A changed atlas forces a rebuild too. The flush below runs in both
    // cases.
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float x = absolute_x(), y = absolute_y(), w = width(), h = height();
        const float a = world_alpha();
        const float r = world_rotation();
        const auto picture = [&](NamedResourceHandle* t, Colour32 c, float alpha) {
            if (!t || !t->is_loaded()) return;
            const int32_t e = draw_list->add_quad(t->texture_resource(), x, y, w, h, UvRect{0, 0, 1, 1}, 0, 0.0f, c,
                                                  alpha, 0, 0, 0.5f, 0.5f);
            if (e >= 0 && r != 0.0f) {
                DrawElement2D& el = draw_list->element(e);
                // Copied before set_rotated_quad rewrites the element, so the rotated quad keeps
                // the colour add_quad gave it.
                const Vertex2D v = el.vertices[0];
                el.set_rotated_quad(x, y, w, h, r, 0, 0, 1, 1, v.r, v.g, v.b, v.a, 0.5f, 0.5f);
            }
        };
        const Colour32 white{255, 255, 255, 255};
        picture(ring_texture, white, a);
        // The order of these calls is the stacking order: ring, tinted area, overlay, then the
        // marker and knob icons.
        picture(tinted_texture, Colour32{colour_byte(tint[0]), colour_byte(tint[1]), colour_byte(tint[2]), colour_byte(tint[3])},
                a);
        picture(top_texture, white, a);
        const float m = marker_size;
        ctx->draw_icon(draw_list, nullptr, kMarkerIcon, w * kMarkerRadius * direction[0] + (w - m) * kCentre + x,
                       h * kMarkerRadius * direction[1] + (h - m) * kCentre + y, m, m, a);
        float kx = 0, ky = 0;
        knob_position(&kx, &ky);
        ctx->draw_icon(draw_list, nullptr, kKnobIcon, kx, ky, m, m, a);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

int32_t UiRingKnob::on_pointer(lua_State* L, const PointerEventState* event) {
    // input_mode picks which of the event's three flags counts as a press; a mode other than 0, 1
    // or 2 ignores the pointer.
    const bool pressed =
        input_mode == 0 ? event->flag0 : input_mode == 1 ? event->flag1 : input_mode == 2 && event->flag2;
    if (!pressed || !hit_test(event->x, event->y)) return 0;
    const float w = width(), h = height(), m = marker_size;
    const float cx = (w - m) * kCentre + absolute_x(), cy = (h - m) * kCentre + absolute_y();
    const float inner = w * kInner - m * kCentre;
    const float dx = event->x - cx, dy = event->y - cy, len = std::hypot(dx, dy);
    // Presses between the two radii turn the marker, and the handler is not told. The test for a
    // positive length matters when a large marker makes the inner radius zero or negative, as the
    // exact centre would then divide by zero.
    if (len >= inner && len <= w * kCentre && len > 0.0f) {
        direction[0] = dx / len;
        direction[1] = dy / len;
        invalidate();
    } else if (w > 0.0f && h > 0.0f) {
        float kx = 0, ky = 0;
        knob_position(&kx, &ky);
        // The fractions are measured from the knob's own position, so move_knob's target becomes
        // the press point itself. A press outside the ring but within the hit area also gets here;
        // move_knob drops it, yet it is still reported as handled.
        move_knob(L, (event->x - kx) / w, (event->y - ky) / h);
    }
    lua_createtable(L, 0, 1);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "handled");
    return 1;
}

namespace {

UiRingKnob* knob_self(lua_State* L) {
    auto* k = static_cast<UiRingKnob*>(LuaBinding::to_native(L, &g_ui_ring_knob_class.descriptor, 1, nullptr));
    if (!k) luaL_argerror(L, 1, "UiRingKnob expected");
    return k;
}

float arg_float(lua_State* L, int i) { return static_cast<float>(luaL_checknumber(L, i)); }

// The knob argument is merely checked for its type. The entry goes into the game state's colour
// list, and the fourth lane of the colour is not used.
int knob_set_colour_entry(lua_State* L) {
    knob_self(L);
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, 2, nullptr));
    const Vec4 colour = *static_cast<const Vec4*>(LuaBinding::to_native(L, &g_vec4_class.descriptor, 3, nullptr));
    const lua_Integer index = luaL_checkinteger(L, 4);
    if (index < 0) return luaL_argerror(L, 4, "colour index must not be negative");
    auto* state = env ? static_cast<GameState*>(env->find(kEnvGameState)) : nullptr;
    if (!state) return luaL_error(L, "set_colour_entry: the environment has no game state");
    const UiColourEntry entry{-1, colour_byte(colour.lanes[0]), colour_byte(colour.lanes[1]), colour_byte(colour.lanes[2]), 0};
    // An index at or past the end appends at the next free slot, whatever its value: with 3
    // colours, index 9 writes slot 3. The list therefore has no gaps.
    if (index >= state->colour_count) {
        if (state->colour_count >= kColourCapacity) return luaL_error(L, "set_colour_entry: the colour list is full");
        state->colours[state->colour_count++] = entry;
    } else {
        state->colours[index] = entry;
    }
    return 0;
}

int knob_set_tint(lua_State* L) {
    UiRingKnob* k = knob_self(L);
    const Vec4 colour = *static_cast<const Vec4*>(LuaBinding::to_native(L, &g_vec4_class.descriptor, 2, nullptr));
    for (int i = 0; i < 4; ++i) k->tint[i] = colour.lanes[i];
    k->invalidate();
    return 0;
}

int knob_set_angle(lua_State* L) {
    UiRingKnob* k = knob_self(L);
    k->set_angle(arg_float(L, 2));
    return 0;
}

int knob_angle(lua_State* L) {
    lua_pushnumber(L, knob_self(L)->angle());
    return 1;
}

int knob_set_knob(lua_State* L) {
    UiRingKnob* k = knob_self(L);
    k->set_knob(arg_float(L, 2), arg_float(L, 3));
    return 0;
}

int knob_move_knob(lua_State* L) {
    UiRingKnob* k = knob_self(L);
    k->move_knob(L, arg_float(L, 2), arg_float(L, 3));
    return 0;
}

int knob_get_handler(lua_State* L) {
    UiRingKnob* k = knob_self(L);
    // One value is returned in both cases: the handler, or nil when none is kept or it belongs to
    // another script state.
    if (k->on_knob_changed < 0 || k->handler_state != ScriptState::main_thread(L) ||
        !k->push_callback(L, &k->on_knob_changed))
        lua_pushnil(L);
    return 1;
}

int knob_set_handler(lua_State* L) {
    UiRingKnob* k = knob_self(L);
    // The handler lies in the knob's script value's own table (UiNode::keep_callback).
    k->release_handler();
    // The old handler is already released, so when nothing is kept the fields stay at -1 and null
    // and set_from calls nobody.
    if (!k->keep_callback(L, 1, &k->on_knob_changed, lua_isnone(L, 2) ? 0 : 2)) return 0;
    k->on_knob_changed = 1;
    k->handler_state = ScriptState::main_thread(L);
    return 0;
}

constexpr LuaMethod kKnobMethods[] = {{"set_colour_entry", knob_set_colour_entry}, {"set_tint", knob_set_tint},
                                      {"set_angle", knob_set_angle},               {"angle", knob_angle},
                                      {"set_knob", knob_set_knob},                 {"move_knob", knob_move_knob}};
constexpr LuaProperty kKnobProperties[] = {{"on_knob_changed", knob_get_handler, knob_set_handler}};

// set_tint and set_colour_entry convert their colour arguments through the Vec4 class's
// descriptor.
LuaBoundClass* const kKnobPrerequisites[] = {&g_vec4_class};

const LuaClassSpec kKnobSpec{.name = "UiRingKnob",
                             .bound = &g_ui_ring_knob_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 16,
                             .size_of = lua_size_of<UiRingKnob>,
                             .bound_part_offset = lua_bound_part_offset<UiRingKnob>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiRingKnob>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiRingKnob>,
                             .methods = kKnobMethods,
                             .properties = kKnobProperties,
                             .prerequisites = kKnobPrerequisites};
LUA_REGISTER_CLASS(kKnobSpec);

}  // namespace
