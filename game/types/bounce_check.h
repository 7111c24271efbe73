#pragma once
// The bounce check: where the moving object's first bounce lies relative to the boundary, and how
// a target point lies relative to the boundary's regions, as five booleans.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

namespace bounce_check_constants {
inline constexpr float kBounceMargin = 5.0f;
}

struct FlagSet5 {
    uint8_t point_in_region;
    uint8_t point_region_ok;
    uint8_t point_free;
    uint8_t bounce_outside;
    uint8_t bounce_inside_margin;
};
static_assert(sizeof(FlagSet5) == 5 && alignof(FlagSet5) == 1);

// A target record (32 bytes) holding an optional ground point.
struct TargetPoint32 {
    float x, z;
    uint8_t present;
    uint8_t reserved[23];
};
static_assert(sizeof(TargetPoint32) == 32);

// Inputs: 0 Word16 (size only), 1 Boundary224, 2 Word16 enable, 3 TimeSampleRing, 4 MatchContext,
// 5 TargetPoint32, 6 the previous FlagSet5. Output 0: FlagSet5.
void bounce_check_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);

extern const JobTypeDescriptor g_bounce_check_job_type;
extern LuaBoundClass g_flag_set5_class;
