#pragma once
// The script values and arguments the setup graphs' classes share: enumeration reads and pushes,
// argument readers and result pushers, and node values (nodes on the engine heap that a graph can
// take over; see setup_graph_script.h for the ownership rules).
#include <cstdint>
#include <cstdio>

#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph_script.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

extern LuaBoundClass g_quat_transform_class;
// The program-wide two-float value: its conversion gives the two floats.
extern LuaBoundClass g_vec2_class;

namespace setup_script {

using LuaBinding::UserdataHeader;

// ---- enumerations ------------------------------------------------------------------------

// Values 0 to N - 1 named <prefix><n>.
template <int N>
struct NumberedValues {
    LuaEnumValue values[N];
    char names[N][24];
    explicit NumberedValues(const char* prefix) {
        for (int i = 0; i < N; ++i) {
            std::snprintf(names[i], sizeof names[i], "%s%d", prefix, i);
            values[i] = {names[i], i};
        }
    }
};

#define SETUP_ENUM_SPEC(id, text, cls, values)                                                           \
    const LuaClassSpec id{.name = text, .bound = &cls, .storage = kLuaStorageEnum, .alignment = 1,       \
                          .enum_values = values, .enum_default = &(values)[0]};                          \
    LUA_REGISTER_CLASS(id);

inline uint8_t check_enum(lua_State* L, int arg, LuaBoundClass& e) {
    uint8_t v = 0;
    e.descriptor.to_native(L, &e.descriptor, arg, &v);
    return v;
}
inline int push_enum(lua_State* L, LuaBoundClass& e, int32_t v) { return LuaBinding::push_enum_value(L, &e.descriptor, v); }

// ---- argument helpers ----------------------------------------------------------------------

inline UserdataHeader* header(lua_State* L, int arg) { return static_cast<UserdataHeader*>(lua_touserdata(L, arg)); }
inline bool holds_reference(lua_State* L, int arg) { return (header(L, arg)->descriptor_word & LuaBinding::kReferenceFlag) != 0; }
inline void set_reference(lua_State* L, int arg, bool reference) {
    UserdataHeader* h = header(L, arg);
    h->descriptor_word = reference ? (h->descriptor_word | LuaBinding::kReferenceFlag)
                                   : (h->descriptor_word & ~LuaBinding::kReferenceFlag);
}

inline SetupGraph* graph_self(lua_State* L) { return check_setup_graph(L, 1); }
inline SetupGroup* group_arg(lua_State* L, int arg) {
    return static_cast<SetupGroup*>(LuaBinding::to_native(L, &g_setup_group_class.descriptor, arg, nullptr));
}
inline SetupItem* item_arg(lua_State* L, int arg) {
    return static_cast<SetupItem*>(LuaBinding::to_native(L, &g_setup_item_class.descriptor, arg, nullptr));
}
inline const QuatTransform& transform_arg(lua_State* L, int arg) {
    return *static_cast<const QuatTransform*>(LuaBinding::to_native(L, &g_quat_transform_class.descriptor, arg, nullptr));
}
// A two-component point: a Float2ValueA or a Vec2.
inline void point_arg(lua_State* L, int arg, float out[2]) {
    if (const auto* f = static_cast<const Float2ValueA*>(LuaBinding::test_native(L, &g_float2_value_class.descriptor, arg))) {
        out[0] = f->x;
        out[1] = f->y;
        return;
    }
    const float* v = static_cast<const float*>(LuaBinding::to_native(L, &g_vec2_class.descriptor, arg, nullptr));
    out[0] = v[0];
    out[1] = v[1];
}
// An integer index checked against [lo, hi].
inline int32_t index_arg(lua_State* L, int arg, int32_t lo, int32_t hi, const char* what) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    if (v < lo || v > hi) luaL_error(L, "%s %d is outside %d..%d", what, static_cast<int>(v), lo, hi);
    return static_cast<int32_t>(v);
}
inline int32_t param_index(lua_State* L, int arg) { return index_arg(L, arg, 0, 3, "parameter index"); }
inline int32_t ref_position(lua_State* L, int arg) { return index_arg(L, arg, 1, SetupGraph::kGraphicRefCount, "graphic reference") - 1; }
inline int push_int(lua_State* L, lua_Integer v) {
    lua_pushinteger(L, v);
    return 1;
}
inline int push_bool(lua_State* L, bool v) {
    lua_pushboolean(L, v);
    return 1;
}
// A node on the engine heap (an item, a group, a description, a layout, a slot's graph): the one
// value handed out for it, which keeps the running method's argument 1 (the node's owner) and
// reads as destroyed once the node is freed (graph_delete detaches it).
inline int push_node(lua_State* L, LuaBoundClass& c, const void* node) { return LuaBinding::push_handed_out(L, c, node); }
// A part of the instance at argument 1 that lives and dies with it (a graph's graphic references,
// a holder's graph): a view that keeps that instance.
inline int push_part(lua_State* L, LuaBoundClass& c, const void* part) { return LuaBinding::push_object(L, &c.descriptor, part); }
inline int push_float4(lua_State* L, const float* v) {
    const Float4ValueA f{v[0], v[1], v[2], v[3]};
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &f);
}
inline const float* optional_limit(lua_State* L, int arg, float* storage) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    *storage = static_cast<float>(luaL_checknumber(L, arg));
    return storage;
}

// ---- node values -----------------------------------------------------------------------------

// Collection of a node value: a value that owns its node (no reference flag) frees it.
template <typename T, LuaBoundClass& C>
int node_gc(lua_State* L) {
    if (LuaBinding::descriptor_of(L, 1) != &C.descriptor) return 0;
    UserdataHeader* h = header(L, 1);
    if (!(h->descriptor_word & LuaBinding::kReferenceFlag) && h->object) {
        graph_delete(static_cast<T*>(h->object));
        h->object = nullptr;
    }
    return 0;
}

// New node values keep their node on the heap (no payload), so a graph can take the node over.
template <typename T>
void* new_heap_node(lua_State* L, LuaClassDescriptor* d, int32_t, uintptr_t) {
    LuaBinding::new_instance(L, d, 0, 0);
    T* node = graph_new<T>();
    header(L, -1)->object = node;
    return node;
}
template <typename T>
void construct_nothing(lua_State*, LuaClassDescriptor*, void*, uintptr_t, int) {}

// The node of a value that owns it, for a graph to take; a node that a graph holds is refused.
inline void* take_node(lua_State* L, int arg, LuaBoundClass& c, const char* what) {
    void* node = LuaBinding::to_native(L, &c.descriptor, arg, nullptr);
    if (holds_reference(L, arg)) luaL_argerror(L, arg, lua_pushfstring(L, "%s already belongs to a graph", what));
    return node;
}
// The graph at argument 1 took the node of the value at `arg`: that value is from now on the one
// handed out for the node, and keeps the graph, which frees the node (an assign, a copy of another
// graph's nodes, its collection); the value then reads as destroyed.
inline void node_taken(lua_State* L, int arg, const void* node) {
    set_reference(L, arg, true);
    LuaBinding::set_handed_out(L, node, arg);
    LuaBinding::keep_with_owner(L, arg, LuaBinding::kViewOwnerKey, 1);
}
// The graph gave the node back to the value at `arg`, which owns it again and no longer keeps the
// graph.
inline void node_given_back(lua_State* L, int arg) {
    set_reference(L, arg, false);
    lua_pushnil(L);
    LuaBinding::keep_with_owner(L, arg, LuaBinding::kViewOwnerKey, lua_gettop(L));
    lua_pop(L, 1);
}

}  // namespace setup_script
