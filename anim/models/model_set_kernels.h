#pragma once
// What the set's own code shares with its per-frame kernels: the frame field's narrowing, binding
// a clip at once, the runner of the set's instance and part-piece jobs and the inline run of a
// job array.
#include <algorithm>
#include <cstdint>

#include "anim/models/model_set.h"
#include "script/binding/registries.h"

struct JobCompletion;
struct JobRecord;

namespace model_set_detail {

inline int16_t frame16(int32_t f) { return static_cast<int16_t>(std::clamp(f, -32768, 32767)); }
// The instance starts clip at frame `start`, its events and cursors reset.
void bind_at_once(ModelSetInstance& in, const BakedClipEntry& clip, int32_t start);
// Runs each job of the array on this thread.
void run_array_inline(JobRecord* jobs, int32_t count);
// Runner `runner` of the set's frame: its instance chunks (and any left untaken), then part pieces'
// counts and writes by the set's cursors until none is left.
void run_set_jobs(InstancedModelSet* set, int32_t runner);

extern const JobCompletion kModelJobCompletion;
extern const JobTypeDescriptor kModelPartRunnerType;

}  // namespace model_set_detail
