/*
 * Hands engine animation objects and pooled clips to Lua and takes them back. The static
 * registrations tie a class record to each spec. A clip reaches a script through push_queued_clip,
 * which adds a reference and wraps the pointer in the class of its kind, and returns through
 * optional_queued_clip, which accepts either kind by their common base. clip_collect drops that
 * reference when Lua finalizes the value, so the two must stay paired.
 */
#include "anim/clip_services_script.h"

LuaBoundClass g_animation_context_class;
LuaBoundClass g_root_motion_source_class;
LuaBoundClass g_id_to_name_table_class;
LuaBoundClass g_queued_clip_class;
LuaBoundClass g_queued_motion_request_class;
LuaBoundClass g_queued_clip_playback_class;

namespace {

PooledClip* clip_self(lua_State* L) { return lua_self<PooledClip>(L, g_queued_clip_class); }
int clip_name(lua_State* L) {
    PooledClip* clip = clip_self(L);
    lua_pushstring(L, clip->name);
    return 1;
}
int clip_kind(lua_State* L) {
    lua_pushinteger(L, clip_self(L)->kind);
    return 1;
}
int clip_speed(lua_State* L) {
    lua_pushnumber(L, clip_self(L)->speed);
    return 1;
}
// Two values of one clip are equal.
int clip_equal(lua_State* L) {
    // Both operands are tested against the base class before to_native reads them, so anything
    // that is no clip compares as false. Pointers are compared, not contents: two clips of equal
    // name and speed still differ.
    const LuaClassDescriptor* a = LuaBinding::descriptor_of(L, 1);
    const LuaClassDescriptor* b = LuaBinding::descriptor_of(L, 2);
    const bool clips = a && b && a->is_a(&g_queued_clip_class.descriptor) && b->is_a(&g_queued_clip_class.descriptor);
    lua_pushboolean(L, clips && LuaBinding::to_native(L, &g_queued_clip_class.descriptor, 1, nullptr) ==
                               LuaBinding::to_native(L, &g_queued_clip_class.descriptor, 2, nullptr));
    return 1;
}
// The collection of a clip value gives its reference back.
int clip_collect(lua_State* L) {
    auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The match with the descriptor in upvalue 1 is exact, so a userdata of another class is left
    // alone and no reference is dropped for it.
    if (LuaBinding::descriptor_of(L, 1) != d) return 0;
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    auto* clip = static_cast<PooledClip*>(h->object);
    // Cleared before the release, because the clip may go back to its pool there and the userdata
    // must not lead to it afterwards.
    h->object = nullptr;
    clip_release(clip);
    return 0;
}

constexpr LuaProperty kClipProperties[] = {
    {"name", clip_name, nullptr}, {"kind", clip_kind, nullptr}, {"speed", clip_speed, nullptr}};
constexpr LuaMethod kClipMethods[] = {{"__eq", clip_equal}};

const LuaClassSpec kContextSpec{.name = "AnimationContext", .bound = &g_animation_context_class};
const LuaClassSpec kSourceSpec{.name = "RootMotionSource", .bound = &g_root_motion_source_class};
const LuaClassSpec kIdTableSpec{.name = "IdToNameTable", .bound = &g_id_to_name_table_class};
// Both kinds carry the name, the kind and the comparison themselves: the script machine compares
// two values by the metamethod of their own class table.
const LuaClassSpec kClipSpec{.name = "QueuedClip", .bound = &g_queued_clip_class, .storage = kLuaStorageAbstract};
const LuaClassSpec kRequestSpec{.name = "QueuedMotionRequest",
                                .bound = &g_queued_motion_request_class,
                                .base = &g_queued_clip_class,
                                .finalizer = clip_collect,
                                .methods = kClipMethods,
                                .properties = kClipProperties};
const LuaClassSpec kPlaybackSpec{.name = "QueuedClipPlayback",
                                 .bound = &g_queued_clip_playback_class,
                                 .base = &g_queued_clip_class,
                                 .finalizer = clip_collect,
                                 .methods = kClipMethods,
                                 .properties = kClipProperties};

LUA_REGISTER_CLASS(kContextSpec);
LUA_REGISTER_CLASS(kSourceSpec);
LUA_REGISTER_CLASS(kIdTableSpec);
LUA_REGISTER_CLASS(kClipSpec);
LUA_REGISTER_CLASS(kRequestSpec);
LUA_REGISTER_CLASS(kPlaybackSpec);

}  // namespace

int push_queued_clip(lua_State* L, PooledClip* clip) {
    if (!clip) {
        lua_pushnil(L);
        return 1;
    }
    LuaBoundClass& c = clip->kind == 0 ? g_queued_motion_request_class : g_queued_clip_playback_class;
    // This is the reference the finalizer gives back; without it, collection would drop one that
    // belongs to another holder.
    clip_add_ref(clip);
    LuaBinding::new_reference_instance(L, &c.descriptor, clip);
    return 1;
}

PooledClip* optional_queued_clip(lua_State* L, int arg) {
    // An absent argument counts as nil, so a script may leave it out.
    if (lua_isnoneornil(L, arg)) return nullptr;
    return static_cast<PooledClip*>(LuaBinding::to_native(L, &g_queued_clip_class.descriptor, arg, nullptr));
}
