// Small bound records of the match world: PointSet3 (three points, a value, a time and a key, all
// read-only), FloatParameterSet (15 floats, all but value_6 unset), FloatBlock22 (22 unset floats)
// and FlagValue (one flag).
#include "game/types/small_records.h"

#include <cstddef>
#include <cstdio>

#include "game/state/jobs/job_record.h"
#include "game/types/float_records.h"
#include "game/types/gameplay_constants.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"

// The job type comes first in this file so that it is the module's first start-up record.
const JobTypeDescriptor g_point_set3_job_type = make_job_type(point_set3_kernel, hash_name32("point_set3_kernel"));
namespace {
const JobTypeRegistration s_point_set3_job(g_point_set3_job_type);
}  // namespace

// The single source of an empty PointSet3: the kernel, the construct function and the default
// function all call it. It assigns field by field, so a field added to the struct must be added
// here too or it keeps whatever the memory held.
void PointSet3::init(PointSet3* p) {
    p->first_point[0] = p->first_point[1] = 0.0f;
    p->value = 0.0f;
    p->second_point[0] = p->second_point[1] = 0.0f;
    p->third_point[0] = p->third_point[1] = 0.0f;
    p->time = 0;
    p->key.bits = 0;
}

void point_set3_kernel(float, EntityContext*, const ComponentRef*, void*, ComponentRef* out) {
    kernel_check_size(out[0], sizeof(PointSet3));
    // When the output does not yield a PointSet3 the kernel writes nothing. The size is checked
    // first, against the same struct that init() fills.
    if (auto* p = out[0].as<PointSet3>()) PointSet3::init(p);
}

// Returns a pointer into a static table, so callers may keep it for the life of the program and
// must not free it.
const char* float_records::member_name(int32_t i) {
    static char names[32][12];
    // The table is filled by the initialiser of a static local, which the language runs once, on
    // the first call, even if several threads arrive together.
    static const bool built = [] {
        // The longest name, "value_31", takes 8 characters and a terminator, 9 of the 12 bytes.
        for (int j = 0; j < 32; ++j) std::snprintf(names[j], sizeof names[j], "value_%d", j);
        return true;
    }();
    (void)built;
    // The mask keeps the index inside the table by wrapping it: 32 gives "value_0" and -1 gives
    // "value_31". A record with more than 32 floats would therefore get repeated names.
    return names[i & 31];
}

// Defined ahead of the registrations at the end of the file, which write to these objects and so
// need them initialised first.
LuaBoundClass g_point_set3_class;
LuaBoundClass g_float_parameter_set_class;
LuaBoundClass g_float_block22_class;
LuaBoundClass g_flag_value_class;

namespace {

using FloatParameterSet = float_records::Floats<15>;
using FloatBlock22 = float_records::Floats<22>;
// The records are bare float arrays with no header or padding: 15 * 4 = 60 and 22 * 4 = 88 bytes.
static_assert(sizeof(FloatParameterSet) == 60 && sizeof(FloatBlock22) == 88);

struct FlagValue {
    bool flag;
};
static_assert(sizeof(FlagValue) == 1);

void construct_point_set3(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    PointSet3::init(static_cast<PointSet3*>(object));
}
void default_point_set3(uintptr_t, void* object) { PointSet3::init(static_cast<PointSet3*>(object)); }
void point_set3_members(LuaClassBuilder& b) {
    using P = PointSet3;
    member_kinds::add_vec2_field_readonly(b, offsetof(P, first_point), "first_point");
    b.add_float_field_readonly("value", offsetof(P, value));
    member_kinds::add_vec2_field_readonly(b, offsetof(P, second_point), "second_point");
    member_kinds::add_vec2_field_readonly(b, offsetof(P, third_point), "third_point");
    member_kinds::add_value8_field_readonly(b, offsetof(P, time), "time");
    // The key has its own push function and goes through the general add_member; the null stands
    // where a writer would go, which keeps it read-only like the other members.
    b.add_member("key", offsetof(P, key), nullptr, push_packedkey_member);
}
// The shared reset name: the argument must be a PointSet3, and nothing changes.
int point_set3_reset(lua_State* L) {
    (void)lua_self<PointSet3>(L, g_point_set3_class);
    return 0;
}

void construct_parameter_set(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* s = static_cast<FloatParameterSet*>(object);
    for (float& v : s->values) v = gameplay_constants::kUnsetFloat;
    // Must follow the loop, which has just set all 15 values to unset, index 6 included. A script
    // sees this one as value_6.
    s->values[6] = 0.5f;
}
// All 22 values start unset, with no exception such as the parameter set has.
void construct_block22(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    for (float& v : static_cast<FloatBlock22*>(object)->values) v = gameplay_constants::kUnsetFloat;
}
void construct_flag(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<FlagValue*>(object)->flag = false;
}
// Offset 0 is right because flag is the only field of FlagValue; a field placed before it would
// call for offsetof.
void flag_members(LuaClassBuilder& b) { b.add_bool_field("flag", 0); }

const LuaMethod kPointSet3Methods[] = {{"reset", point_set3_reset}};
// One class for each kind of member that is not a plain float: the points, the time and the key.
LuaBoundClass* const kPointSet3Prerequisites[] = {&g_float2_value_class, &g_int64_value_class, &g_packed_key64_class};
const LuaClassSpec kPointSet3Spec{.name = "PointSet3",
                                  .bound = &g_point_set3_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<PointSet3>,
                                  .construct = construct_point_set3,
                                  .init_default = default_point_set3,
                                  .methods = kPointSet3Methods,
                                  .members = point_set3_members,
                                  .prerequisites = kPointSet3Prerequisites};
// Gives no init_default, unlike PointSet3, so the starting values, the 0.5 among them, are written
// by the construct function alone. The two specs below do the same.
const LuaClassSpec kFloatParameterSetSpec{.name = "FloatParameterSet",
                                          .bound = &g_float_parameter_set_class,
                                          .storage = kLuaStorageObject,
                                          .alignment = 4,
                                          .size_of = lua_size_of<FloatParameterSet>,
                                          .construct = construct_parameter_set,
                                          .members = float_records::add_members<15>,
                                          .size_method = true};
const LuaClassSpec kFloatBlock22Spec{.name = "FloatBlock22",
                                     .bound = &g_float_block22_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 4,
                                     .size_of = lua_size_of<FloatBlock22>,
                                     .construct = construct_block22,
                                     .members = float_records::add_members<22>,
                                     .size_method = true};
const LuaClassSpec kFlagValueSpec{.name = "FlagValue",
                                  .bound = &g_flag_value_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 1,
                                  .size_of = lua_size_of<FlagValue>,
                                  .construct = construct_flag,
                                  .members = flag_members,
                                  .size_method = true};
LUA_REGISTER_CLASS(kPointSet3Spec);
LUA_REGISTER_CLASS(kFloatParameterSetSpec);
LUA_REGISTER_CLASS(kFloatBlock22Spec);
LUA_REGISTER_CLASS(kFlagValueSpec);

}  // namespace
