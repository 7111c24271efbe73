#pragma once
// Motion timing: the clip value of moving a motion state toward a request's target, clip-based
// travel-time estimates, and two per-side kernels (side defaults and a fixed pair).
#include <cstdint>

#include "game/types/services/motion_planning.h"
#include "script/hosting/component_table.h"

struct ClipTable;

namespace motion_timing_constants {
inline constexpr float kClipMinDistance = 0.05f;
inline constexpr float kClipRateScale = 0.1f;
}  // namespace motion_timing_constants

// The clip value of moving S toward R's target; 0 when the target is closer than kClipMinDistance.
float move_clip_value_toward(const StampedRecord* state, const MotionRequest* request);
// |v| / (rate byte x kClipRateScale x rate) for the named clip of the table; 0 when the name is not
// in the table (a rate byte or rate of 0 divides by zero).
float clip_travel_time(const float v[2], float rate, const char* name, const ClipTable* table);
float mean_clip_travel_time(const float v1[2], float rate1, const char* name1, const float v2[2], float rate2,
                            const char* name2, const ClipTable* table);

// Inputs: 0 SidePair of EntityLists, 1 not read, 2 the defaults record (five 8-byte pairs, 40
// bytes; the second float of each is used), 3 the previous table. Output 0: the table, the same
// size as input 3. Sizes are checked: a mismatch is fatal.
void side_defaults_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
// Writes the int32 values 2 and 1 into output 0 (8 bytes; another size is fatal).
void fixed_pair_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);

extern const JobTypeDescriptor g_side_defaults_job_type;
extern const JobTypeDescriptor g_fixed_pair_job_type;
