// The script classes of the vector document, its shapes and their points, with the paint and
// segment kinds. Shape, path and point indices are 1-based in scripts.
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/services/service_registry.h"
#include "platform/text/ui_values.h"
#include "render/texture_resource.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_helpers.h"
#include "script/binding/value_classes.h"
#include "vector/editor/vector_document.h"
#include "vector/graphics/graphic_store.h"
#include "vector/graphics/graphics_script.h"
#include "vector/renderer/vector_renderer.h"

// Exposes vector documents, shapes and points to Lua. Each bound function takes its object from
// the first stack slot, converts the remaining arguments, calls the C++ method and pushes the
// result. The method tables, member builders and prerequisite lists are gathered in one class
// specification per type, which is then registered. The LuaBoundClass globals tie the parts
// together: a specification names its global, and the conversion helpers use that global's
// descriptor to read and push values. Indices are lowered by one on the way in, and a point index
// found by a search is raised by one on the way out.
LuaBoundClass g_vector_document_class;
LuaBoundClass g_vector_shape_class;
LuaBoundClass g_vector_point_class;
LuaBoundClass g_paint_kind_enum;
LuaBoundClass g_segment_kind_enum;

// Defined elsewhere. The argument helpers convert through these descriptors, so the classes also
// appear in the prerequisite list of VectorShape.
extern LuaBoundClass g_vec2_class;
extern LuaBoundClass g_vector_renderer_class;
extern LuaBoundClass g_texture_resource_class;

namespace {

// ---- Arguments ----

ServiceRegistry* registry_arg(lua_State* L, int arg) {
    return static_cast<ServiceRegistry*>(LuaBinding::to_native(L, &g_service_registry_class.descriptor, arg, nullptr));
}
VectorRenderer* renderer_arg(lua_State* L, int arg) {
    return static_cast<VectorRenderer*>(LuaBinding::to_native(L, &g_vector_renderer_class.descriptor, arg, nullptr));
}
// A 1-based index argument, lowered by one.
ShapePoint2 vec2_arg(lua_State* L, int arg) {
    // The two coordinates are copied out at once, so callers hold plain values and keep no pointer
    // into the script's object.
    const auto* v = static_cast<const Vec2*>(LuaBinding::to_native(L, &g_vec2_class.descriptor, arg, nullptr));
    return {v->x, v->y};
}
// Fills four floats from x, y, z and w in that order. The quadratic curve functions use it too, as
// a way to receive four coordinates in one argument.
void colour_arg(lua_State* L, int arg, float out[4]) {
    const auto* c = static_cast<const Float4ValueA*>(
        LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
    out[0] = c->x;
    out[1] = c->y;
    out[2] = c->z;
    out[3] = c->w;
}
// An enumeration argument: its value object or a plain integer (past the int32 range refused).
int32_t kind_arg(lua_State* L, LuaBoundClass& e, int arg) {
    // lua_type tells a real number from a string that looks like one, so "1" does not take this
    // branch. The number 1 and the value PaintKind.Linear both end up as 1.
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_check_int32(L, arg);
    int32_t v;
    // Reads the value as four bytes, matching the four-byte alignment and enum storage given in
    // the two enumeration specifications below.
    std::memcpy(&v, LuaBinding::to_native(L, &e.descriptor, arg, nullptr), 4);
    return v;
}
// A new Vec2 holding a copy of the point (the class pushes references by default, and the point is
// a local).
int push_vec2(lua_State* L, ShapePoint2 p) {
    const Vec2 v{p.x, p.y};
    return lua_value_push<Vec2>(L, &g_vec2_class.descriptor, &v);
}
int push_colour(lua_State* L, const float c[4]) {
    Float4ValueA v;
    // Clears the whole object first, so any bytes besides the four components have a fixed value
    // as well.
    std::memset(&v, 0, sizeof v);
    v.x = c[0];
    v.y = c[1];
    v.z = c[2];
    v.w = c[3];
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}
int push_bool(lua_State* L, bool b) {
    lua_pushboolean(L, b);
    // The return value is the number of results Lua takes from the stack. The push helpers return
    // it so that a bound function can end with a single return statement.
    return 1;
}
int push_int(lua_State* L, lua_Integer v) {
    lua_pushinteger(L, v);
    return 1;
}

// ---- VectorShape ----

VectorShape* shape_self(lua_State* L) { return lua_self<VectorShape>(L, g_vector_shape_class); }
// Gives null when has_path refuses the index. The callers turn that into a neutral answer such as
// 0, false or the point (0, 0), so a script can ask about a path that is not there.
const VectorPath* path_at(const VectorShape* s, int32_t p) { return s->has_path(p) ? &s->path_ref(p) : nullptr; }
// Part 0 is the position, 1 the first control point and any other value the second. A missing
// point gives (0, 0), which a script cannot tell from a point at the origin; the function behind
// "point" returns nil instead.
ShapePoint2 point_part(const VectorPoint* pt, int part) {
    if (!pt) return {0, 0};
    if (part == 0) return {pt->x, pt->y};
    if (part == 1) return {pt->control1_x, pt->control1_y};
    return {pt->control2_x, pt->control2_y};
}

int shape_line_to(lua_State* L) {
    VectorShape* s = shape_self(L);
    const ShapePoint2 p = vec2_arg(L, 2);
    // The result of line_to goes back to the script as a boolean. The other functions that add or
    // insert segments report in the same way.
    return push_bool(L, s->line_to(p.x, p.y, lua_check_position(L, 3)));
}
int shape_insert_line(lua_State* L) {
    VectorShape* s = shape_self(L);
    const ShapePoint2 p = vec2_arg(L, 2);
    // Point index first, path index second. Reading the point index into a local fixes the order
    // in which the two arguments are checked, which the call itself would leave open.
    const int32_t at = lua_check_position(L, 3);
    return push_bool(L, s->insert_line(p.x, p.y, at, lua_check_position(L, 4)));
}
int shape_remove_point(lua_State* L) {
    VectorShape* s = shape_self(L);
    const int32_t at = lua_check_position(L, 2);
    s->remove_point(at, lua_check_position(L, 3));
    return 0;
}
int shape_line_count(lua_State* L) {
    const VectorPath* p = path_at(shape_self(L), lua_check_position(L, 2));
    // Reads the count kept in the path, whereas the segment count below is asked of the shape.
    return push_int(L, p ? p->line_count : 0);
}
int shape_quad_count(lua_State* L) {
    const VectorPath* p = path_at(shape_self(L), lua_check_position(L, 2));
    return push_int(L, p ? p->quad_count : 0);
}
int shape_segment_count(lua_State* L) {
    VectorShape* s = shape_self(L);
    return push_int(L, s->segment_count(lua_check_position(L, 2)));
}
int shape_path_count(lua_State* L) { return push_int(L, shape_self(L)->path_count()); }
template <int Part>
int shape_point_part(lua_State* L) {
    VectorShape* s = shape_self(L);
    const int32_t at = lua_check_position(L, 2);
    // Part is fixed by the method table: "point_position" uses 0, "point_control1" uses 1 and
    // "point_control2" uses 2.
    return push_vec2(L, point_part(s->point_at(at, lua_check_position(L, 3)), Part));
}
// The three point setters read point index, Vec2 and path index in that order.
template <int Part>
int shape_point_setter_call(lua_State* L) {
    VectorShape* s = shape_self(L);
    const int32_t at = lua_check_position(L, 2);
    const ShapePoint2 p = vec2_arg(L, 3);
    const int32_t path = lua_check_position(L, 4);
    // Part is a template constant, so each instantiation takes one branch only. The new point
    // arrives between the two indices, unlike in the insert functions, where it comes first.
    if (Part == 0) s->set_point_position(at, p, path);
    else if (Part == 1) s->set_point_control1(at, p, path);
    else s->set_point_control2(at, p, path);
    return 0;
}
int shape_point(lua_State* L) {
    VectorShape* s = shape_self(L);
    const int32_t at = lua_check_position(L, 2);
    const VectorPoint* pt = s->point_at(at, lua_check_position(L, 3));
    // Here a missing point is reported as nil, so scripts can use this function to test whether an
    // index exists.
    if (!pt) {
        lua_pushnil(L);
        return 1;
    }
    // The script gets its own VectorPoint, filled by a byte copy. Changing its fields leaves the
    // shape as it was; edits to the shape go through the set_point functions.
    void* p = LuaBinding::new_instance(L, &g_vector_point_class.descriptor, sizeof(VectorPoint), 0);
    std::memcpy(p, pt, sizeof *pt);
    return 1;
}
int shape_quad_to(lua_State* L) {
    VectorShape* s = shape_self(L);
    float q[4];
    colour_arg(L, 2, q);
    // The four components are passed on in order: a value of (10, 20, 5, 8) with path 1 calls
    // quad_to(10, 20, 5, 8, 0).
    return push_bool(L, s->quad_to(q[0], q[1], q[2], q[3], lua_check_position(L, 3)));
}
int shape_bezier_to(lua_State* L) {
    VectorShape* s = shape_self(L);
    // End point first, then the two control points. Declarations separated by commas are
    // initialised from left to right, so the arguments are read in stack order.
    const ShapePoint2 e = vec2_arg(L, 2), c1 = vec2_arg(L, 3), c2 = vec2_arg(L, 4);
    return push_bool(L, s->bezier_to(e, c1, c2, lua_check_position(L, 5)));
}
int shape_insert_quad(lua_State* L) {
    VectorShape* s = shape_self(L);
    float q[4];
    colour_arg(L, 2, q);
    const int32_t at = lua_check_position(L, 3);
    // The coordinates are packed as for quad_to, followed by the point index and then the path
    // index.
    return push_bool(L, s->insert_quad(q[0], q[1], q[2], q[3], at, lua_check_position(L, 4)));
}
int shape_insert_bezier(lua_State* L) {
    VectorShape* s = shape_self(L);
    const ShapePoint2 e = vec2_arg(L, 2), c1 = vec2_arg(L, 3), c2 = vec2_arg(L, 4);
    const int32_t at = lua_check_position(L, 5);
    // The three points fill arguments 2 to 4, which moves the point index to 5 and the path index
    // to 6.
    return push_bool(L, s->insert_bezier(e, c1, c2, at, lua_check_position(L, 6)));
}
int shape_set_closing_kind(lua_State* L) {
    VectorShape* s = shape_self(L);
    // Accepts a SegmentKind value or its integer. The kind is read before the path index, and both
    // are converted before the shape is changed.
    const int32_t k = kind_arg(L, g_segment_kind_enum, 2);
    s->set_closing_kind(k, lua_check_position(L, 3));
    return 0;
}
int shape_move_to(lua_State* L) {
    VectorShape* s = shape_self(L);
    const ShapePoint2 p = vec2_arg(L, 2);
    s->move_to(p.x, p.y, lua_check_position(L, 3));
    return 0;
}
int shape_closing_kind(lua_State* L) {
    const VectorPath* p = path_at(shape_self(L), lua_check_position(L, 2));
    // A missing path reads as 0, the Line kind.
    return LuaBinding::push_enum_value(L, &g_segment_kind_enum.descriptor, p ? p->closing_kind : 0);
}
int shape_path_start(lua_State* L) {
    const VectorPath* p = path_at(shape_self(L), lua_check_position(L, 2));
    // A missing path reads as (0, 0). Use "path_started" to tell that apart from a path which
    // really starts at the origin.
    return push_vec2(L, p ? p->start : ShapePoint2{0, 0});
}
int shape_nearest_point(lua_State* L) {
    VectorShape* s = shape_self(L);
    const ShapePoint2 q = vec2_arg(L, 2);
    // Raises the index to the 1-based form that the other functions take, so index 4 is returned
    // as 5 and can be passed straight back in.
    return push_int(L, s->nearest_point(q, lua_check_position(L, 3)) + 1);
}
int shape_reset(lua_State* L) {
    shape_self(L)->reset();
    return 0;
}
int shape_clear_path_start(lua_State* L) {
    VectorShape* s = shape_self(L);
    s->clear_path_start(lua_check_position(L, 2));
    return 0;
}
int shape_is_empty(lua_State* L) {
    VectorShape* s = shape_self(L);
    int32_t started = 0;
    // Counts started paths rather than existing ones: a shape with three paths of which none is
    // started is empty, although its path count is 3.
    for (int32_t i = 0; i < s->path_count(); ++i) started += s->path_ref(i).started ? 1 : 0;
    return push_bool(L, started < 1);
}
int shape_render_to_target(lua_State* L) {
    VectorShape* s = shape_self(L);
    vector_shape_render_to_target(*s, registry_arg(L, 2), renderer_arg(L, 3));
    return 0;
}
// A negative source index stands for a shape without a source.
int shape_has_source(lua_State* L) { return push_bool(L, shape_self(L)->source_index >= 0); }
template <int Kind>
int shape_point_is(lua_State* L) {
    VectorShape* s = shape_self(L);
    const int32_t at = lua_check_position(L, 2);
    const VectorPoint* pt = s->point_at(at, lua_check_position(L, 3));
    // Only the low byte of the kind field is compared, so bits above it do not disturb the test. A
    // missing point answers false to all three kinds.
    return push_bool(L, pt && (pt->kind & 0xFF) == Kind);
}
int shape_colour2(lua_State* L) {
    VectorShape* s = shape_self(L);
    // An integer must be passed, or Lua raises an error, but its value is not used: the paint
    // belongs to the shape as a whole. The getters for the gradient points, the paint kind and the
    // first colour do the same. The matching setters take the new value as argument 2, with no
    // index before it.
    luaL_checkinteger(L, 2);
    return push_colour(L, s->colour2);
}
int shape_set_colour2(lua_State* L) {
    VectorShape* s = shape_self(L);
    // Writes the four components directly into the shape, while the first colour goes through
    // set_fill_colour.
    colour_arg(L, 2, s->colour2);
    return 0;
}
int shape_gradient_start(lua_State* L) {
    VectorShape* s = shape_self(L);
    luaL_checkinteger(L, 2);
    return push_vec2(L, s->gradient_start);
}
int shape_set_gradient_start(lua_State* L) {
    VectorShape* s = shape_self(L);
    // Goes through the shape's own setter rather than writing the field, as does the end point
    // below.
    s->set_gradient_start(vec2_arg(L, 2));
    return 0;
}
int shape_gradient_end(lua_State* L) {
    VectorShape* s = shape_self(L);
    luaL_checkinteger(L, 2);
    return push_vec2(L, s->gradient_end);
}
int shape_set_gradient_end(lua_State* L) {
    VectorShape* s = shape_self(L);
    s->set_gradient_end(vec2_arg(L, 2));
    return 0;
}
int shape_paint_kind(lua_State* L) {
    VectorShape* s = shape_self(L);
    luaL_checkinteger(L, 2);
    // The field's integer is wrapped as a PaintKind value, which kind_arg accepts again when a
    // script passes it to "set_paint_kind".
    return LuaBinding::push_enum_value(L, &g_paint_kind_enum.descriptor, s->paint_kind);
}
int shape_set_paint_kind(lua_State* L) {
    VectorShape* s = shape_self(L);
    // The shape's own verdict on the new kind is returned to the script.
    return push_bool(L, s->set_paint_kind(kind_arg(L, g_paint_kind_enum, 2)));
}
int shape_colour(lua_State* L) {
    VectorShape* s = shape_self(L);
    luaL_checkinteger(L, 2);
    return push_colour(L, s->colour);
}
int shape_set_colour(lua_State* L) {
    VectorShape* s = shape_self(L);
    float c[4];
    colour_arg(L, 2, c);
    s->set_fill_colour(c);
    return 0;
}
int shape_history_cursor(lua_State* L) {
    VectorShape* s = shape_self(L);
    // A shape may have no history object. The cursor and the count then both read as 0.
    return push_int(L, s->history ? s->history->cursor : 0);
}
int shape_history_count(lua_State* L) {
    VectorShape* s = shape_self(L);
    return push_int(L, s->history ? s->history->count() : 0);
}
int shape_clear_history(lua_State* L) {
    VectorShape* s = shape_self(L);
    // Empties the history but keeps the object, so the shape can go on using it.
    if (s->history) s->history->clear();
    return 0;
}
VectorDocument* document_arg(lua_State* L, int arg) {
    return static_cast<VectorDocument*>(LuaBinding::to_native(L, &g_vector_document_class.descriptor, arg, nullptr));
}
// Takes a history tag either as a Lua number or as an Int64Value object, whose first eight bytes
// are copied out as the tag.
int64_t tag_arg(lua_State* L, int arg) {
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_check_integer(L, arg);
    const auto* v = static_cast<const Int64Value*>(LuaBinding::to_native(L, &g_int64_value_class.descriptor, arg, nullptr));
    int64_t t;
    std::memcpy(&t, v, sizeof t);
    return t;
}
int shape_commit_with_history(lua_State* L) {
    VectorShape* s = shape_self(L);
    VectorDocument* d = document_arg(L, 2);
    // The document is argument 2 and the tag argument 3. Both are converted before the commit
    // starts.
    vector_shape_commit_with_history(*s, *d, tag_arg(L, 3));
    return 0;
}
int shape_commit(lua_State* L) {
    VectorShape* s = shape_self(L);
    vector_shape_commit(*s, *document_arg(L, 2));
    return 0;
}
template <int Which>
int shape_closing_control(lua_State* L) {
    const VectorPath* p = path_at(shape_self(L), lua_check_position(L, 2));
    // Which selects the first or second control point of the segment that closes the path. A
    // missing path gives (0, 0).
    return push_vec2(L, p ? (Which == 1 ? p->closing_control1 : p->closing_control2) : ShapePoint2{0, 0});
}
template <int Which>
int shape_set_closing_control(lua_State* L) {
    VectorShape* s = shape_self(L);
    const ShapePoint2 p = vec2_arg(L, 2);
    // The point is argument 2 and the path index argument 3. As in the getter, 1 selects the first
    // control point and the other instantiation the second.
    if (Which == 1) s->set_closing_control1(p, lua_check_position(L, 3));
    else s->set_closing_control2(p, lua_check_position(L, 3));
    return 0;
}
int shape_path_started(lua_State* L) {
    const VectorPath* p = path_at(shape_self(L), lua_check_position(L, 2));
    // Tests the pointer before the flag, so a missing path counts as not started.
    return push_bool(L, p && p->started);
}

// The left-hand names are what scripts call. Several entries share one template body and differ
// only in its constant, so a new variant needs its own instantiation here.
constexpr LuaMethod kShapeMethods[] = {{"line_to", shape_line_to},
                                       {"insert_line", shape_insert_line},
                                       {"remove_point", shape_remove_point},
                                       {"line_count", shape_line_count},
                                       {"quad_count", shape_quad_count},
                                       {"segment_count", shape_segment_count},
                                       {"path_count", shape_path_count},
                                       {"point_position", shape_point_part<0>},
                                       {"set_point_position", shape_point_setter_call<0>},
                                       {"point", shape_point},
                                       {"quad_to", shape_quad_to},
                                       {"bezier_to", shape_bezier_to},
                                       {"insert_quad", shape_insert_quad},
                                       {"insert_bezier", shape_insert_bezier},
                                       {"point_control1", shape_point_part<1>},
                                       {"set_point_control1", shape_point_setter_call<1>},
                                       {"point_control2", shape_point_part<2>},
                                       {"set_point_control2", shape_point_setter_call<2>},
                                       {"set_closing_kind", shape_set_closing_kind},
                                       {"move_to", shape_move_to},
                                       {"closing_kind", shape_closing_kind},
                                       {"path_start", shape_path_start},
                                       {"nearest_point", shape_nearest_point},
                                       {"reset", shape_reset},
                                       {"clear_path_start", shape_clear_path_start},
                                       {"is_empty", shape_is_empty},
                                       {"render_to_target", shape_render_to_target},
                                       {"has_source", shape_has_source},
                                       {"point_is_line", shape_point_is<kSegmentLine>},
                                       {"point_is_quad", shape_point_is<kSegmentQuad>},
                                       {"point_is_cubic", shape_point_is<kSegmentCubic>},
                                       {"colour2", shape_colour2},
                                       {"set_colour2", shape_set_colour2},
                                       {"gradient_start", shape_gradient_start},
                                       {"set_gradient_start", shape_set_gradient_start},
                                       {"gradient_end", shape_gradient_end},
                                       {"set_gradient_end", shape_set_gradient_end},
                                       {"paint_kind", shape_paint_kind},
                                       {"set_paint_kind", shape_set_paint_kind},
                                       {"colour", shape_colour},
                                       {"set_colour", shape_set_colour},
                                       {"history_cursor", shape_history_cursor},
                                       {"history_count", shape_history_count},
                                       {"clear_history", shape_clear_history},
                                       {"commit_with_history", shape_commit_with_history},
                                       {"commit", shape_commit},
                                       {"closing_control1", shape_closing_control<1>},
                                       {"set_closing_control1", shape_set_closing_control<1>},
                                       {"closing_control2", shape_closing_control<2>},
                                       {"set_closing_control2", shape_set_closing_control<2>},
                                       {"path_started", shape_path_started}};

// Assigns a texture to a member that owns a counted reference. The field argument is the address
// of the pointer itself, and nil from the script empties it.
int set_target_member(lua_State* L, int arg, void* field) {
    auto*& slot = *static_cast<TextureResource**>(field);
    TextureResource* t = lua_isnil(L, arg) ? nullptr
                                           : static_cast<TextureResource*>(LuaBinding::to_native(
                                                 L, &g_texture_resource_class.descriptor, arg, nullptr));
    // Assigning the texture already held leaves the reference count untouched.
    if (t == slot) return 0;
    // The new texture gains its reference before the old one is given up. The old one is returned
    // through its owner, if it has one, and only then does the pointer change.
    if (t) t->references += 1;
    if (slot && slot->owner) slot->owner->release(slot);
    slot = t;
    return 0;
}
int push_target_member(lua_State* L, const void* field) {
    // The field is a pointer member, so its address is a pointer to a pointer. An empty member
    // becomes nil.
    const TextureResource* t = *static_cast<TextureResource* const*>(field);
    if (!t) {
        lua_pushnil(L);
        return 1;
    }
    return push_texture_resource(L, g_texture_resource_class, t);
}
void shape_members(LuaClassBuilder& b) {
    // The revision can be written by scripts and the source index only read. The render target
    // needs its own setter because a plain field write would bypass the reference counting.
    b.field("revision", &VectorShape::revision)
        .add_member("render_target", &VectorShape::render_target, set_target_member,
                    push_target_member)
        .field_readonly("source_index", &VectorShape::source_index);
}

// The numbers are the integers stored in the shape's paint_kind, so changing one alters the
// meaning of existing shapes and of scripts that pass plain integers.
constexpr LuaEnumValue kPaintKinds[] = {{"Solid", 0}, {"Linear", 1}, {"Radial", 2}};
// These numbers are used both for a path's closing kind and for the low byte of a point's kind.
constexpr LuaEnumValue kSegmentKinds[] = {{"Line", 0}, {"Quadratic", 1}, {"Cubic", 2}};
const LuaClassSpec kPaintKindSpec{.name = "PaintKind", .bound = &g_paint_kind_enum, .storage = kLuaStorageEnum,
                                  .alignment = 4, .enum_values = kPaintKinds};
LUA_REGISTER_CLASS(kPaintKindSpec);
const LuaClassSpec kSegmentKindSpec{.name = "SegmentKind", .bound = &g_segment_kind_enum,
                                    .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kSegmentKinds};
LUA_REGISTER_CLASS(kSegmentKindSpec);

int point_kind(lua_State* L) {
    const auto* p = lua_self<VectorPoint>(L, g_vector_point_class);
    // Drops the bits above the low byte, which are not part of the segment kind and would match no
    // enumeration value.
    return LuaBinding::push_enum_value(L, &g_segment_kind_enum.descriptor, p->kind & 0xFF);
}
void point_members(LuaClassBuilder& b) {
    // Exposes the six coordinates for reading and writing. The kind is left out because its field
    // holds more than the enumeration value; the auxiliary function below reads it.
    b.field("x", &VectorPoint::x)
        .field("y", &VectorPoint::y)
        .field("control1_x", &VectorPoint::control1_x)
        .field("control1_y", &VectorPoint::control1_y)
        .field("control2_x", &VectorPoint::control2_x)
        .field("control2_y", &VectorPoint::control2_y);
}
void construct_point(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // A point made by a script starts with all bytes zero: position and control points at the
    // origin, and kind 0, which is Line.
    std::memset(object, 0, sizeof(VectorPoint));
}
// The point's kind is an auxiliary function: VectorPoint.aux.kind(point).
constexpr LuaMethod kPointAuxiliary[] = {{"kind", point_kind}};
// The kind function pushes a SegmentKind value and so relies on that enumeration.
LuaBoundClass* const kPointPrerequisites[] = {&g_segment_kind_enum};
// No destructor is given: points are created by clearing bytes and copied with memcpy, so they
// hold nothing that has to be released.
const LuaClassSpec kVectorPointSpec{.name = "VectorPoint",
                                    .bound = &g_vector_point_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 4,
                                    .size_of = lua_size_of<VectorPoint>,
                                    .construct = construct_point,
                                    .members = point_members,
                                    .prerequisites = kPointPrerequisites,
                                    .auxiliary = kPointAuxiliary};
LUA_REGISTER_CLASS(kVectorPointSpec);

// Lists classes whose values the shape functions read or push. VectorDocument, used by the commit
// functions, is left out: it names VectorShape among its own prerequisites, and an entry here
// would make the two depend on each other.
LuaBoundClass* const kShapePrerequisites[] = {&g_paint_kind_enum,      &g_segment_kind_enum, &g_vector_point_class,
                                              &g_vec2_class,           &g_float4_value_class, &g_texture_resource_class,
                                              &g_service_registry_class, &g_vector_renderer_class};
// Unlike a point, a shape is built by its default constructor and ended by its destructor, so both
// hooks are filled in.
const LuaClassSpec kVectorShapeSpec{.name = "VectorShape",
                                    .bound = &g_vector_shape_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 16,
                                    .size_of = lua_size_of<VectorShape>,
                                    .construct = lua_construct_default<VectorShape>,
                                    .destruct = lua_destruct<VectorShape>,
                                    .methods = kShapeMethods,
                                    .members = shape_members,
                                    .prerequisites = kShapePrerequisites};
LUA_REGISTER_CLASS(kVectorShapeSpec);

// ---- VectorDocument ----

VectorDocument* doc_self(lua_State* L) { return lua_self<VectorDocument>(L, g_vector_document_class); }

// Arguments shared by the editing functions. The three pointers are borrowed for one call, and the
// index is already lowered to start at 0.
struct EditArgs {
    VectorDocument* doc;
    ServiceRegistry* registry;
    VectorRenderer* renderer;
    int32_t index;
};
// The common reader of the editing functions: registry, renderer and a 1-based index.
EditArgs edit_args(lua_State* L) {
    VectorDocument* d = doc_self(L);
    // A braced list is evaluated from left to right, so the arguments are checked in stack order
    // 2, 3, 4. Ordinary call arguments would not guarantee that.
    return {d, registry_arg(L, 2), renderer_arg(L, 3), lua_check_position(L, 4)};
}

int doc_open_item(lua_State* L) {
    VectorDocument* d = doc_self(L);
    // The item comes between the registry and the renderer here, while importing an item takes it
    // last.
    d->open_item(registry_arg(L, 2), check_graphic_item(L, 3), renderer_arg(L, 4));
    return 0;
}
int doc_store_into(lua_State* L) {
    VectorDocument* d = doc_self(L);
    GraphicItem* it = check_graphic_item(L, 2);
    // The item comes first and the store second. The method's boolean is dropped, so the script
    // receives no result.
    d->store_into(*it, *check_graphic_store(L, 3));
    return 0;
}
int doc_render(lua_State* L) {
    VectorDocument* d = doc_self(L);
    return push_bool(L, d->render(registry_arg(L, 2), renderer_arg(L, 3)));
}
int doc_clear(lua_State* L) {
    VectorDocument* d = doc_self(L);
    d->clear(registry_arg(L, 2));
    return 0;
}
int doc_add_first_shape(lua_State* L) {
    VectorDocument* d = doc_self(L);
    return push_bool(L, d->add_first_shape(registry_arg(L, 2), renderer_arg(L, 3)));
}
int doc_insert_shape(lua_State* L) {
    const EditArgs a = edit_args(L);
    // A script index of 3 reaches the document as 2. Replacing, moving and redrawing a shape share
    // this argument layout.
    return push_bool(L, a.doc->insert_shape(a.registry, a.renderer, a.index));
}
int doc_has_room(lua_State* L) {
    // Only the document is used, but the shared reader still converts the registry, the renderer
    // and the index, so the script passes the same arguments as for an insert.
    const EditArgs a = edit_args(L);
    return push_bool(L, a.doc->has_room());
}
int doc_mark_dirty(lua_State* L) {
    // Scripts can only raise the flag through this function; there is no counterpart here that
    // lowers it.
    doc_self(L)->dirty = 1;
    return 0;
}
int doc_is_dirty(lua_State* L) { return push_bool(L, doc_self(L)->dirty != 0); }
int doc_select_shape(lua_State* L) {
    VectorDocument* d = doc_self(L);
    // Selecting means decoding: the stored shape at this index is read from the stream into the
    // current shape, and the script learns whether that worked.
    return push_bool(L, d->decode_shape(lua_check_position(L, 2)));
}
int doc_replace_shape(lua_State* L) {
    const EditArgs a = edit_args(L);
    return push_bool(L, a.doc->replace_shape(a.registry, a.renderer, a.index));
}
int doc_remove_shape(lua_State* L) {
    VectorDocument* d = doc_self(L);
    // Takes the index as argument 2, since removing a shape needs neither registry nor renderer.
    return push_bool(L, d->remove_shape(lua_check_position(L, 2)));
}
template <int Direction>
int doc_move_shape(lua_State* L) {
    const EditArgs a = edit_args(L);
    // Direction is -1 for "move_shape_earlier" and +1 for "move_shape_later", so the script never
    // passes it.
    return push_bool(L, a.doc->move_shape(a.registry, a.renderer, a.index, Direction));
}
int doc_shape_count(lua_State* L) { return push_int(L, doc_self(L)->shape_count()); }
int doc_redraw_thumbnail(lua_State* L) {
    const EditArgs a = edit_args(L);
    return push_bool(L, a.doc->redraw_thumbnail(a.registry, a.renderer, a.index));
}
int doc_thumbnail(lua_State* L) {
    VectorDocument* d = doc_self(L);
    TextureResource* t = d->thumbnail(lua_check_position(L, 2));
    // Without a thumbnail for the index the script gets nil rather than a texture object.
    if (!t) {
        lua_pushnil(L);
        return 1;
    }
    return push_texture_resource(L, g_texture_resource_class, t);
}
int doc_export_text(lua_State* L) {
    VectorDocument* d = doc_self(L);
    ServiceRegistry* r = registry_arg(L, 2);
    // The registry supplies the file system that the export writes through. No success value is
    // returned to the script.
    d->export_text(r, lua_check_file_name(L, 3));
    return 0;
}
int doc_fill_random(lua_State* L) {
    VectorDocument* d = doc_self(L);
    ServiceRegistry* r = registry_arg(L, 2);
    d->fill_random(r, renderer_arg(L, 3));
    return 0;
}
int doc_transform(lua_State* L) {
    VectorDocument* d = doc_self(L);
    const ShapePoint2 offset = vec2_arg(L, 2), scale = vec2_arg(L, 3);
    float colour[4];
    // An absent argument and an explicit nil are treated alike. The colour array is then left
    // unset, and the document gets a null pointer in its place, so the array is never read.
    const bool with_colour = !lua_isnoneornil(L, 4);
    if (with_colour) colour_arg(L, 4, colour);
    d->transform(offset, scale, with_colour ? colour : nullptr);
    return 0;
}
int doc_copy_to_clipboard(lua_State* L) {
    doc_self(L)->copy_to_clipboard();
    return 0;
}
int doc_paste_clipboard(lua_State* L) {
    doc_self(L)->paste_clipboard();
    return 0;
}
int doc_undo(lua_State* L) {
    VectorDocument* d = doc_self(L);
    // The registry and renderer are needed because restoring a snapshot may draw again. The
    // boolean comes from the document, and "redo" mirrors this call.
    return push_bool(L, d->undo(registry_arg(L, 2), renderer_arg(L, 3)));
}
int doc_redo(lua_State* L) {
    VectorDocument* d = doc_self(L);
    return push_bool(L, d->redo(registry_arg(L, 2), renderer_arg(L, 3)));
}
int doc_import_item(lua_State* L) {
    VectorDocument* d = doc_self(L);
    ServiceRegistry* r = registry_arg(L, 2);
    VectorRenderer* v = renderer_arg(L, 3);
    // The import runs decode_record_stream, with the item as the last argument. Scripts can ask
    // "can_import" first, which needs only the item.
    return push_bool(L, d->decode_record_stream(r, v, check_graphic_item(L, 4)));
}
int doc_can_import(lua_State* L) {
    VectorDocument* d = doc_self(L);
    return push_bool(L, d->can_import(check_graphic_item(L, 2)));
}
int doc_history_cursor(lua_State* L) {
    VectorDocument* d = doc_self(L);
    // Reads 0 when the document has no history object. This is the history of whole-document
    // snapshots; a shape's own history is read through the shape.
    return push_int(L, d->history ? d->history->cursor : 0);
}
int doc_history_count(lua_State* L) {
    VectorDocument* d = doc_self(L);
    return push_int(L, d->history ? d->history->count() : 0);
}
int doc_total_size(lua_State* L) { return push_int(L, doc_self(L)->total_size()); }
int doc_clear_history(lua_State* L) {
    VectorDocument* d = doc_self(L);
    // Drops the snapshots but keeps the history object. The current shape's own history is not
    // cleared here.
    if (d->history) d->history->clear();
    return 0;
}
int doc_push_history(lua_State* L) {
    VectorDocument* d = doc_self(L);
    ServiceRegistry* r = registry_arg(L, 2);
    // The tag may be a number or an Int64Value, as for a shape's commit.
    d->push_history(r, tag_arg(L, 3));
    return 0;
}
int doc_import_svg(lua_State* L) {
    VectorDocument* d = doc_self(L);
    ServiceRegistry* r = registry_arg(L, 2);
    VectorRenderer* v = renderer_arg(L, 3);
    // Returns the number of shapes stored, not a boolean. luaL_checkstring raises a Lua error
    // unless the argument is a string or a number, and its text stays valid while that argument is
    // on the stack.
    return push_int(L, d->parse_svg_file(r, v, luaL_checkstring(L, 4)));
}

// Some script names differ from the C++ ones: "select_shape" runs decode_shape, "import_item" runs
// decode_record_stream and "import_svg" runs parse_svg_file.
constexpr LuaMethod kDocumentMethods[] = {{"open_item", doc_open_item},
                                          {"store_into", doc_store_into},
                                          {"render", doc_render},
                                          {"clear", doc_clear},
                                          {"add_first_shape", doc_add_first_shape},
                                          {"insert_shape", doc_insert_shape},
                                          {"has_room", doc_has_room},
                                          {"mark_dirty", doc_mark_dirty},
                                          {"is_dirty", doc_is_dirty},
                                          {"select_shape", doc_select_shape},
                                          {"replace_shape", doc_replace_shape},
                                          {"remove_shape", doc_remove_shape},
                                          {"move_shape_earlier", doc_move_shape<-1>},
                                          {"move_shape_later", doc_move_shape<+1>},
                                          {"shape_count", doc_shape_count},
                                          {"redraw_thumbnail", doc_redraw_thumbnail},
                                          {"thumbnail", doc_thumbnail},
                                          {"export_text", doc_export_text},
                                          {"transform", doc_transform},
                                          {"fill_random", doc_fill_random},
                                          {"copy_to_clipboard", doc_copy_to_clipboard},
                                          {"paste_clipboard", doc_paste_clipboard},
                                          {"undo", doc_undo},
                                          {"redo", doc_redo},
                                          {"import_item", doc_import_item},
                                          {"can_import", doc_can_import},
                                          {"history_cursor", doc_history_cursor},
                                          {"history_count", doc_history_count},
                                          {"total_size", doc_total_size},
                                          {"clear_history", doc_clear_history},
                                          {"push_history", doc_push_history},
                                          {"import_svg", doc_import_svg}};

// Assigning a shape to a document member copies its contents into the shape embedded there. The
// member's address does not change, so pointers to it stay valid.
int set_shape_member(lua_State* L, int arg, void* field) {
    auto* from = static_cast<VectorShape*>(LuaBinding::to_native(L, &g_vector_shape_class.descriptor, arg, nullptr));
    auto* to = static_cast<VectorShape*>(field);
    // The target's history pointer is saved and put back around the state copy, and then only the
    // contents of the source's history are taken over. The two shapes thus never share one history
    // object, which both would otherwise use and release.
    ShapeHistory* kept = to->history;
    copy_shape_state(*to, *from);
    to->history = kept;
    to->copy_history_from(*from);
    return 0;
}
int push_shape_member(lua_State* L, const void* field) {
    // Passes the address of the shape inside the document; no copy is made at this point.
    return LuaBinding::push_object(L, &g_vector_shape_class.descriptor, field);
}
int push_item_member(lua_State* L, const void* field) {
    return push_graphic_item(L, static_cast<const GraphicItem*>(field));
}
void document_members(LuaClassBuilder& b) {
    b.field("revision", &VectorDocument::revision)
        .add_member("path", &VectorDocument::shape, set_shape_member, push_shape_member)
        .add_member("clipboard", &VectorDocument::clipboard, set_shape_member,
                    push_shape_member)
        .add_member("view_target", &VectorDocument::view_target, nullptr,
                    push_target_member)
        .add_member("item", &VectorDocument::item, nullptr, push_item_member);
}
// Gives scripts the limit of the working stream, 8,192 bytes. The further 768 bytes of room in the
// published stream are not included.
constexpr LuaConstant kDocumentConstants[] = {{"max_bytes", VectorDocument::kDocumentBytes}};
// The registry, renderer, vector, colour and texture classes are not repeated here, because
// VectorShape already lists them.
LuaBoundClass* const kDocumentPrerequisites[] = {&g_graphic_item_class, &g_graphic_store_class, &g_vector_shape_class,
                                                 &g_int64_value_class};
// Runs the destructor in place without freeing the memory, which this function did not allocate.
// The destructor calls destroy, where the document gives up what it holds.
void destruct_document(LuaClassDescriptor*, void* object) { static_cast<VectorDocument*>(object)->~VectorDocument(); }
// The document is default constructed, so a script opens an item or adds a first shape afterwards
// to give it content.
const LuaClassSpec kVectorDocumentSpec{.name = "VectorDocument",
                                       .bound = &g_vector_document_class,
                                       .storage = kLuaStorageObject,
                                       .alignment = 16,
                                       .size_of = lua_size_of<VectorDocument>,
                                       .construct = lua_construct_default<VectorDocument>,
                                       .destruct = destruct_document,
                                       .methods = kDocumentMethods,
                                       .members = document_members,
                                       .prerequisites = kDocumentPrerequisites,
                                       .constants = kDocumentConstants};
LUA_REGISTER_CLASS(kVectorDocumentSpec);

}  // namespace
