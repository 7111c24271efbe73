#pragma once
// PointSet3: three ground points, a value, a time and an owner key, shown to scripts read-only,
// with its job type and kernel.
#include <cstddef>
#include <cstdint>

#include "game/state/packed_key.h"
#include "script/binding/lua_class.h"
#include "script/binding/registries.h"
#include "script/hosting/component_table.h"

// Points are ground positions (x, z), read by scripts through the two-float value class; the
// time is signed engine ticks.
struct PointSet3 {
    float first_point[2];
    float value;
    float second_point[2];
    float third_point[2];
    int64_t time;
    PackedKey64 key;

    // The default state: every field 0. Used as the constructor's body as well.
    static void init(PointSet3* p);
};
static_assert(sizeof(PointSet3) == 48 && alignof(PointSet3) == 8);
static_assert(offsetof(PointSet3, value) == 8 && offsetof(PointSet3, second_point) == 12 &&
              offsetof(PointSet3, third_point) == 20 && offsetof(PointSet3, time) == 32 &&
              offsetof(PointSet3, key) == 40);

// Output 0: a PointSet3, rebuilt to the default state on every run. No inputs.
void point_set3_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);

// The job type, appended to the job-type list at start-up before the record classes register
// (record_value_registration.cpp).
extern const JobTypeDescriptor g_point_set3_job_type;
extern LuaBoundClass g_point_set3_class;
extern const LuaClassSpec kPointSet3Spec;
