// PointSet3's kernel and script class: three points, a value, a time and a key, all read-only.
#include "game/types/point_set3.h"

#include "game/state/jobs/job_record.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"

// The second argument hashes a string literal, not the function symbol, so renaming the kernel
// alone leaves the hash as it was.
const JobTypeDescriptor g_point_set3_job_type = make_job_type(point_set3_kernel, hash_name32("point_set3_kernel"));

// Writes field by field, so the four padding bytes between third_point (ending at 28) and time (at
// 32) keep what they held before.
void PointSet3::init(PointSet3* p) {
    p->first_point[0] = p->first_point[1] = 0.0f;
    p->value = 0.0f;
    p->second_point[0] = p->second_point[1] = 0.0f;
    p->third_point[0] = p->third_point[1] = 0.0f;
    p->time = 0;
    p->key.bits = 0;
}

// Has no inputs to read. When the output yields no pointer, nothing is written.
void point_set3_kernel(float, EntityContext*, const ComponentRef*, void*, ComponentRef* out) {
    kernel_check_size(out[0], sizeof(PointSet3));
    if (auto* p = out[0].as<PointSet3>()) PointSet3::init(p);
}


namespace {

// Construction, the default hook and the kernel share init, so a new field needs its default set
// in one place.
void construct_point_set3(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    PointSet3::init(static_cast<PointSet3*>(object));
}
void default_point_set3(uintptr_t, void* object) { PointSet3::init(static_cast<PointSet3*>(object)); }
// The points and the time are bound by byte offset, so the compiler does not check their types
// against the helper used. The key passes no setter, only a push callback, which keeps it
// read-only.
void point_set3_members(LuaClassBuilder& b) {
    using P = PointSet3;
    member_kinds::add_vec2_field_readonly(b, offsetof(P, first_point), "first_point");
    b.field_readonly("value", &P::value);
    member_kinds::add_vec2_field_readonly(b, offsetof(P, second_point), "second_point");
    member_kinds::add_vec2_field_readonly(b, offsetof(P, third_point), "third_point");
    member_kinds::add_value8_field_readonly(b, offsetof(P, time), "time");
    b.add_member("key", &P::key, nullptr, push_packedkey_member);
}
// The shared reset name: the argument must be a PointSet3, and nothing changes.
int point_set3_reset(lua_State* L) {
    (void)lua_self<PointSet3>(L, g_point_set3_class);
    return 0;
}

const LuaMethod kPointSet3Methods[] = {{"reset", point_set3_reset}};
// The value classes behind the members: two floats for the points, 64-bit integer for the time,
// packed key for the key.
LuaBoundClass* const kPointSet3Prerequisites[] = {&g_float2_value_class, &g_int64_value_class, &g_packed_key64_class};

}  // namespace

constinit const LuaClassSpec kPointSet3Spec{.name = "PointSet3",
                                            .bound = &g_point_set3_class,
                                            .storage = kLuaStorageObject,
                                            .alignment = 8,
                                            .size_of = lua_size_of<PointSet3>,
                                            .construct = construct_point_set3,
                                            .init_default = default_point_set3,
                                            .methods = kPointSet3Methods,
                                            .members = point_set3_members,
                                            .prerequisites = kPointSet3Prerequisites};
