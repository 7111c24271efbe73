/*
 * Gives scripts a growing record of timed samples and lets them ask where the object was, or how
 * fast it moved, at a given time. A PathTrackObject holds one pointer to a block on the engine
 * heap: construct_track allocates and lays it out, and destruct_track frees it. The methods reach
 * the block through track_of, which raises a script error when the pointer is null. Other bindings
 * take a track as an argument through path_track_arg, which makes the same check.
 */
#include "game/state/path_track_script.h"

#include "script/binding/heap.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_path_track_class;

namespace {

constexpr lua_Integer kScriptTrackCapacity = 4096;

PathTrackObject* self(lua_State* L) { return lua_self<PathTrackObject>(L, g_path_track_class); }
PathTrack* track_of(lua_State* L) {
    PathTrack* t = self(L)->track;
    if (!t) luaL_error(L, "the path track has no storage");
    return t;
}

void construct_track(lua_State* L, LuaClassDescriptor*, void* p, uintptr_t, int first) {
    auto* o = static_cast<PathTrackObject*>(p);
    // Set before anything can raise: luaL_checkinteger, luaL_argerror and luaL_error do not return
    // on failure, so an object left by a failed construction holds null instead of stray bytes.
    o->track = nullptr;
    const lua_Integer capacity = luaL_checkinteger(L, first);
    // A power of two shares no bit with the number below it: 8 & 7 is 0 and passes, 6 & 5 is 4 and
    // is refused. The ring needs this because it finds a sample's slot with a mask.
    if (capacity < 1 || capacity > kScriptTrackCapacity || (capacity & (capacity - 1)) != 0)
        luaL_argerror(L, first, "a power of two from 1 to 4096 expected");
    const int32_t size = PathTrack::size_for(static_cast<int32_t>(capacity));
    void* memory = engine_heap().allocate(static_cast<size_t>(size), 16);
    if (!memory) luaL_error(L, "no memory for a path track");
    o->track = PathTrack::construct(memory, static_cast<int32_t>(capacity));
}
void destruct_track(LuaClassDescriptor*, void* p) {
    auto* o = static_cast<PathTrackObject*>(p);
    engine_heap().free(o->track);
    o->track = nullptr;
}
int track_append(lua_State* L) {
    PathTrack* t = track_of(L);
    const int64_t time = lua_check_int64(L, 2);
    const int64_t key = lua_check_int64(L, 3);
    const float x = static_cast<float>(luaL_checknumber(L, 4));
    const float z = static_cast<float>(luaL_checknumber(L, 5));
    const float h = static_cast<float>(luaL_checknumber(L, 6));
    // Omitted flags count as 0, and the cast keeps the low 32 bits, so -1 sets all of them.
    const uint32_t flags = static_cast<uint32_t>(luaL_optinteger(L, 7, 0));
    lua_pushboolean(L, t->append(time, key, x, z, h, flags));
    return 1;
}
int track_count(lua_State* L) {
    lua_pushinteger(L, track_of(L)->sample_count());
    return 1;
}
int track_clear(lua_State* L) {
    track_of(L)->clear();
    return 0;
}
int push_at(lua_State* L, bool velocity) {
    const PathTrack* t = track_of(L);
    const int64_t time = lua_check_int64(L, 2);
    float v[4];
    // A false answer leaves v unwritten, so nil is returned before v is read.
    if (!(velocity ? t->velocity_at(&time, v) : t->position_at(&time, v))) {
        lua_pushnil(L);
        return 1;
    }
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, v);
}
int track_position_at(lua_State* L) { return push_at(L, false); }
int track_velocity_at(lua_State* L) { return push_at(L, true); }

const LuaMethod kTrackMethods[] = {{"append", track_append},           {"count", track_count},
                                   {"clear", track_clear},             {"position_at", track_position_at},
                                   {"velocity_at", track_velocity_at}};
LuaBoundClass* const kTrackPrerequisites[] = {&g_float4_value_class, &g_int64_value_class};
const LuaClassSpec kTrackSpec{.name = "PathTrack",
                              .bound = &g_path_track_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<PathTrackObject>,
                              .construct = construct_track,
                              .ctor_arg_count = 1,
                              .destruct = destruct_track,
                              .methods = kTrackMethods,
                              .prerequisites = kTrackPrerequisites};
LUA_REGISTER_CLASS(kTrackSpec);

}  // namespace

const PathTrack* path_track_arg(lua_State* L, int arg) {
    auto* o = static_cast<PathTrackObject*>(LuaBinding::to_native(L, &g_path_track_class.descriptor, arg, nullptr));
    if (!o || !o->track) luaL_argerror(L, arg, "a path track with storage expected");
    return o->track;
}
