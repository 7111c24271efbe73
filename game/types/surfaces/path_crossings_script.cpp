// Script classes of the crossing records: PathCrossingSet, PathCrossing, CrossingBlend and
// CrossingChoice.
#include <cstring>

#include "game/types/surfaces/path_crossings.h"
#include "script/binding/value_classes.h"

// Lets scripts read crossing results. Each record type gets a class object, a spec that describes
// it and a registration; small push and set helpers convert single fields between native memory
// and Lua values. A script starts from a PathCrossingSet, whose crossings and blends methods build
// tables keyed by group name, with entries pushed through the PathCrossing and CrossingBlend
// classes. Those two classes therefore stand among the set's prerequisites, just as the vector and
// int64 classes stand among theirs. The set's own fields and the choice's name have no setter.
LuaBoundClass g_path_crossing_set_class;
LuaBoundClass g_path_crossing_class;
LuaBoundClass g_crossing_blend_class;
LuaBoundClass g_crossing_choice_class;

namespace {

int push_vec4(lua_State* L, const void* f) { return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, f); }
// Copies exactly 16 bytes, so the field behind f must be four floats long; the helper gets an
// untyped pointer and cannot check that.
int set_vec4(lua_State* L, int arg, void* f) {
    std::memcpy(f, LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr), 16);
    return 0;
}
int push_vec2(lua_State* L, const void* f) { return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, f); }
int set_vec2(lua_State* L, int arg, void* f) {
    std::memcpy(f, LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr), 8);
    return 0;
}
int push_time(lua_State* L, const void* f) { return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, f); }
// The argument is read and checked before anything is written, so a value that raises a Lua error
// leaves the field as it was.
int set_time(lua_State* L, int arg, void* f) {
    const int64_t t = lua_check_int64(L, arg);
    std::memcpy(f, &t, 8);
    return 0;
}
// The field holds a pointer to the handle, hence the double indirection. Lua makes its own copy of
// the text, so the script value does not depend on the handle afterwards; a null name becomes nil.
int push_name(lua_State* L, const void* f) {
    const NameHandle* n = *static_cast<NameHandle* const*>(f);
    if (n)
        lua_pushstring(L, n->c_str());
    else
        lua_pushnil(L);
    return 1;
}
LuaBoundClass* const kPrerequisites[] = {&g_float4_value_class, &g_float2_value_class, &g_int64_value_class};

void crossing_members(LuaClassBuilder& b) {
    b.add_member("world_point", &PathCrossing::world_point, set_vec4, push_vec4);
    b.add_member("offset", &PathCrossing::offset, set_vec4, push_vec4);
    // Names u alone, but the vec2 helpers move 8 bytes and so cover v too. The two floats must
    // stay next to each other in PathCrossing, in this order.
    b.add_member("plane_coordinates", &PathCrossing::u, set_vec2, push_vec2);
    b.add_member("time", &PathCrossing::time, set_time, push_time);
}
// A crossing's default is all zero: no point, no time, no priority.
void init_crossing(uintptr_t, void* object) { std::memset(object, 0, sizeof(PathCrossing)); }
const LuaClassSpec kCrossingSpec{.name = "PathCrossing", .bound = &g_path_crossing_class, .storage = kLuaStorageValue,
                                 .alignment = 16, .to_native = lua_value_to_native<PathCrossing>,
                                 .push = lua_value_push<PathCrossing>, .init_default = init_crossing,
                                 .value_size = sizeof(PathCrossing),
                                 .members = crossing_members, .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kCrossingSpec);

const CrossingBlend* blend_self(lua_State* L) {
    return static_cast<const CrossingBlend*>(LuaBinding::to_native(L, &g_crossing_blend_class.descriptor, 1, nullptr));
}
// Builds a table from sample index to weight, leaving out unused corners: index -1, or a negative
// weight. Samples 4, -1, 9 with weights 0.25, 0, 0.75 give [4] = 0.25 and [9] = 0.75. A weight of
// zero is kept, and if an index appears twice the later corner wins.
int blend_weights_by_sample(lua_State* L) {
    const CrossingBlend* b = blend_self(L);
    lua_newtable(L);
    for (int k = 0; k < 3; ++k)
        if (b->sample_index[k] != -1 && b->weight[k] >= 0.0f) {
            lua_pushnumber(L, b->weight[k]);
            lua_rawseti(L, -2, b->sample_index[k]);
        }
    return 1;
}
// One body serves three arrays: the byte offset is a template argument, so each array gets its own
// plain Lua function. T and Offset must describe an array of three elements; the cast does not
// check it.
template <typename T, size_t Offset>
int blend_list(lua_State* L) {
    const auto* values = reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(blend_self(L)) + Offset);
    lua_createtable(L, 3, 0);
    for (int k = 0; k < 3; ++k) {
        lua_pushnumber(L, values[k]);
        // Lua lists start at 1, so corner 0 goes to position 1. Unused corners are not filtered
        // out here, which keeps the three lists aligned with each other.
        lua_rawseti(L, -2, k + 1);
    }
    return 1;
}
void blend_members(LuaClassBuilder& b) {
    b.add_member("lead_start", &CrossingBlend::lead_start, set_time, push_time);
    b.add_member("crossing_time", &CrossingBlend::crossing_time, set_time, push_time);
    b.field("priority", &CrossingBlend::priority);
    b.field("distance", &CrossingBlend::distance);
    b.field("code_a", &CrossingBlend::code_a);
    b.field("code_b", &CrossingBlend::code_b);
    b.add_bool_field("inside", offsetof(CrossingBlend, inside));
}
// Zeroed memory would not do as a default: only -1 marks a missing sample, so zeros would read as
// sample 0 in all three corners.
void init_blend(uintptr_t, void* object) { static_cast<CrossingBlend*>(object)->reset(); }
const LuaProperty kBlendProperties[] = {{"weights_by_sample", blend_weights_by_sample, nullptr},
                                        {"weights", blend_list<float, offsetof(CrossingBlend, weight)>, nullptr},
                                        {"vertices", blend_list<int32_t, offsetof(CrossingBlend, vertex)>, nullptr},
                                        {"samples", blend_list<int32_t, offsetof(CrossingBlend, sample_index)>, nullptr}};
const LuaClassSpec kBlendSpec{.name = "CrossingBlend", .bound = &g_crossing_blend_class, .storage = kLuaStorageValue,
                              .alignment = 8, .to_native = lua_value_to_native<CrossingBlend>,
                              .push = lua_value_push<CrossingBlend>, .init_default = init_blend,
                              .value_size = sizeof(CrossingBlend), .properties = kBlendProperties,
                              .members = blend_members, .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kBlendSpec);

PathCrossingSet* set_self(lua_State* L) { return lua_self<PathCrossingSet>(L, g_path_crossing_set_class); }
// Builds a new table on each call, so adding or removing names in it does not touch the native
// map. The value is pushed above its key, which puts the table at -3 for lua_rawset, and that call
// pops both.
template <typename V>
void push_map(lua_State* L, InlineNameMap<V>& map, LuaBoundClass& cls) {
    lua_newtable(L);
    map.for_each([&](NameHandle* key, V& value) {
        if (!key) return;
        lua_pushstring(L, key->c_str());
        cls.descriptor.push(L, &cls.descriptor, &value);
        lua_rawset(L, -3);
    });
}
int set_crossings(lua_State* L) {
    push_map(L, set_self(L)->crossings, g_path_crossing_class);
    return 1;
}
int set_blends(lua_State* L) {
    push_map(L, set_self(L)->blends, g_crossing_blend_class);
    return 1;
}
// Hands out the bare address as light userdata, which Lua neither owns nor keeps alive. It points
// into the timeline the crossing kernel was given and is good only as long as that memory is.
int push_selected(lua_State* L, const void* f) {
    if (*static_cast<const void* const*>(f))
        lua_pushlightuserdata(L, *static_cast<void* const*>(f));
    else
        lua_pushnil(L);
    return 1;
}
void construct_set(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<PathCrossingSet*>(object)->construct();
}
void destruct_set(LuaClassDescriptor*, void* object) { static_cast<PathCrossingSet*>(object)->destruct(); }
void set_members(LuaClassBuilder& b) {
    b.add_member("origin", &PathCrossingSet::origin, nullptr, push_vec2);
    b.add_member("facing", &PathCrossingSet::facing, nullptr, push_vec2);
    b.add_member("selected", &PathCrossingSet::selected, nullptr, push_selected);
}
const LuaMethod kSetMethods[] = {{"crossings", set_crossings}, {"blends", set_blends}};
// The classes that push_map and push_vec2 push through when a script reads the set.
LuaBoundClass* const kSetPrerequisites[] = {&g_path_crossing_class, &g_crossing_blend_class, &g_float2_value_class};
const LuaClassSpec kSetSpec{.name = "PathCrossingSet", .bound = &g_path_crossing_set_class, .alignment = 16,
                            .size_of = lua_size_of<PathCrossingSet>, .construct = construct_set,
                            .destruct = destruct_set, .methods = kSetMethods, .members = set_members,
                            .prerequisites = kSetPrerequisites, .size_method = true};
LUA_REGISTER_CLASS(kSetSpec);

// All zero also means a null name, which push_name turns into nil. The constructor and the default
// share this one routine.
void init_choice(uintptr_t, void* object) { std::memset(object, 0, sizeof(CrossingChoice)); }
void construct_choice(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { init_choice(0, object); }
void choice_members(LuaClassBuilder& b) { b.add_member("name", &CrossingChoice::name, nullptr, push_name); }
const LuaClassSpec kChoiceSpec{.name = "CrossingChoice", .bound = &g_crossing_choice_class, .alignment = 8,
                               .size_of = lua_size_of<CrossingChoice>, .construct = construct_choice,
                               .init_default = init_choice, .members = choice_members, .size_method = true};
LUA_REGISTER_CLASS(kChoiceSpec);

}  // namespace
