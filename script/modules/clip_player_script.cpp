// Script classes of the clip player: ClipPlayer, ClipWeight, ClipWeightArray and ClipBlend, and the
// argument classes they take (ClipTable, ClipLibrary, RigAsset objects made by native code).
#include <new>

#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_record_array.h"
#include "script/binding/value_classes.h"
#include "script/modules/clip_player.h"
#include "script/modules/clip_tables.h"

extern LuaBoundClass g_pose_class;
extern LuaBoundClass g_quat_transform_class;

// Each of these is tied to its script class by the bound member of a spec further down, and the
// bindings reach the class descriptors through them.
LuaBoundClass g_clip_player_class;
LuaBoundClass g_clip_weight_class;
LuaBoundClass g_clip_weight_array_class;
LuaBoundClass g_clip_blend_class;
LuaBoundClass g_clip_table_class;
LuaBoundClass g_clip_library_class;
LuaBoundClass g_rig_asset_class;

namespace {

// The player bindings get their object here. Self is stack index 1, so script arguments count from
// index 2.
ClipPlayer* player_self(lua_State* L) { return lua_self<ClipPlayer>(L, g_clip_player_class); }
const ClipTable* table_arg(lua_State* L, int arg) {
    return static_cast<const ClipTable*>(LuaBinding::to_native(L, &g_clip_table_class.descriptor, arg, nullptr));
}
const Pose* pose_arg(lua_State* L, int arg) { return static_cast<const Pose*>(LuaBinding::to_native(L, &g_pose_class.descriptor, arg, nullptr)); }
// The result of push is returned to Lua as the number of results. Callers pass the address of a
// local or temporary, so the value has to be copied during the push.
int push_transform(lua_State* L, const QuatTransform& t) { return g_quat_transform_class.descriptor.push(L, &g_quat_transform_class.descriptor, &t); }
int push_weight(lua_State* L, const ClipWeight& w) { return g_clip_weight_class.descriptor.push(L, &g_clip_weight_class.descriptor, &w); }
// Keeps the low 32 bits, so a script may pass a key as signed or unsigned: -1 and 4294967295 name
// the same key.
uint32_t key_arg(lua_State* L, int arg) { return static_cast<uint32_t>(static_cast<uint64_t>(luaL_checkinteger(L, arg))); }

// ---- ClipPlayer ----
int player_attach(lua_State* L) {
    ClipPlayer* p = player_self(L);
    const char* name = luaL_checkstring(L, 2);
    auto* library = static_cast<ClipLibrary*>(LuaBinding::to_native(L, &g_clip_library_class.descriptor, 3, nullptr));
    auto* target = static_cast<RigAsset*>(LuaBinding::to_native(L, &g_rig_asset_class.descriptor, 4, nullptr));
    auto* groups = static_cast<const ClipGroupTable*>(LuaBinding::to_native(L, &g_clip_group_table_class.descriptor, 5, nullptr));
    const ClipTable* table = table_arg(L, 6);
    const float rate = static_cast<float>(luaL_checknumber(L, 7));
    lua_pushboolean(L, p->start(name, library, target, groups, table, rate));
    return 1;
}
// A key the current clip did not add is ignored without an error, so scripts must start the clip
// before setting its parameters.
int player_set_float(lua_State* L) {
    player_self(L)->set_param_float(key_arg(L, 2), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}
// An absent key reads as 0, which a script cannot tell from a stored 0.
int player_get_float(lua_State* L) {
    lua_pushnumber(L, player_self(L)->get_param_float(key_arg(L, 2)));
    return 1;
}
// Shares its slots with the float parameters, so a script must read a key back with the getter of
// the type it wrote.
int player_set_int(lua_State* L) {
    player_self(L)->set_param_int(key_arg(L, 2), lua_check_int32(L, 3));
    return 0;
}
int player_get_int(lua_State* L) {
    lua_pushinteger(L, player_self(L)->get_param_int(key_arg(L, 2)));
    return 1;
}
// Takes the table, joint name and phase. No pose is involved here, and an empty blend pushes the
// identity transform.
int player_sample_joint(lua_State* L) {
    ClipPlayer* p = player_self(L);
    return push_transform(L, p->sample_joint(table_arg(L, 2), luaL_checkstring(L, 3), static_cast<float>(luaL_checknumber(L, 4))));
}
// The arguments are read into locals one by one, so the first bad one is the one reported; C++
// leaves the order inside a call's argument list open.
int player_evaluate_joint(lua_State* L) {
    ClipPlayer* p = player_self(L);
    const ClipTable* t = table_arg(L, 2);
    const char* joint = luaL_checkstring(L, 3);
    const float phase = static_cast<float>(luaL_checknumber(L, 4));
    // A missing sixth argument counts as false. By Lua's rules the number 0 counts as true.
    return push_transform(L, p->evaluate_joint(t, joint, phase, pose_arg(L, 5), lua_toboolean(L, 6) != 0));
}
// Shared body of the two vector methods; kind 0 and kind 1 are the choice between _a and _b.
int sample_vector(lua_State* L, int kind) {
    ClipPlayer* p = player_self(L);
    const ClipTable* t = table_arg(L, 2);
    const char* joint = luaL_checkstring(L, 3);
    const float phase = static_cast<float>(luaL_checknumber(L, 4));
    pose_arg(L, 5);
    Float4ValueA v;
    // The player writes 16 bytes through this pointer, so the value class must begin with four
    // consecutive floats from x on.
    p->sample_vector(kind, t, joint, phase, &v.x);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}
int player_sample_vector_a(lua_State* L) { return sample_vector(L, 0); }
int player_sample_vector_b(lua_State* L) { return sample_vector(L, 1); }
// Kind 0 reads the first direction and speed pair of each clip record, kind 1 in the next function
// the second pair. A player without a record for its first entry gives 0.
int player_speed_a(lua_State* L) {
    lua_pushnumber(L, player_self(L)->motion_speed(0, table_arg(L, 2)));
    return 1;
}
int player_speed_b(lua_State* L) {
    lua_pushnumber(L, player_self(L)->motion_speed(1, table_arg(L, 2)));
    return 1;
}
int player_sweep_joint(lua_State* L) {
    ClipPlayer* p = player_self(L);
    LuaBinding::to_native(L, &g_quat_transform_class.descriptor, 2, nullptr);
    const ClipTable* t = table_arg(L, 3);
    const char* joint = luaL_checkstring(L, 4);
    const Pose* pose = pose_arg(L, 5);
    luaL_checknumber(L, 6);
    luaL_checkany(L, 7);
    p->sweep_joint(t, joint, pose, nullptr, 0);
    return 0;
}
// Gives Lua two results, the 2D vector first and then the float returned by root_motion. The count
// is written out as 2 because the vector's push result is not used here.
int player_root_motion(lua_State* L) {
    ClipPlayer* p = player_self(L);
    const ClipTable* t = table_arg(L, 2);
    float d[2];
    const float heading = p->root_motion(t, static_cast<float>(luaL_checknumber(L, 3)), static_cast<float>(luaL_checknumber(L, 4)),
                                         static_cast<float>(luaL_checknumber(L, 5)), d);
    const Float2ValueA v{d[0], d[1]};
    g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
    lua_pushnumber(L, heading);
    return 2;
}
// Gives nil if the first clip lacks the event or has zero duration, since 0 is a valid phase and
// could not signal a failure.
int player_event_phase(lua_State* L) {
    ClipPlayer* p = player_self(L);
    const char* event = luaL_checkstring(L, 2);
    const ClipTable* t = table_arg(L, 3);
    float from = 0.0f, phase = 0.0f;
    // A missing or nil start is passed on as a null pointer, which leaves the choice of the
    // default start to event_phase. Any other value must be a number.
    const bool has_from = !lua_isnoneornil(L, 4);
    if (has_from) from = static_cast<float>(luaL_checknumber(L, 4));
    if (!p->event_phase(t, event, has_from ? &from : nullptr, &phase)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, phase);
    return 1;
}
// Reports the stored count as it is, whereas the entry properties below test used().
int player_count(lua_State* L) {
    lua_pushinteger(L, player_self(L)->blend.count);
    return 1;
}
// Computed from the blend on each read, so it follows changes of weights and entries.
int player_duration(lua_State* L) {
    lua_pushnumber(L, player_self(L)->blend.effective_duration());
    return 1;
}
// The index is zero-based. Past the used entries the property reads as nil, so scripts can test
// for an entry without asking for the count. The weight is pushed as a copy, so changing it does
// not alter the player's blend.
int push_entry(lua_State* L, int i) {
    ClipPlayer* p = player_self(L);
    if (i >= p->blend.used()) {
        lua_pushnil(L);
        return 1;
    }
    return push_weight(L, p->blend.entries.entries[i]);
}
// Only the first four of the six blend entries have a property.
int player_first(lua_State* L) { return push_entry(L, 0); }
int player_second(lua_State* L) { return push_entry(L, 1); }
int player_third(lua_State* L) { return push_entry(L, 2); }
int player_fourth(lua_State* L) { return push_entry(L, 3); }

// These names are what scripts call, so renaming one breaks its callers. The names ending in _a
// and _b lead to the same player methods with kind 0 and 1.
const LuaMethod kPlayerMethods[] = {
    {"attach", player_attach},           {"set_param_float", player_set_float}, {"get_param_float", player_get_float},
    {"set_param_int", player_set_int},   {"get_param_int", player_get_int},     {"sample_joint", player_sample_joint},
    {"evaluate_joint", player_evaluate_joint}, {"sample_vector_a", player_sample_vector_a},
    {"sample_vector_b", player_sample_vector_b}, {"motion_speed_a", player_speed_a}, {"motion_speed_b", player_speed_b},
    {"sweep_joint", player_sweep_joint}, {"root_motion", player_root_motion},   {"event_phase", player_event_phase}};
const LuaProperty kPlayerProperties[] = {{"count", player_count, nullptr},   {"duration", player_duration, nullptr},
                                         {"first", player_first, nullptr},   {"second", player_second, nullptr},
                                         {"third", player_third, nullptr},   {"fourth", player_fourth, nullptr}};

// ---- ClipWeight ----
ClipWeight* weight_self(lua_State* L) { return lua_self<ClipWeight>(L, g_clip_weight_class); }
// The temporary ClipRef lives until the end of the statement, and lua_pushstring copies the text
// before that, so no pointer into it remains.
int weight_clip_name(lua_State* L) {
    const ClipWeight* w = weight_self(L);
    lua_pushstring(L, ClipRef{w->clip_hash, w->clip_index, {}}.name());
    return 1;
}
// describe hands over a name handle that this function must release. The release has to follow the
// push, which copies the text into Lua; the explicit length keeps the text whole even with a zero
// byte inside.
int weight_describe(lua_State* L) {
    const ClipWeight* w = weight_self(L);
    NameHandle* text = ClipRef{w->clip_hash, w->clip_index, {}}.describe();
    lua_pushlstring(L, text->c_str(), text->length());
    name_release(text);
    return 1;
}
// Scripts may change only the direction; weight and duration are read-only. To bring a changed
// direction into an array, the weight must be stored back at its position.
void weight_members(LuaClassBuilder& b) {
    b.field_readonly("weight", &ClipWeight::weight)
        .field("direction", &ClipWeight::direction)
        .field_readonly("duration", &ClipWeight::duration);
}
// Also registered as __tostring, so tostring and print show the same text as describe.
const LuaMethod kWeightMethods[] = {{"describe", weight_describe}, {"__tostring", weight_describe}};
const LuaProperty kWeightProperties[] = {{"clip_name", weight_clip_name, nullptr}};

// ---- ClipWeightArray ----
// Six fixed positions, each checked; weights go in and come out as copies.
struct WeightArrayTraits {
    using View = ClipWeightArray;
    using Element = ClipWeight;
    static constexpr const char* kName = "ClipWeightArray";
    static constexpr const char* kTableKey = "values";
    static LuaBoundClass& bound() { return g_clip_weight_array_class; }
    // The message in position spells out the range, so a change of kCount has to stop the build
    // until that text is changed too.
    static_assert(ClipWeightArray::kCount == 6, "the position error names the range");
    static int32_t count(const View&) { return ClipWeightArray::kCount; }
    // Turns a script index from 1 to 6 into a native one from 0 to 5. The range is tested on the
    // full lua_Integer before narrowing; otherwise 4294967297 would be cut down to 1 and accepted.
    static int32_t position(lua_State* L, int arg, int32_t) {
        const lua_Integer i = luaL_checkinteger(L, arg);
        luaL_argcheck(L, i >= 1 && i <= ClipWeightArray::kCount, arg, "index 1 to 6 expected");
        return static_cast<int32_t>(i - 1);
    }
    static void push(lua_State* L, const View& a, int32_t i) { push_weight(L, a.entries[i]); }
    // Returned by value, so the array never refers to the script's weight object and later changes
    // to that object do not reach the array.
    static Element take(lua_State* L, int arg) {
        return *static_cast<const ClipWeight*>(LuaBinding::to_native(L, &g_clip_weight_class.descriptor, arg, nullptr));
    }
    static void set(View& a, int32_t i, const Element& w) { a.entries[i] = w; }
};
using WeightScriptArray = ScriptRecordArray<WeightArrayTraits>;

// ---- ClipBlend ----
int blend_duration(lua_State* L) {
    lua_pushnumber(L, lua_self<ClipBlend>(L, g_clip_blend_class)->effective_duration());
    return 1;
}
// The entries field is exposed through the array's script class, which is why the prerequisites of
// the blend name that class.
void blend_members(LuaClassBuilder& b) { b.add_value_field<g_clip_weight_array_class>("entries", offsetof(ClipBlend, entries)); }
const LuaProperty kBlendProperties[] = {{"duration", blend_duration, nullptr}};

// Suits only types for which all bytes zero is a valid value. Constructor arguments from the
// script are ignored. Note that a zeroed weight has clip index 0, not the -1 that a new player
// uses for no clip.
template <typename T>
void construct_zero(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(T));
}

// Lists the classes whose descriptors the player bindings take as arguments or push as results. A
// new binding that uses another class should add it here.
LuaBoundClass* const kPlayerPrerequisites[] = {&g_clip_weight_class, &g_clip_table_class, &g_clip_library_class,
                                               &g_rig_asset_class, &g_clip_group_table_class, &g_pose_class,
                                               &g_quat_transform_class, &g_float4_value_class, &g_float2_value_class};
// Shared by the array and blend specs: an array pushes and takes weights, and a blend exposes its
// array.
LuaBoundClass* const kBlendPrerequisites[] = {&g_clip_weight_array_class, &g_clip_weight_class};

// This spec and the next two give no size, constructor or push function. Their classes serve as
// argument types, for objects that native code supplies.
const LuaClassSpec kClipTableSpec{.name = "ClipTable", .bound = &g_clip_table_class, .storage = kLuaStorageObject, .alignment = 4};
const LuaClassSpec kClipLibrarySpec{.name = "ClipLibrary", .bound = &g_clip_library_class, .storage = kLuaStorageObject};
const LuaClassSpec kRigAssetSpec{.name = "RigAsset", .bound = &g_rig_asset_class, .storage = kLuaStorageObject};
// A value class: scripts get copies, and a new object starts as zero bytes. The size comes from
// the C++ type, so it follows changes to the struct.
const LuaClassSpec kWeightSpec{.name = "ClipWeight",
                               .bound = &g_clip_weight_class,
                               .storage = kLuaStorageObject,
                               .alignment = 4,
                               .size_of = lua_size_of<ClipWeight>,
                               .to_native = lua_value_to_native<ClipWeight>,
                               .push = lua_value_push<ClipWeight>,
                               .construct = construct_zero<ClipWeight>,
                               .trivial = true,
                               .methods = kWeightMethods,
                               .properties = kWeightProperties,
                               .members = weight_members};
// Methods and properties come from the generic record array, which works through the traits above;
// only the range check and the copying in and out are specific to weights.
const LuaClassSpec kArraySpec{.name = "ClipWeightArray",
                              .bound = &g_clip_weight_array_class,
                              .storage = kLuaStorageObject,
                              .alignment = 4,
                              .size_of = lua_size_of<ClipWeightArray>,
                              .to_native = lua_value_to_native<ClipWeightArray>,
                              .push = lua_value_push<ClipWeightArray>,
                              .construct = construct_zero<ClipWeightArray>,
                              .trivial = true,
                              .shared = true,
                              .methods = WeightScriptArray::kFixedMethods,
                              .properties = WeightScriptArray::kProperties,
                              .prerequisites = kBlendPrerequisites};
// Has no methods, only the computed duration and the entries field.
const LuaClassSpec kBlendSpec{.name = "ClipBlend",
                              .bound = &g_clip_blend_class,
                              .storage = kLuaStorageObject,
                              .alignment = 4,
                              .size_of = lua_size_of<ClipBlend>,
                              .to_native = lua_value_to_native<ClipBlend>,
                              .push = lua_value_push<ClipBlend>,
                              .construct = construct_zero<ClipBlend>,
                              .trivial = true,
                              .properties = kBlendProperties,
                              .members = blend_members,
                              .prerequisites = kBlendPrerequisites};
// Runs the real constructor instead of zeroing, because a zeroed player would have clip index 0,
// rate 0 and parameter arrays of capacity 0. It has no push or to_native function, unlike the
// value classes above, so players are reached through their own script object.
const LuaClassSpec kPlayerSpec{.name = "ClipPlayer",
                               .bound = &g_clip_player_class,
                               .storage = kLuaStorageObject,
                               .alignment = 4,
                               .size_of = lua_size_of<ClipPlayer>,
                               .construct = lua_construct_default<ClipPlayer>,
                               .destruct = lua_destruct<ClipPlayer>,
                               .methods = kPlayerMethods,
                               .properties = kPlayerProperties,
                               .prerequisites = kPlayerPrerequisites};
// The order follows the prerequisite lists: weight before array, array before blend, and the
// player last.
LUA_REGISTER_CLASS(kClipTableSpec);
LUA_REGISTER_CLASS(kClipLibrarySpec);
LUA_REGISTER_CLASS(kRigAssetSpec);
LUA_REGISTER_CLASS(kWeightSpec);
LUA_REGISTER_CLASS(kArraySpec);
LUA_REGISTER_CLASS(kBlendSpec);
LUA_REGISTER_CLASS(kPlayerSpec);

}  // namespace
