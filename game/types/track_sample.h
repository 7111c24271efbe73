#pragma once
// The track sample kernel: the subject's position on its planned track a short time ahead.
#include <cstdint>

#include "script/hosting/component_table.h"

struct TickClock {
    int64_t tick;
    int64_t reserved;
};
struct SecondsOffset {
    float seconds;
};
struct TrackSample {
    float x, y;      // the sampled ground position
    uint64_t value;  // the sampler's heading output
};
static_assert(sizeof(TickClock) == 16 && sizeof(SecondsOffset) == 4 && sizeof(TrackSample) == 16);

namespace track_sample_constants {
inline constexpr size_t kContextBlockSizeOffset = 20;  // the block's sixth int32 holds its byte size
}

// Inputs: 0 table of motion plans (Component12528), 1 the motion context block, 2 TickClock, 3
// SecondsOffset. Output 0: the subject's TrackSample. The subject is the job's entity.
void track_sample_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_track_sample_job_type;
