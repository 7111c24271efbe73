#pragma once
// Queries on a TimeSampleRing used by the gameplay kernels. Positions and velocities are linear
// blends of the two samples that enclose a time.
#include <cstdint>

#include "game/types/time_sample_ring.h"

namespace ring_queries {

// The ring index of the last sample whose time is not after t, searched from first to last.
int32_t find_index(const TimeSampleRing* ring, int64_t t, int32_t first, int32_t last);
// The two ring indices around t and the fraction of t between them; false when the ring is empty
// or does not cover t.
bool bracket(const TimeSampleRing* ring, int64_t t, int32_t* i0, int32_t* i1, float* f);
// The position (x, height, z, 0) at t, clamped to the ring's span; false (zero) when empty.
bool position_at(const TimeSampleRing* ring, int64_t t, RingVec4* out);
// The velocity (units per second) of the segment around t; false (zero) with fewer than two samples.
bool velocity_at(const TimeSampleRing* ring, int64_t t, RingVec4* out);
// The first time between ring indices i0 and i1 at which the path crosses the plane through the
// point with the normal (x, height, z); false when it does not cross.
bool plane_crossing_time(const TimeSampleRing* ring, int32_t i0, int32_t i1, const RingVec4& point,
                         const RingVec4& normal, int64_t* out);
// The first sample time, not before now, at which a runner at `from` (x, z) moving at the run
// speed reaches the path's ground point; false when none does.
bool reach_time(const TimeSampleRing* ring, const int64_t* now, const int64_t* start, const float* from,
                const float* offset, int64_t* out);

inline constexpr float kRunSpeed = 7.0f;   // units per second of a runner
inline constexpr float kReachSlack = 0.5f;  // units of reach at the moment of arrival

}  // namespace ring_queries
