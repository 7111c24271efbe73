// Script classes of clip bindings: ClipBinding (record, pose, rig) and ClipBindingRecord (size).
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/modules/anim_graph.h"
#include "script/modules/clip_player.h"

// Declared here because binding_pose pushes through this class's descriptor and ClipBinding lists
// it as a prerequisite.
extern LuaBoundClass g_pose_class;

LuaBoundClass g_anim_graph_class;
LuaBoundClass g_clip_binding_class;
LuaBoundClass g_clip_binding_record_class;

namespace {
ClipBinding* binding_self(lua_State* L) { return lua_self<ClipBinding>(L, g_clip_binding_class); }
// The argument is the address of the record member, and that member is itself a pointer, so it is
// read through once and the record it points to is pushed. Passing the argument on as it stands
// would hand scripts the pointer's own address.
int push_record(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_clip_binding_record_class.descriptor, *static_cast<ClipBindingRecord* const*>(field));
}
// No setter is given, only the push function, so a script reaches the record without a way here to
// replace it.
void binding_members(LuaClassBuilder& b) { b.add_member("record", &ClipBinding::record, nullptr, push_record); }
// The pose is its owner's (freed with it): handed out as the one value that reads as destroyed then.
int binding_pose(lua_State* L) { return LuaBinding::push_handed_out(L, &g_pose_class.descriptor, binding_self(L)->pose); }
int binding_rig(lua_State* L) { return LuaBinding::push_object(L, &g_rig_asset_class.descriptor, binding_self(L)->rig); }
// Teardown goes through destroy() and not the lua_destruct helper that AnimGraph uses below, so
// cleanup added to a binding has to be reachable from destroy() to run here.
void destruct_binding(LuaClassDescriptor*, void* object) { static_cast<ClipBinding*>(object)->destroy(); }
void construct_binding(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) ClipBinding{}; }

int record_size(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(lua_self<ClipBindingRecord>(L, g_clip_binding_record_class)->size()));
    return 1;
}

const LuaProperty kBindingProperties[] = {{"pose", binding_pose, nullptr}, {"rig", binding_rig, nullptr}};
const LuaMethod kRecordMethods[] = {{"size", record_size}};
// These are the classes whose descriptors the getters above push with. A getter that returns a
// further class needs that class added here.
LuaBoundClass* const kBindingPrerequisites[] = {&g_clip_binding_record_class, &g_pose_class, &g_rig_asset_class};
// No size, construct or destruct hook is supplied: records come to scripts through the binding's
// record member.
const LuaClassSpec kRecordSpec{.name = "ClipBindingRecord", .bound = &g_clip_binding_record_class, .storage = kLuaStorageObject,
                               .alignment = 16, .methods = kRecordMethods};
const LuaClassSpec kBindingSpec{.name = "ClipBinding",
                                .bound = &g_clip_binding_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<ClipBinding>,
                                .construct = construct_binding,
                                .destruct = destruct_binding,
                                .properties = kBindingProperties,
                                .members = binding_members,
                                .prerequisites = kBindingPrerequisites};
LUA_REGISTER_CLASS(kRecordSpec);
LUA_REGISTER_CLASS(kBindingSpec);

// A graph that scripts build nodes into (its named items).
const LuaClassSpec kAnimGraphSpec{.name = "AnimGraph",
                                  .bound = &g_anim_graph_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<AnimGraph>,
                                  .construct = lua_construct_default<AnimGraph>,
                                  .destruct = lua_destruct<AnimGraph>};
LUA_REGISTER_CLASS(kAnimGraphSpec);
}  // namespace
