// Script classes of the effect attachments and the replay channels: the attachment system (made
// by scripts or owned by a host), its sets (handed out by reference), the follow-mode and space
// enumerations, the host's forwarding methods, and the two replay channels with their `system`.
#include <new>

#include "anim/model_instance.h"
#include "anim/model_object.h"
#include "effects/integration/effect_attachments.h"
#include "effects/integration/effect_replay.h"
#include "effects/integration/effect_script.h"
#include "effects/runtime/effect_host.h"
#include "platform/services/service_registry.h"
#include "render/pose.h"
#include "script/binding/kept_values.h"
#include "script/modules/target_refs.h"

// Gives Lua scripts access to effect attachment systems, their sets and the two replay channels. A
// script call enters through a small function that converts the arguments, calls the native object
// and pushes the result. Loading, unloading by model and triggering run through shared functions
// that take a system pointer, so the system class and the host's forwarding functions behave
// alike. Sets are handed out by reference and stay owned by their system; the pose or model value
// behind a loaded set is kept with argument 1 until an unload by set drops it. The tables and
// specs describe the classes to the binding layer.
LuaBoundClass g_effect_attachment_system_class;
LuaBoundClass g_effect_attachment_set_class;
LuaBoundClass g_attachment_follow_mode_class;
LuaBoundClass g_attachment_space_class;
LuaBoundClass g_effect_replay_writer_class;
LuaBoundClass g_effect_replay_reader_class;
extern LuaBoundClass g_pose_class;
extern LuaBoundClass g_model_object_class;

namespace {

EffectAttachmentSystem* system_self(lua_State* L) { return lua_self<EffectAttachmentSystem>(L, g_effect_attachment_system_class); }
EffectAttachmentSet* set_arg(lua_State* L, int arg) {
    return static_cast<EffectAttachmentSet*>(LuaBinding::to_native(L, &g_effect_attachment_set_class.descriptor, arg, nullptr));
}
// A set belongs to its system, which frees it when it is unloaded or cleared: one value, which
// reads as destroyed from then on.
int push_set(lua_State* L, EffectAttachmentSet* set) {
    // A load that fails arrives here as null, so the script receives nil and has to test for it;
    // of the load outcomes, only a pose freed during the load is raised as an error.
    if (!set) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_handed_out(L, g_effect_attachment_set_class, set);
}
// An optional tint: present unless nil or none, converted by the Rgb8 class; absent is white.
EffectTint tint_arg(lua_State* L, int arg) {
    EffectTint t;
    if (lua_isnoneornil(L, arg)) return t;
    Rgb8 c;
    rgb8_check_arg(L, arg, &c);
    t.r = c.r;
    t.g = c.g;
    t.b = c.b;
    // Set only after the conversion has succeeded. It tells a white given by the script from no
    // tint at all, which the colour values alone could not do.
    t.present = 1;
    return t;
}

// The shared forms of the system's methods, for the system class and the host's own system.
int load_skeleton_on(lua_State* L, EffectAttachmentSystem* s) {
    // Every argument is converted before the load starts, so a bad name or tint raises its error
    // while no set exists yet that would have to be undone.
    Pose* pose = static_cast<Pose*>(LuaBinding::to_native(L, &g_pose_class.descriptor, 2, nullptr));
    const NameArg name = LuaBinding::check_name_arg(L, 3);
    const EffectTint tint = tint_arg(L, 4);
    bool pose_freed = false;
    // The system pointer may be null, because a host can be without an attachment system; the
    // result is then nil, the same as for a failed load. The flag is needed because a null set
    // alone does not say whether the definition failed or the pose went away.
    EffectAttachmentSet* set = s ? s->load_for_skeleton(pose, name, tint, &pose_freed) : nullptr;
    if (pose_freed) return luaL_error(L, "load_skeleton: the Pose was freed while its definition loaded");
    // The set points into the pose: its holder (argument 1) keeps the pose's value.
    if (set) LuaBinding::keep_with_owner(L, 1, set, 2);
    return push_set(L, set);
}
// The model argument: a ModelObject, whose model instance is used (null when it has none).
const ModelInstance* model_arg(lua_State* L, int arg) {
    // Two different cases end in null here: no native object, and an object without an instance.
    // The load turns a null model into a null set, and so into nil for the script.
    auto* object = static_cast<ModelObject*>(LuaBinding::to_native(L, &g_model_object_class.descriptor, arg, nullptr));
    return object ? object->instance : nullptr;
}
// The model form takes no definition name, since that comes from the model's resource name; the
// tint therefore sits at argument 3 here and at argument 4 in the skeleton form.
int load_model_on(lua_State* L, EffectAttachmentSystem* s) {
    const ModelInstance* model = model_arg(L, 2);
    const EffectTint tint = tint_arg(L, 3);
    bool pose_freed = false;
    EffectAttachmentSet* set = s ? s->load_for_model(model, tint, &pose_freed) : nullptr;
    // The definition is script code and can cause the pose to be freed while it runs. No set is
    // left in that case, so raising the error here abandons nothing.
    if (pose_freed) return luaL_error(L, "load_model: the model's pose was freed while its definition loaded");
    // The set points into the model's pose: its holder (argument 1) keeps the model's value.
    if (set) LuaBinding::keep_with_owner(L, 1, set, 2);
    return push_set(L, set);
}
// Matching is by display name and stops at the first hit: after two loads of the same model, one
// call removes one set and a second call is needed for the other. Without a system the model
// argument is still checked, but nothing else happens.
int unload_model_on(lua_State* L, EffectAttachmentSystem* s) {
    const ModelInstance* model = model_arg(L, 2);
    if (s) s->unload_model(model);
    return 0;
}
int trigger_on(lua_State* L, EffectAttachmentSystem* s) {
    const NameArg event = LuaBinding::check_name_arg(L, 2);
    if (s) s->trigger(event);
    return 0;
}

// ---- EffectAttachmentSystem

void construct_system(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // Both conversions come before the placement new, so an argument of the wrong type raises its
    // error before there is an object that would need destroying.
    auto* registry = lua_optional_native<ServiceRegistry>(L, g_service_registry_class, first);
    auto* host = static_cast<EffectHost*>(LuaBinding::to_native(L, &g_effect_host_class.descriptor, first + 1, nullptr));
    new (object) EffectAttachmentSystem(registry, host);
    // The system works with the host through a plain pointer, so the script values of both
    // arguments are kept with the new object, in slots 0 and 1. Without this a collection could
    // take the host while the system still uses it.
    LuaBinding::keep_constructor_argument(L, first, 0);
    LuaBinding::keep_constructor_argument(L, first + 1, 1);
}
// Runs the destructor only. The object was built by placement new in memory supplied by the
// binding, so it must not be deleted here.
void destruct_system(LuaClassDescriptor*, void* object) { static_cast<EffectAttachmentSystem*>(object)->~EffectAttachmentSystem(); }

int system_load_skeleton(lua_State* L) { return load_skeleton_on(L, system_self(L)); }
int system_load_model(lua_State* L) { return load_model_on(L, system_self(L)); }
int system_unload_model(lua_State* L) { return unload_model_on(L, system_self(L)); }
int system_unload_set(lua_State* L) {
    EffectAttachmentSystem* s = system_self(L);
    EffectAttachmentSet* set = set_arg(L, 2);
    s->unload_set(set);
    // Index 0 in place of an argument index drops the pose or model value that the load kept for
    // this set. The set may already be freed at this point, so its pointer serves to identify the
    // entry and must not be read through.
    LuaBinding::keep_with_owner(L, 1, set, 0);
    return 0;
}
int system_update(lua_State* L) {
    EffectAttachmentSystem* s = system_self(L);
    s->update(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int system_trigger(lua_State* L) { return trigger_on(L, system_self(L)); }
int system_clear(lua_State* L) {
    system_self(L)->clear();
    return 0;
}
// Checks that argument 1 is a system and changes nothing.
int system_idle(lua_State* L) {
    system_self(L);
    return 0;
}
int system_count(lua_State* L) {
    lua_pushinteger(L, system_self(L)->count());
    return 1;
}

const LuaMethod kSystemMethods[] = {{"load_skeleton", system_load_skeleton}, {"unload_set", system_unload_set},
                                    {"load_model", system_load_model},       {"unload_model", system_unload_model},
                                    {"update", system_update},               {"trigger", system_trigger},
                                    {"clear", system_clear},                 {"idle", system_idle}};
const LuaProperty kSystemProperties[] = {{"count", system_count, nullptr}};

// ---- EffectAttachmentSet (view)

int set_trigger(lua_State* L) {
    // A set stores no host, so the script names one as argument 2 and the event moves to argument
    // 3. Unlike the system's trigger, this one returns the set's own true or false.
    EffectAttachmentSet* s = set_arg(L, 1);
    auto* host = static_cast<EffectHost*>(LuaBinding::to_native(L, &g_effect_host_class.descriptor, 2, nullptr));
    lua_pushboolean(L, s->trigger(host, LuaBinding::check_name_arg(L, 3)));
    return 1;
}
int set_update(lua_State* L) {
    EffectAttachmentSet* s = set_arg(L, 1);
    s->update(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int set_stop_all(lua_State* L) {
    set_arg(L, 1)->stop_all();
    return 0;
}
int set_joint_count(lua_State* L) {
    lua_pushinteger(L, set_arg(L, 1)->joints.count);
    return 1;
}
// The map is a member embedded in the set, so the pointer passed on is good only as long as the
// set itself lives.
int set_joints(lua_State* L) { return push_joint_effects_map(L, &set_arg(L, 1)->joints); }
const LuaMethod kSetMethods[] = {
    {"trigger", set_trigger}, {"update", set_update}, {"stop_all", set_stop_all}, {"joints", set_joints}};
const LuaProperty kSetProperties[] = {{"joint_count", set_joint_count, nullptr}};

// These numbers must agree with the constants the native code uses for EffectEventRule::follow:
// stay is kFollowDetached (5) and none is kFollowNone (7). Renumbering one side alone would make
// scripts select a different mode.
const LuaEnumValue kFollowModes[] = {{"joint_a", 0}, {"joint_b", 1}, {"joint_c", 2}, {"still_a", 3},
                                     {"follow", 4},  {"stay", 5},    {"lead", 6},    {"none", 7}};
// The values are those of AttachedEffect::space. With 0 an effect takes the joint's full
// transform; with 1 it still moves with the joint's position but takes identity rows in place of
// the joint's rotation.
const LuaEnumValue kSpaces[] = {{"joint", 0}, {"world", 1}};

// ---- replay channels: a target object and a channel name, then `system`

int set_system(lua_State* L, int arg, void* field) {
    *static_cast<void**>(field) =
        lua_isnil(L, arg) ? nullptr : LuaBinding::to_native(L, &g_effect_attachment_system_class.descriptor, arg, nullptr);
    return 0;
}
int push_system(lua_State* L, const void* field) {
    // The value assigned, itself: a system its host freed since reads as destroyed.
    if (LuaBinding::push_kept_member(L, field, &g_effect_attachment_system_class.descriptor, *static_cast<void* const*>(field)))
        return 1;
    // Reached when no kept value could be pushed for this field; the pointer stored in the channel
    // is then wrapped directly.
    return LuaBinding::push_object(L, &g_effect_attachment_system_class.descriptor, *static_cast<void* const*>(field));
}
// Both channels keep `system` in the word after their base part.
constexpr int32_t kChannelSystemOffset = 32;
// Shared by both channel classes, which is why system must lie at the same offset in each. The
// setter and getter receive the address of that word, not the channel, and so read and write a
// pointer through it.
void channel_members(LuaClassBuilder& b) { b.add_member("system", kChannelSystemOffset, set_system, push_system); }

// The constructor converts a registry and a host, load_skeleton converts a pose, and the loads
// hand out sets, so the system class depends on all four.
LuaBoundClass* const kSystemPrerequisites[] = {&g_effect_host_class, &g_service_registry_class, &g_effect_attachment_set_class,
                                               &g_pose_class};
LuaBoundClass* const kChannelPrerequisites[] = {&g_effect_attachment_system_class};

LuaBoundClass* const kSetPrerequisites[] = {&g_joint_effects_map_class, &g_effect_host_class};
// Has no constructor, size or destructor: scripts obtain sets from a load, and the owning system
// is what frees them.
const LuaClassSpec kSetSpec{.name = "EffectAttachmentSet",
                            .bound = &g_effect_attachment_set_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .methods = kSetMethods,
                            .properties = kSetProperties,
                            .prerequisites = kSetPrerequisites};
// The argument count of 2 matches construct_system, which reads the registry at first and the host
// at first + 1. Size, constructor and destructor belong together, as the binding supplies the
// memory.
const LuaClassSpec kSystemSpec{.name = "EffectAttachmentSystem",
                               .bound = &g_effect_attachment_system_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<EffectAttachmentSystem>,
                               .construct = construct_system,
                               .ctor_arg_count = 2,
                               .destruct = destruct_system,
                               .methods = kSystemMethods,
                               .properties = kSystemProperties,
                               .prerequisites = kSystemPrerequisites};
const LuaClassSpec kFollowSpec{.name = "AttachmentFollowMode", .bound = &g_attachment_follow_mode_class,
                               .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kFollowModes};
const LuaClassSpec kSpaceSpec{.name = "AttachmentSpace", .bound = &g_attachment_space_class, .storage = kLuaStorageEnum,
                              .alignment = 4, .enum_values = kSpaces};
const LuaClassSpec kWriterSpec =
    target_ref_class<EffectReplayWriter>("EffectReplayWriter", &g_effect_replay_writer_class, &g_named_target_ref_class,
                                         channel_members, kChannelPrerequisites);
const LuaClassSpec kReaderSpec =
    target_ref_class<EffectReplayReader>("EffectReplayReader", &g_effect_replay_reader_class,
                                         &g_named_target_ref_ex_class, channel_members, kChannelPrerequisites);

LUA_REGISTER_CLASS(kSetSpec);
LUA_REGISTER_CLASS(kSystemSpec);
LUA_REGISTER_CLASS(kFollowSpec);
LUA_REGISTER_CLASS(kSpaceSpec);
LUA_REGISTER_CLASS(kWriterSpec);
LUA_REGISTER_CLASS(kReaderSpec);

// The offset of 32 is a bare number to the class builder, so it is tied to the layout here.
// NamedTargetRef ends exactly at 32, while NamedTargetRefEx is 40 bytes long, which puts offset 32
// at its last 8 bytes. Resizing either base stops the build instead of letting set_system
// overwrite another field.
static_assert(sizeof(NamedTargetRef) == kChannelSystemOffset && sizeof(NamedTargetRefEx) == kChannelSystemOffset + 8);

}  // namespace

// The host's forwarding methods (entered in the host's class).

int effect_host_load_skeleton(lua_State* L) { return load_skeleton_on(L, lua_self<EffectHost>(L, g_effect_host_class)->attachments()); }
// Argument 1 is the host here, so the shared function keeps the model's value with the host and
// not with its system. A host without a system passes null and the script gets nil.
int effect_host_load_model(lua_State* L) { return load_model_on(L, lua_self<EffectHost>(L, g_effect_host_class)->attachments()); }
int effect_host_unload_model(lua_State* L) { return unload_model_on(L, lua_self<EffectHost>(L, g_effect_host_class)->attachments()); }
int effect_host_trigger(lua_State* L) { return trigger_on(L, lua_self<EffectHost>(L, g_effect_host_class)->attachments()); }
int effect_host_remove_set(lua_State* L) {
    EffectHost* h = lua_self<EffectHost>(L, g_effect_host_class);
    EffectAttachmentSet* s = set_arg(L, 2);
    if (h->attachments()) h->attachments()->unload_set(s);
    // Must name the same owner as the load did: sets loaded through the host have their pose or
    // model kept with the host's value, which is argument 1 here too.
    LuaBinding::keep_with_owner(L, 1, s, 0);
    return 0;
}
int effect_host_clear_attachments(lua_State* L) {
    EffectHost* h = lua_self<EffectHost>(L, g_effect_host_class);
    if (h->attachments()) h->attachments()->clear();
    return 0;
}
int effect_host_attachments(lua_State* L) {
    EffectHost* h = lua_self<EffectHost>(L, g_effect_host_class);
    if (!h->attachments()) {
        lua_pushnil(L);
        return 1;
    }
    // One value for the host's system, which reads as destroyed once the host's shutdown frees it.
    return LuaBinding::push_handed_out(L, g_effect_attachment_system_class, h->attachments());
}
