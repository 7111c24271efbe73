// Clip references and the rotation packer; the integer-set value class and the angle packer.
#include "game/bindings/clip_ref.h"
#include "game/bindings/tunables_group.h"

#include <algorithm>
#include <cmath>

#include "anim/clips/anim_clip.h"
#include "game/sim/plan/action_def_script.h"
#include "game/types/int_hash_set.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"


namespace clip_ref {
void set_clip_name(ActionDefPart& part, NameHandle* name) {
    if (NameHandle* old = clip_name(part)) name_release(old);
    put(part, kClipName, name);
    put(part, kClipHash, fnv1a_lower(name));
}
void set_alternate_name(ActionDefPart& part, NameHandle* name) {
    if (NameHandle* old = alternate_name(part)) name_release(old);
    put(part, kAltName, name);
    put(part, kAltHash, fnv1a_lower(name));
}
void release_names(ActionDefPart& part) {
    if (NameHandle* n = clip_name(part)) name_release(n);
    if (NameHandle* n = alternate_name(part)) name_release(n);
    put<NameHandle*>(part, kClipName, nullptr);
    put<NameHandle*>(part, kAltName, nullptr);
}
}  // namespace clip_ref

namespace {
// Angle in [0, right angle] scaled to [0, 1], clamped and truncated to a field of `top`.
uint32_t angle_field(float angle, uint32_t top) {
    float f = angle * (1.0f / kQuat32RightAngle);
    f = f >= 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;  // NaN gives 0
    return static_cast<uint32_t>(f * static_cast<float>(top));
}
// The sign flag: set for >= 0, so -0.0 counts as non-negative (NaN as negative).
uint32_t non_negative(float v) { return v >= 0.0f ? 1u : 0u; }
}  // namespace

void pack_rotation32(const float q[4], uint32_t* destination) {
    const float ax = std::fabs(q[0]), ay = std::fabs(q[1]), az = std::fabs(q[2]), aw = std::fabs(q[3]);
    const float a = aw > kRotationEpsilon ? std::atan(std::sqrt(ax * ax + ay * ay + az * az) / aw) : kRotationDefaultAngle;
    const float b = az > kRotationEpsilon ? std::atan(std::sqrt(ax * ax + ay * ay) / az) : kRotationDefaultAngle;
    const float c = ay > kRotationEpsilon ? std::atan(ax / ay) : kRotationDefaultAngle;
    const uint32_t fa = angle_field(a, kQuat32MaxA), fb = angle_field(b, kQuat32MaxBC), fc = angle_field(c, kQuat32MaxBC);
    const uint32_t signs = non_negative(q[0]) << 13 | non_negative(q[1]) << 12 | non_negative(q[2]) << 11 |
                           non_negative(q[3]) << 10;
    *destination = (((fa | signs) << 9 | fb) << 9) | fc;
}

uint32_t turn_code_of(float angle) {
    float f = angle * kTurnAngleScale + kTurnOffset;
    f = f >= 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;  // NaN gives 0
    return static_cast<uint32_t>(f * kTurnCodeWidth);
}
float turn_code_angle(uint32_t code) { return (static_cast<float>(code) / kTurnCodeWidth - kTurnOffset) / kTurnAngleScale; }

uint32_t pack_pair_angle(const float p[2]) {
    const float y = std::clamp(p[1], -1.0f, 1.0f);
    float a = std::acos(y);
    if (p[0] >= 0.0f) a = -a;
    return turn_code_of(a);
}

int push_clip_ref(lua_State* L, const ActionDefPart* part) {
    return g_clip_ref_class.descriptor.push(L, &g_clip_ref_class.descriptor, part);
}

namespace {
// Definitions hand their parts out as clip references.
[[maybe_unused]] const bool s_parts_as_clip_refs = (g_action_def_part_push = push_clip_ref, true);
}  // namespace

namespace {

// ---- ClipRef: a view of a record inside a template's bucket.
const ActionDefPart* ref_self(lua_State* L) { return lua_self<ActionDefPart>(L, g_clip_ref_class); }
int push_stamp(lua_State* L, const void* field) {
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, field);
}
int push_clip_name(lua_State* L, const void* field) {
    const NameHandle* name;
    std::memcpy(&name, field, sizeof name);
    if (!name || name->length() == 0) {
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, name->c_str(), name->length());
    }
    return 1;
}
int ref_end_offset(lua_State* L) {
    float v[4];
    decode_anchor_word(clip_ref::get<uint32_t>(*ref_self(L), clip_ref::kEndOffset), v);
    v[3] = 0.0f;
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, v);
}
int ref_end_rotation(lua_State* L) {
    float q[4];
    quat_unpack32(clip_ref::get<uint32_t>(*ref_self(L), clip_ref::kEndRotation)).store(q);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, q);
}
int ref_kind(lua_State* L) {
    return LuaBinding::push_enum_value(L, &g_action_kind_enum.descriptor, ref_self(L)->kind());
}
void ref_members(LuaClassBuilder& b) {
    b.add_member("stamp", clip_ref::kStamp, nullptr, push_stamp).add_member("clip_name", clip_ref::kClipName, nullptr, push_clip_name);
}
const LuaProperty kRefProperties[] = {
    {"end_offset", ref_end_offset, nullptr}, {"end_rotation", ref_end_rotation, nullptr}, {kClipKindKey, ref_kind, nullptr}};
LuaBoundClass* const kRefPrerequisites[] = {&g_action_kind_enum, &g_int64_value_class, &g_float4_value_class};
// A clip reference is the part record of a template's bucket, so the class derives from the parts'
// class; the parts a definition hands out are shown through it (a reference into the definition).
constexpr LuaClassSpec kRefSpec{.name = "ClipRef",
                            .bound = &g_clip_ref_class,
                            .base = &g_action_def_part_class,
                            .alignment = 16,
                            .properties = kRefProperties,
                            .members = ref_members,
                            .prerequisites = kRefPrerequisites};

// ---- IntHashSet: a plain value; a pushed set is a new value holding a copy.
void construct_set(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<IntHashSet*>(object)->construct();
}
void init_set(uintptr_t, void* object) { static_cast<IntHashSet*>(object)->construct(); }
int push_set(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // Copied before the value is made: the allocation's collector step may run a finaliser that
    // frees what `object` points into.
    IntHashSet set;
    IntHashSet::copy(&set, static_cast<const IntHashSet*>(object));
    void* storage = LuaBinding::new_value(L, d, sizeof(IntHashSet), 0);
    IntHashSet::copy(static_cast<IntHashSet*>(storage), &set);
    return 1;
}
constexpr LuaClassSpec kSetSpec{.name = "IntHashSet",
                            .bound = &g_int_hash_set_class,
                            .storage = kLuaStorageValue,
                            .alignment = 4,
                            .size_of = lua_size_of<IntHashSet>,
                            .to_native = lua_value_to_native<IntHashSet>,
                            .push = push_set,
                            .construct = construct_set,
                            .init_default = init_set,
                            .value_size = sizeof(IntHashSet),
                            .trivial = true};

}  // namespace

const LuaClassSpec g_int_hash_set_spec = kSetSpec;

const LuaClassSpec g_clip_ref_spec = kRefSpec;
