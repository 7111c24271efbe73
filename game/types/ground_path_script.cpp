// Script classes of the ground path and its samples, and the enumeration registered with them.
#include <cstring>

#include "game/types/ground_path.h"
#include "script/binding/member_kinds.h"

LuaBoundClass g_ground_path_class;
LuaBoundClass g_ground_path_sample_class;
LuaBoundClass g_ground_path_event_enum;

namespace {

using namespace member_kinds;

GroundPath* path_self(lua_State* L) { return lua_self<GroundPath>(L, g_ground_path_class); }
// Callers return this value as their Lua result count, and path_samples stores whatever is on top
// of the stack right after the call, so the push has to leave exactly one value.
int push_sample(lua_State* L, const GroundPathSample& s) {
    return g_ground_path_sample_class.descriptor.push(L, &g_ground_path_sample_class.descriptor, &s);
}

int path_sample(lua_State* L) {
    const GroundPath* p = path_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Lua positions start at 1. With count 3, position 3 reads samples[2], while 0 and 4 give no
    // result at all rather than an out-of-range read.
    if (i < 1 || i > p->count) return 0;
    return push_sample(L, p->samples[i - 1]);
}
int path_samples(lua_State* L) {
    const GroundPath* p = path_self(L);
    lua_createtable(L, p->count, 0);
    for (int32_t i = 0; i < p->count; ++i) {
        push_sample(L, p->samples[i]);
        // lua_rawseti pops the sample it stores, so the table is back on top before the next push
        // and -2 names it on each pass. samples[0] lands at position 1.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int path_last(lua_State* L) {
    const GroundPath* p = path_self(L);
    // The test has to come before the index: a count of 0 would read samples[-1]. An empty path
    // gives no result, as a bad position does in path_sample.
    if (p->count <= 0) return 0;
    return push_sample(L, p->samples[p->count - 1]);
}
int path_count(lua_State* L) {
    lua_pushinteger(L, path_self(L)->count);
    return 1;
}

// Constructor arguments are ignored. This and default_path run the same init, so a path starts in
// the same state whichever way it is made.
void construct_path(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    GroundPath::init(static_cast<GroundPath*>(object));
}
void default_path(uintptr_t, void* object) { GroundPath::init(static_cast<GroundPath*>(object)); }
// Only the count is reset and the sample bytes stay. That is enough for the accessors above, which
// bound their reads of samples by count and so see an empty path.
void destruct_path(LuaClassDescriptor*, void* object) { static_cast<GroundPath*>(object)->count = 0; }

// Every member is read-only: the path is rewritten by its kernel.
void path_members(LuaClassBuilder& b) {
    b.add_member("source_key", &GroundPath::source_key, nullptr, push_packedkey_member);
    add_value8_field_readonly(b, offsetof(GroundPath, aux_time), "aux_time");
    add_value8_field_readonly(b, offsetof(GroundPath, exit_time), "exit_time");
    add_value8_field_readonly(b, offsetof(GroundPath, pass_time), "pass_time");
    b.add_bool_field_readonly("reachable", offsetof(GroundPath, reachable));
}

void sample_members(LuaClassBuilder& b) {
    add_value_field_b_readonly(b, offsetof(GroundPathSample, position), "position");
    add_value8_field_readonly(b, offsetof(GroundPathSample, time), "time");
    b.field_readonly("flags", &GroundPathSample::flags);
}
void construct_sample(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(GroundPathSample));
}

const LuaMethod kPathMethods[] = {{"sample", lua_reads<path_sample>}};
const LuaProperty kPathProperties[] = {
    {"samples", path_samples, nullptr}, {"last", path_last, nullptr}, {"count", path_count, nullptr}};
// The sample class is needed because sample, samples and last push through its descriptor.
LuaBoundClass* const kPathPrerequisites[] = {&g_ground_path_sample_class, &g_int64_value_class, &g_packed_key64_class};

const LuaClassSpec kPathSpec{.name = "GroundPath",
                             .bound = &g_ground_path_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<GroundPath>,
                             .construct = construct_path,
                             .destruct = destruct_path,
                             .init_default = default_path,
                             .methods = kPathMethods,
                             .properties = kPathProperties,
                             .members = path_members,
                             .prerequisites = kPathPrerequisites,
                             .size_method = true};

LuaBoundClass* const kSamplePrerequisites[] = {&g_float4_value_class, &g_int64_value_class};
const LuaClassSpec kSampleSpec = lua_value_class<GroundPathSample>(
    {.name = "GroundPathSample",
     .bound = &g_ground_path_sample_class,
     .alignment = 16,
     .construct = construct_sample,
     .members = sample_members,
     .prerequisites = kSamplePrerequisites});

const LuaEnumValue kEventValues[] = {{"none", 0},   {"launch", 1}, {"bounce", 2}, {"roll", 3},   {"pass", 4},
                                     {"exit", 5},   {"stop", 6},   {"catch", 7},  {"gather", 8}};
const LuaClassSpec kEventSpec{.name = "GroundPathEvent",
                              .bound = &g_ground_path_event_enum,
                              .storage = kLuaStorageEnum,
                              .alignment = 4,
                              .enum_values = kEventValues,
                              .enum_default = &kEventValues[0]};

// The sample class is registered ahead of the path class, which names it as a prerequisite.
LUA_REGISTER_CLASS(kSampleSpec);
LUA_REGISTER_CLASS(kEventSpec);
LUA_REGISTER_CLASS(kPathSpec);

}  // namespace
