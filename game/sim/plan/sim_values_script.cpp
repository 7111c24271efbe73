// Script classes of the small value records of the match world: MotionSample, Component2976 (a
// candidate holder), CurveKey and Component1408 (a timed curve), Component96V, SlotDef, the
// sixteen-value enumeration Enum16 and the TrackingSample view.
#include <cstring>

#include "game/data/tags/tag_number.h"
#include "game/sim/mask128_script.h"
#include "game/sim/plan/candidate_script.h"
#include "game/sim/plan/path_slot.h"
#include "game/sim/plan/plan_records.h"
#include "game/sim/plan/sim_values.h"
#include "game/sim/plan/tracking_records.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"
#include "anim/clips/anim_clip.h"
#include "script/modules/key_joints.h"

// Describes the match world's records to scripts: a static LuaClassSpec per class joins its bound
// class global, construct and destruct hooks, a function that lists its fields, and a method
// table, and LUA_REGISTER_CLASS registers it. Methods fetch their record with lua_self, work on it
// in place and push results through the descriptor of another bound class. Specs therefore name
// the classes they push as prerequisites. Most fields are bound by byte offset, so a change to a
// struct reaches scripts through offsetof and not through a second table.
LuaBoundClass g_motion_sample_class;
LuaBoundClass g_component2976_class;
LuaBoundClass g_curve_key_class;
LuaBoundClass g_component1408_class;
LuaBoundClass g_component96v_class;
LuaBoundClass g_slot_def_class;
LuaBoundClass g_enum16_class;
LuaBoundClass g_tracking_sample_class;

namespace {

using namespace member_kinds;
// Shared prerequisites of MotionSample, CurveKey, Component96V and TrackingSample, whose fields or
// methods hand out vectors and 64-bit values. A new member of another class needs its own list.
LuaBoundClass* const kValues[] = {&g_float2_value_class, &g_float4_value_class, &g_int64_value_class};

// ---- MotionSample.
void motion_members(LuaClassBuilder& b) {
    add_vec2_field_readonly(b, offsetof(MotionSample, position), "position");
    add_vec2_field_readonly(b, offsetof(MotionSample, direction), "direction");
    add_vec2_field_readonly(b, offsetof(MotionSample, velocity), "velocity");
    add_value8_field_readonly(b, offsetof(MotionSample, time), "time");
}
// Leaves the blank motion that a fresh Component2976 also holds. Time is -1 and not 0, so an unset
// sample differs from one taken at time 0.
void construct_motion(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) {
    *static_cast<MotionSample*>(p) = MotionSample{{0, 0}, {0, 0}, {0, 0}, -1};
}
const LuaClassSpec kMotionSpec = lua_value_class<MotionSample>(
    {.name = "MotionSample",
     .bound = &g_motion_sample_class,
     .alignment = 16,
     .construct = construct_motion,
     .members = motion_members,
     .prerequisites = kValues,
     .size_method = true});
LUA_REGISTER_CLASS(kMotionSpec);

// ---- Component2976: owned, so that its candidate's map storage is freed with it.
void construct_holder(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { Component2976::init(static_cast<Component2976*>(p)); }
// The owner, motion, keys and flags are plain values, so the candidate is the only part with
// something to give back.
void destruct_holder(LuaClassDescriptor*, void* p) { Component2896::release(&static_cast<Component2976*>(p)->candidate); }
// Returns the candidate or nil, never a stale one. The end time must lie after the asked time:
// with an end time of 500, asking at 499 can give the candidate while asking at 500 gives nil, as
// does a candidate without a target.
int holder_live(lua_State* L) {
    const auto* c = lua_self<Component2976>(L, g_component2976_class);
    if (!candidate_live_at(c->candidate, lua_check_int64(L, 2))) {
        lua_pushnil(L);
        return 1;
    }
    return push_candidate_copy(L, c->candidate);
}
void holder_members(LuaClassBuilder& b) {
    add_value8_field_readonly(b, offsetof(Component2976, owner), "owner");
    // The motion is pushed as a MotionSample, which is why that class is a prerequisite. The keys
    // and flag_c get no script member.
    b.add_value_field_readonly<g_motion_sample_class>("motion", offsetof(Component2976, motion))
        .add_bool_field_readonly("flag_a", offsetof(Component2976, flag_a))
        .add_bool_field_readonly("flag_b", offsetof(Component2976, flag_b));
}
const LuaMethod kHolderMethods[] = {{"live_candidate", holder_live}};
LuaBoundClass* const kHolderPrerequisites[] = {&g_motion_sample_class, &g_component2896_class};
const LuaClassSpec kHolderSpec{.name = "Component2976",
                               .bound = &g_component2976_class,
                               .storage = kLuaStorageObject,
                               .alignment = 16,
                               .size_of = lua_size_of<Component2976>,
                               .construct = construct_holder,
                               .destruct = destruct_holder,
                               .methods = kHolderMethods,
                               .members = holder_members,
                               .prerequisites = kHolderPrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kHolderSpec);

// ---- CurveKey and Component1408.
void key_members(LuaClassBuilder& b) {
    add_value8_field_readonly(b, offsetof(CurveKey, time), "time");
    b.field_readonly("value", &CurveKey::value);
}
const LuaClassSpec kKeySpec = lua_value_class<CurveKey>(
    {.name = "CurveKey",
     .bound = &g_curve_key_class,
     .alignment = 8,
     .members = key_members,
     .prerequisites = kValues,
     .size_method = true});
LUA_REGISTER_CLASS(kKeySpec);

Component1408* curve_self(lua_State* L) { return lua_self<Component1408>(L, g_component1408_class); }
void construct_curve(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { Component1408::init(static_cast<Component1408*>(p)); }
// Keys lie inside the record, so there is nothing to free. Zeroing the counts makes any later read
// see an empty curve.
void destruct_curve(LuaClassDescriptor*, void* p) {
    auto* c = static_cast<Component1408*>(p);
    c->entry_count = c->key_count = 0;
}
// With keys (0, 1.0) and (100, 3.0), time 50 gives 2.0, time -5 gives 1.0 and time 200 gives 3.0.
int curve_value_at(lua_State* L) {
    lua_pushnumber(L, curve_self(L)->value_at(lua_check_int64(L, 2)));
    return 1;
}
// Appends a key (time, value); false when the curve is full or the time is before the last key.
int curve_add_key(lua_State* L) {
    Component1408* c = curve_self(L);
    const int64_t t = lua_check_int64(L, 2);
    const float v = static_cast<float>(luaL_checknumber(L, 3));
    // Starts from the bounded count, not the stored one: a stored -3 counts as 0 and the new key
    // lands in slot 0, while a stored 200 counts as 80 and the append is refused.
    const int32_t n = c->keys_in_use();
    // Both the array's fixed room and the record's own key_capacity must allow the key. Times may
    // repeat but not fall, because value_at interpolates between neighbours: after a key at 10,
    // another at 10 is taken and one at 9 is refused with the curve unchanged.
    const bool ok = n < kCurveKeyCapacity && n < c->key_capacity && (n == 0 || !(t < c->keys[n - 1].time));
    if (ok) {
        // The empty braces zero the reserved bytes, which matters because the record is stored
        // byte for byte.
        c->keys[n] = CurveKey{t, v, {}};
        c->key_count = n + 1;
    }
    lua_pushboolean(L, ok);
    return 1;
}
// One step of the iteration, with the index of the next key as its only state. For two keys, index
// 0 returns 1 and keys[0], index 1 returns 2 and keys[1], and index 2 returns nil, which ends the
// loop. The count is read afresh at each step, so a key added during the loop is visited too.
int curve_next(lua_State* L) {
    const Component1408* c = curve_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= c->keys_in_use()) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    g_curve_key_class.descriptor.push(L, &g_curve_key_class.descriptor, &c->keys[i]);
    return 2;
}
int curve_keys(lua_State* L) {
    // The result is dropped; the call is there to check the self argument before the iteration is
    // set up.
    curve_self(L);
    return lua_index_iteration(L, curve_next);
}
void curve_members(LuaClassBuilder& b) { add_value8_field_readonly(b, offsetof(Component1408, owner), "owner"); }
const LuaMethod kCurveMethods[] = {{"value_at", curve_value_at}, {"add_key", curve_add_key}, {"keys", curve_keys}};
LuaBoundClass* const kCurvePrerequisites[] = {&g_curve_key_class};
const LuaClassSpec kCurveSpec = lua_value_class<Component1408>(
    {.name = "Component1408",
     .bound = &g_component1408_class,
     .alignment = 16,
     .construct = construct_curve,
     .destruct = destruct_curve,
     .methods = kCurveMethods,
     .members = curve_members,
     .prerequisites = kCurvePrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kCurveSpec);

// ---- Component96V: five vectors.
void v96_members(LuaClassBuilder& b) {
    b.add_value_field<g_float4_value_class>("vector_a", offsetof(Component96V, vector_a));
    static const char* const kNames[4] = {"vector_b", "vector_c", "vector_d", "vector_e"};
    // The four vectors lie 16 bytes apart from offset 32, so vector_b is at 32, vector_c at 48,
    // vector_d at 64 and vector_e at 80. The 16 bytes between vector_a and vector_b are left
    // without a member.
    for (int i = 0; i < 4; ++i)
        b.add_value_field<g_float4_value_class>(kNames[i], static_cast<int32_t>(offsetof(Component96V, vectors) + 16 * i));
}
const LuaClassSpec kV96Spec = lua_value_class<Component96V>(
    {.name = "Component96V",
     .bound = &g_component96v_class,
     .alignment = 16,
     .members = v96_members,
     .prerequisites = kValues});
LUA_REGISTER_CLASS(kV96Spec);

// ---- SlotDef: two tags, a vector and fourteen values (the int32 at 76 as an integer).
void slot_def_members(LuaClassBuilder& b) {
    add_tag_number_field(b, "code_a", offsetof(SlotDef, code_a));
    add_tag_number_field(b, "code_b", offsetof(SlotDef, code_b));
    b.add_value_field<g_float4_value_class>("vector", offsetof(SlotDef, vector))
        .field("angle_y", &SlotDef::angle_y)
        .field("angle_x", &SlotDef::angle_x)
        .field("side_offset", &SlotDef::side_offset)
        .field("forward_offset", &SlotDef::forward_offset)
        .field("height", &SlotDef::height)
        .field("reach", &SlotDef::reach);
    static const char* const kParams[4] = {"param_1", "param_2", "param_3", "param_4"};
    for (int i = 0; i < 4; ++i) b.add_float_field(kParams[i], static_cast<int32_t>(offsetof(SlotDef, params) + 4 * i));
    b.field("lead_seconds", &SlotDef::lead_seconds)
        .field("code_c", &SlotDef::code_c)
        .field("align_limit", &SlotDef::align_limit)
        .field("min_speed", &SlotDef::min_speed);
}
// Zeroes the whole record except the eight bytes of reserved_a, which are carried around the
// memset and keep what the storage held. The defaults that are not zero must be set after the
// memset, or it would wipe them.
void construct_slot_def(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) {
    auto* d = static_cast<SlotDef*>(p);
    uint8_t unbound[8];
    std::memcpy(unbound, d->reserved_a, sizeof unbound);
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    std::memcpy(d->reserved_a, unbound, sizeof unbound);
    d->code_a = d->code_b = kTagNumberCount;
    d->align_limit = 75.0f;
}
LuaBoundClass* const kSlotDefPrerequisites[] = {&g_tag_number_enum, &g_float4_value_class};
const LuaClassSpec kSlotDefSpec = lua_value_class<SlotDef>(
    {.name = "SlotDef",
     .bound = &g_slot_def_class,
     .alignment = 16,
     .construct = construct_slot_def,
     .members = slot_def_members,
     .prerequisites = kSlotDefPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kSlotDefSpec);

// ---- Enum16.
const LuaEnumValue kEnum16[] = {{"V0", 0},  {"V1", 1},  {"V2", 2},   {"V3", 3},   {"V4", 4},   {"V5", 5},
                                {"V6", 6},  {"V7", 7},  {"V8", 8},   {"V9", 9},   {"V10", 10}, {"V11", 11},
                                {"V12", 12}, {"V13", 13}, {"V14", 14}, {"V15", 15}};
const LuaClassSpec kEnum16Spec{.name = "Enum16",
                               .bound = &g_enum16_class,
                               .storage = kLuaStorageEnum,
                               .alignment = 4,
                               .to_native = value4_to_native,
                               .enum_values = kEnum16,
                               .enum_default = &kEnum16[0]};
LUA_REGISTER_CLASS(kEnum16Spec);

// ---- TrackingSample: its clip name and its decoded position (in the range the build packs it
// with, kSamplePositionScale).
int push_clip_name(lua_State* L, const void* field) {
    const NameHandle* name;
    std::memcpy(&name, field, sizeof name);
    if (!name) {
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, name->c_str(), name->length());
    }
    return 1;
}
int sample_position(lua_State* L) {
    const auto* s = lua_self<TrackingSample>(L, g_tracking_sample_class);
    float v[4];
    PackedVector::decode_one(s->packed_position, v);
    // Only x, y and z carry the position. The fourth lane that decode_one fills is overwritten
    // with 0, the same result tracking_sample_position gives native code.
    for (int k = 0; k < 3; ++k) v[k] *= kSamplePositionScale;
    v[3] = 0.0f;
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, v);
}
// The packed rotation as a quaternion (x, y, z, w).
int sample_rotation(lua_State* L) {
    const auto* s = lua_self<TrackingSample>(L, g_tracking_sample_class);
    float q[4];
    quat_unpack32(s->packed_rotation).store(q);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, q);
}
void tracking_members(LuaClassBuilder& b) {
    b.add_member("clip", &TrackingSample::clip, nullptr, push_clip_name)
        .field_readonly("key_time", &TrackingSample::key_time);
}
const LuaMethod kTrackingMethods[] = {{"position", sample_position}, {"rotation", sample_rotation}};
const LuaClassSpec kTrackingSpec = lua_value_class<TrackingSample>(
    {.name = "TrackingSample",
     .bound = &g_tracking_sample_class,
     .alignment = 16,
     .methods = kTrackingMethods,
     .members = tracking_members,
     .prerequisites = kValues});
// The entry class of a tracking record's sample list is TrackingSample: TrackEntry48 is its
// second name.
const LuaClassSpec kTrackEntrySpec{.name = "TrackEntry48", .bound = &g_tracking_sample_class, .shared = true};
LUA_REGISTER_CLASS(kTrackingSpec);
LUA_REGISTER_CLASS(kTrackEntrySpec);

}  // namespace
