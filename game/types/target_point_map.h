#pragma once
// Target points: the per-subject map from a listed entity to the point ahead of the subject where
// that entity should meet it, and the kernels that fill it and that hand every listed entity's
// data to the outside evaluation routine.
#include <cstddef>
#include <cstdint>

#include "game/types/target_point.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

// Eleven entries {EntityIndex key, TargetPoint at the next 16-byte boundary} in 14 inline slots;
// a twelfth distinct key is fatal (grow step 0).
struct alignas(16) TargetPointMap {
    static constexpr int32_t kLimit = 11;
    static constexpr int32_t kEntrySize = 48;
    struct Entry {
        int32_t key;
        uint8_t pad[12];
        TargetPoint value;
    };
    static_assert(sizeof(Entry) == kEntrySize && offsetof(Entry, value) == 16);
    IntHashMap672 map;

    static void init_default(TargetPointMap* m);  // empty, reserved for 11
    static void destruct(TargetPointMap* m);      // cleared, capacity and limit 0
    // The stored point of the key, or null.
    const TargetPoint* find(int32_t key) const;
    // The entry of the key (a new one gets the key and a zero point).
    TargetPoint* find_or_insert(int32_t key);
};
static_assert(sizeof(TargetPointMap) == 704 && alignof(TargetPointMap) == 16);

// The twelve floats of the kernel's parameters; the fields it reads are named.
struct TargetPointParams {
    float min_distance;
    float push_radius;
    float push_weight;
    float lead_factor;
    float reserved[7];
    float look_ahead;
};
static_assert(sizeof(TargetPointParams) == 48 && offsetof(TargetPointParams, look_ahead) == 44);

namespace target_point_constants {
inline constexpr float kTargetTimePerDistance = 0.1f;  // seconds of lead per ground unit apart
inline constexpr float kDirectionMinSq = 1.0e-6f;
inline constexpr float kRepelMinDistance = 1.0e-3f;
}  // namespace target_point_constants

// Inputs: 0 TargetPointParams, 1 Component224 (size only), 2 positions table {x, y, heading x,
// heading y}, 3 velocities table {vx, vy}, 4 side selector byte, 5 SidePair of EntityLists,
// 6 alternatives table (first point: floats 0-1, second point: floats 4-5), 7 Component32 (bytes 3
// and 4: the first- and second-point entities). Output 0: the subject's TargetPointMap.
void target_points_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_target_points_job_type;

extern LuaBoundClass g_target_point_map_class;
