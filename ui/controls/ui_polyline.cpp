// The polyline node, the radar polygon and their script classes.
#include "ui/controls/ui_polyline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ui/controls/ui_layout_constants.h"
#include "ui/core/ui_constants.h"
#include "vector/draw_list_2d.h"

using namespace ui_factors;

LuaBoundClass g_ui_polyline_node_class;
LuaBoundClass g_ui_radar_polygon_class;
LuaBoundClass g_ui_coordinate_mode_enum;

// Spreads n values evenly around the centre, one point per value, with the value as the distance.
// At angle 0 the sine is 0 and the cosine 1, so the first point of an unrotated shape is at
// {centre.x, centre.y + r}. Four values are a quarter of kFullTurn apart. With n of 0 or less the
// result is empty, which also keeps the division by n valid.
std::vector<UiPoint2> polar_points(float rotation, const float* values, int32_t n, UiPoint2 centre) {
    std::vector<UiPoint2> out;
    if (n <= 0) return out;
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const float angle = static_cast<float>(i) * (kFullTurn / static_cast<float>(n)) + rotation * kAngleScale;
        const float r = values[i] * kPolarScale;
        out.push_back({centre.x - r * std::sin(angle), centre.y + r * std::cos(angle)});
    }
    return out;
}

// Turns the vector about the origin, after converting the angle with kAngleScale: {1, 0} becomes
// {cos a, sin a}, and the length is kept.
UiPoint2 rotate_vec2(UiPoint2 v, float angle) {
    const float a = angle * kAngleScale;
    return {v.x * std::cos(a) - v.y * std::sin(a), v.y * std::cos(a) + v.x * std::sin(a)};
}

// Converts a stored point to the space it is drawn in; i must be a valid index, as it is not
// checked. In mode 0 the point is a fraction of the node: x of 0.5 in a node 200 wide at absolute
// x 10 gives 110. Mode 1 adds just the node's position, so the same 0.5 gives 10.5, and mode 2
// uses the point as it is.
UiPoint2 UiPolylineNode::point_position(int32_t i) {
    const UiPoint2 p = points[static_cast<size_t>(i)];
    switch (coordinate_mode) {
    case 0: return {p.x * width() + absolute_x(), p.y * height() + absolute_y()};
    case 1: return {p.x + absolute_x(), p.y + absolute_y()};
    case 2: return p;
    default: return {0.0f, 0.0f};
    }
}

void UiPolylineNode::update(float dt) {
    // The count is tested before the update, so a tween that ends during this call still gets its
    // last redraw.
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
}

namespace {
Colour32 style_colour(const UiContext* ctx, int32_t id) {
    // An id outside the style table takes kUiNoStyleColour, so a bad id never indexes the array.
    const uint32_t word = id >= 0 && id < kUiStyleCount ? ctx->style[id] : kUiNoStyleColour;
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}
}  // namespace

void UiPolylineNode::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    // Points are converted and turned into quads just when the cache is stale; otherwise the
    // stored list is flushed again.
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const int32_t n = static_cast<int32_t>(points.size());
        const Colour32 c = style_colour(ctx, colour);
        const float a = world_alpha();
        const float thick = line_width * world_scale();
        const auto segment = [&](UiPoint2 p, UiPoint2 q) {
            const float dx = q.x - p.x, dy = q.y - p.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // Two equal points give length 0, where the divisions would yield NaN, so the angle
            // falls back to 0.
            const float angle = length > 0.0f ? std::atan2(dy / length, dx / length) * kRadiansToUiAngle : 0.0f;
            // Starts half the thickness above p, so the line is centred on it: at y 100 and
            // thickness 4 the rectangle covers 98 to 102. The rectangle is laid flat here and
            // turned below.
            const int32_t e = ctx->fill_rect(draw_list, p.x, p.y - thick * 0.5f, length, thick, c, a, 0, 0.0f, 0.0f, 0.5f);
            // A negative result means there is no element to turn.
            if (e < 0) return;
            // Turn the filled rectangle about its left middle, which stays on the first point.
            DrawElement2D& el = draw_list->element(e);
            if (el.vertex_count <= 0) return;
            // Copied by value, because its colour and texture coordinates are needed for the call
            // that rewrites the quad.
            const Vertex2D v0 = el.vertices[0];
            float u0 = v0.u, v0v = v0.v, u1 = v0.u, v1v = v0.v;
            // Collects the smallest and largest texture coordinates over all vertices, so the
            // result does not depend on the order in which fill_rect wrote them.
            for (int32_t k = 1; k < el.vertex_count; ++k) {
                u0 = std::min(u0, el.vertices[k].u);
                u1 = std::max(u1, el.vertices[k].u);
                v0v = std::min(v0v, el.vertices[k].v);
                v1v = std::max(v1v, el.vertices[k].v);
            }
            el.set_rotated_quad(p.x, p.y - thick * 0.5f, length, thick, angle, u0, v0v, u1, v1v, v0.r, v0.g, v0.b, v0.a,
                                0.0f, 0.5f);
        };
        // Three points give the segments 0-1 and 1-2, and a closed line adds 2-0. The signed count
        // makes the test fail at once for an empty list.
        for (int32_t i = 0; i + 1 < n; ++i) segment(point_position(i), point_position(i + 1));
        if (closed && n > 0) segment(point_position(n - 1), point_position(0));
        const int32_t dot = line_width >= kDotThreshold ? kDotSprite : kSmallDotSprite;
        for (int32_t i = 0; i < n; ++i) {
            const UiPoint2 p = point_position(i);
            // Each point gets a dot as wide as the line and centred on it, drawn after the
            // segments. A line width of 6 at x 50 places the dot from 47 to 53.
            ctx->draw_sprite(draw_list, dot, 0, p.x - line_width * 0.5f, p.y - line_width * 0.5f, line_width,
                             line_width, 0.0f, c, a, 0);
        }
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

// Scales the values so that the maximum lands on kUnit, then replaces the polyline's points. With
// a maximum of 50, a value of 25 becomes half of kUnit. The current rotation and centre are baked
// into the points, so set those two before the values; a later change to them needs a new call to
// move the points.
void UiRadarPolygon::set_values(const float* values, int32_t n, float maximum) {
    // A maximum of zero, NaN or infinity gives scale 0, which puts every point at the centre.
    const float scale = maximum != 0.0f && std::isfinite(maximum) ? kUnit / maximum : 0.0f;
    // A negative n is treated as empty, as it would turn into a huge size when converted to
    // size_t.
    std::vector<float> scaled(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) {
        const float v = values[i] * scale;
        // Catches NaN and infinite inputs, and also infinity times a scale of 0, which is NaN. One
        // bad value thus falls to the centre and leaves the others intact.
        scaled[static_cast<size_t>(i)] = std::isfinite(v) ? v : 0.0f;
    }
    points = polar_points(radar_rotation, scaled.data(), n, {centre[0], centre[1]});
}

namespace {

float arg_float(lua_State* L, int i) { return static_cast<float>(luaL_checknumber(L, i)); }
// Spells out inequality with two comparisons, so NaN never counts as different: a script that sets
// the rotation to NaN changes nothing.
bool differs(float a, float b) { return a < b || a > b; }

UiPolylineNode* line_self(lua_State* L) {
    auto* p = static_cast<UiPolylineNode*>(LuaBinding::to_native(L, &g_ui_polyline_node_class.descriptor, 1, nullptr));
    if (!p) luaL_argerror(L, 1, "UiPolylineNode expected");
    return p;
}

// Reads the entry on top as a point when it is a table of two numbers; others are skipped.
void collect_point(lua_State* L, std::vector<UiPoint2>& out) {
    // Entries past kMaxPoints are ignored without an error, while the caller's iteration runs on
    // to its end.
    if (!lua_istable(L, -1) || out.size() >= UiPolylineNode::kMaxPoints) return;
    lua_rawgeti(L, -1, 1);
    lua_rawgeti(L, -2, 2);
    // The x is at -2 and the y at -1. lua_isnumber also accepts strings that convert, so {"3",
    // "4"} is taken as a point.
    if (lua_isnumber(L, -2) && lua_isnumber(L, -1))
        out.push_back({static_cast<float>(lua_tonumber(L, -2)), static_cast<float>(lua_tonumber(L, -1))});
    lua_pop(L, 2);
}

// Accepts a plain table or a value with its own __pairs. Points keep the order in which the
// iteration yields them, which is the order they are joined in. They are gathered in a local list
// and moved in at the end, so a call that fails midway leaves the old points.
int line_set_points(lua_State* L) {
    UiPolylineNode* p = line_self(L);
    std::vector<UiPoint2> collected;
    if (luaL_getmetafield(L, 2, "__pairs")) {
        // The value's own iteration: __pairs(value) gives the generic-for triple.
        lua_pushvalue(L, 2);
        lua_call(L, 1, 3);
        // Index of the iterator function, with the state and the control value in the two slots
        // above it. Called with self and the value alone, the stack holds 2 entries, so the triple
        // is at 3 to 5 and base is 3.
        const int base = lua_gettop(L) - 2;
        for (;;) {
            lua_pushvalue(L, base);
            lua_pushvalue(L, base + 1);
            lua_pushvalue(L, base + 2);
            lua_call(L, 2, 2);
            // As in a generic for, a nil first result ends the loop.
            if (lua_isnil(L, -2)) {
                lua_pop(L, 2);
                break;
            }
            collect_point(L, collected);
            lua_pop(L, 1);
            // Moves the key into the control slot, ready for the next call of the iterator, and
            // leaves the stack at the same height for each round.
            lua_replace(L, base + 2);
        }
        lua_settop(L, base - 1);
    } else {
        luaL_checktype(L, 2, LUA_TTABLE);
        lua_pushnil(L);
        while (lua_next(L, 2)) {
            collect_point(L, collected);
            // Pops the value but leaves the key, which lua_next needs to find the next entry.
            lua_pop(L, 1);
        }
    }
    p->points = std::move(collected);
    return 0;
}

int line_get_width(lua_State* L) {
    lua_pushnumber(L, line_self(L)->line_width);
    return 1;
}
int line_set_width(lua_State* L) {
    UiPolylineNode* p = line_self(L);
    p->line_width = arg_float(L, 2);
    return 0;
}
int line_get_mode(lua_State* L) {
    return LuaBinding::push_enum_value(L, &g_ui_coordinate_mode_enum.descriptor, line_self(L)->coordinate_mode);
}
int line_set_mode(lua_State* L) {
    UiPolylineNode* p = line_self(L);
    p->coordinate_mode = ui_enum_value(L, 2, g_ui_coordinate_mode_enum);
    return 0;
}
int line_get_closed(lua_State* L) {
    lua_pushboolean(L, line_self(L)->closed);
    return 1;
}
int line_set_closed(lua_State* L) {
    UiPolylineNode* p = line_self(L);
    // Follows Lua truth: nil and false open the line, while the number 0 closes it.
    p->closed = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}

constexpr LuaMethod kLineMethods[] = {{"set_points", line_set_points}};
constexpr LuaProperty kLineProperties[] = {{"line_width", line_get_width, line_set_width},
                                           {"coordinate_mode", line_get_mode, line_set_mode},
                                           {"closed", line_get_closed, line_set_closed}};

void line_members(LuaClassBuilder& b) {
    b.add_member("colour", &UiPolylineNode::colour, ui_set_enum_int_member<g_ui_style_id_enum, 0>,
                 ui_push_enum_int_member<g_ui_style_id_enum>);
}

// These numbers are the cases of point_position, so a new mode needs a change in both places.
constexpr LuaEnumValue kCoordinateModes[] = {{"UnitBox", 0}, {"NodePixels", 1}, {"ScreenPixels", 2}};
const LuaClassSpec kCoordinateModeSpec{.name = "UiCoordinateMode",
                                       .bound = &g_ui_coordinate_mode_enum,
                                       .storage = kLuaStorageEnum,
                                       .alignment = 4,
                                       .enum_values = kCoordinateModes,
                                       .enum_default = &kCoordinateModes[0]};
LUA_REGISTER_CLASS(kCoordinateModeSpec);

LuaBoundClass* const kLinePrerequisites[] = {&g_ui_constants_class, &g_ui_coordinate_mode_enum};

const LuaClassSpec kLineSpec{.name = "UiPolylineNode",
                             .bound = &g_ui_polyline_node_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<UiPolylineNode>,
                             .bound_part_offset = lua_bound_part_offset<UiPolylineNode>(),
                             .push = ui_node_push_callback,
                             .construct = ui_construct_from_environment<UiPolylineNode>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiPolylineNode>,
                             .methods = kLineMethods,
                             .properties = kLineProperties,
                             .members = line_members,
                             .prerequisites = kLinePrerequisites};
LUA_REGISTER_CLASS(kLineSpec);

// --- UiRadarPolygon
UiRadarPolygon* radar_self(lua_State* L) {
    auto* r = static_cast<UiRadarPolygon*>(LuaBinding::to_native(L, &g_ui_radar_polygon_class.descriptor, 1, nullptr));
    if (!r) luaL_argerror(L, 1, "UiRadarPolygon expected");
    return r;
}

// Shared by the setters of two-number members: it writes and invalidates when at least one number
// differs, so a script may repeat the same values each frame without forcing a redraw.
void set_pair(UiRadarPolygon* r, float* pair, float a, float b) {
    if (!differs(pair[0], a) && !differs(pair[1], b)) return;
    pair[0] = a;
    pair[1] = b;
    r->invalidate();
}

int radar_set_radius_x(lua_State* L) {
    UiRadarPolygon* r = radar_self(L);
    set_pair(r, r->radius_x, arg_float(L, 2), arg_float(L, 3));
    return 0;
}
int radar_set_radius_y(lua_State* L) {
    UiRadarPolygon* r = radar_self(L);
    set_pair(r, r->radius_y, arg_float(L, 2), arg_float(L, 3));
    return 0;
}
int radar_set_radius(lua_State* L) {
    UiRadarPolygon* r = radar_self(L);
    const float a = arg_float(L, 2), b = arg_float(L, 3);
    // Compares all four stored numbers, because the two axes may have been set apart. After
    // set_radius(10, 20) both pairs are {10, 20}.
    if (!differs(r->radius_x[0], a) && !differs(r->radius_x[1], b) && !differs(r->radius_y[0], a) &&
        !differs(r->radius_y[1], b))
        return 0;
    r->radius_x[0] = r->radius_y[0] = a;
    r->radius_x[1] = r->radius_y[1] = b;
    r->invalidate();
    return 0;
}
int radar_set_centre(lua_State* L) {
    UiRadarPolygon* r = radar_self(L);
    set_pair(r, r->centre, arg_float(L, 2), arg_float(L, 3));
    return 0;
}

// Reads the array part by length, so entries under other keys are not seen. All entries are
// converted before set_values runs, and one that is not a number raises an error with the points
// unchanged.
int set_values_from(lua_State* L, float maximum) {
    UiRadarPolygon* r = radar_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const int32_t n = static_cast<int32_t>(lua_objlen(L, 2));
    std::vector<float> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // Lua arrays count from 1, so entry i + 1 fills slot i.
        lua_rawgeti(L, 2, i + 1);
        if (!lua_isnumber(L, -1)) return luaL_argerror(L, 2, "numbers expected");
        values[static_cast<size_t>(i)] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    r->set_values(values.data(), n, maximum);
    return 0;
}

int radar_set_values_scaled(lua_State* L) { return set_values_from(L, arg_float(L, 3)); }
// A maximum of kUnit makes the scale kUnit / kUnit, so the values are used as given.
int radar_set_values(lua_State* L) { return set_values_from(L, kUnit); }

int radar_get_rotation(lua_State* L) {
    lua_pushnumber(L, radar_self(L)->radar_rotation);
    return 1;
}
int radar_set_rotation(lua_State* L) {
    UiRadarPolygon* r = radar_self(L);
    const float v = arg_float(L, 2);
    if (!differs(r->radar_rotation, v)) return 0;
    r->radar_rotation = v;
    r->invalidate();
    return 0;
}

constexpr LuaMethod kRadarMethods[] = {{"set_radius_x", radar_set_radius_x},
                                       {"set_radius_y", radar_set_radius_y},
                                       {"set_radius", radar_set_radius},
                                       {"set_centre", radar_set_centre},
                                       {"set_values_scaled", radar_set_values_scaled},
                                       {"set_values", radar_set_values}};
constexpr LuaProperty kRadarProperties[] = {{"rotation", radar_get_rotation, radar_set_rotation}};

// Based on the polyline class, since the radar values end up as polyline points and are drawn as
// such.
const LuaClassSpec kRadarSpec{.name = "UiRadarPolygon",
                              .bound = &g_ui_radar_polygon_class,
                              .base = &g_ui_polyline_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiRadarPolygon>,
                              .bound_part_offset = lua_bound_part_offset<UiRadarPolygon>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiRadarPolygon>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiRadarPolygon>,
                              .methods = kRadarMethods,
                              .properties = kRadarProperties};
LUA_REGISTER_CLASS(kRadarSpec);

}  // namespace
