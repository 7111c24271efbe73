/*
 * Samples the subject's motion plan at the current tick plus an offset in seconds. The kernel
 * checks its inputs, zeroes the output and then calls motion_sample, so a missing subject, a
 * missing plan, a different stride or a plan without events leaves a zero sample.
 */
#include "game/types/track_sample.h"

#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/services/motion_planning.h"
#include "game/types/services/world_inputs.h"
#include "script/binding/hash.h"
#include "script/binding/saturating_cast.h"

void track_sample_kernel(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef* out) {
    check_table(in[0]);
    if (in[1].data) {
        int32_t size;
        // The block states its own size, so that is read before the reference can be checked: a
        // stored 100 requires a reference of 112 bytes.
        std::memcpy(&size, static_cast<const uint8_t*>(in[1].data) + track_sample_constants::kContextBlockSizeOffset, 4);
        kernel_check_size(in[1], size < 0 ? -1 : static_cast<int32_t>(align_up(static_cast<size_t>(size), 16)));
    }
    kernel_check_size(in[2], sizeof(TickClock));
    kernel_check_size(in[3], sizeof(SecondsOffset));
    kernel_check_size(out[0], sizeof(TrackSample));
    auto* sample = out[0].as<TrackSample>();
    if (!sample) return;
    std::memset(sample, 0, sizeof *sample);
    const auto* tracks = in[0].as<const ComponentTable>();
    if (!tracks || !ctx || tracks->stride != static_cast<int32_t>(sizeof(Component12528))) return;
    const auto* track = static_cast<const Component12528*>(tracks->element(ctx->entity()));
    if (!track || track->event_count <= 0) return;
    const int64_t now = in[2].data ? in[2].as<const TickClock>()->tick : 0;
    const float offset = in[3].data ? in[3].as<const SecondsOffset>()->seconds : 0.0f;
    // A missing clock or offset counts as 0. The saturating steps hold extreme values at the int64
    // limits where plain arithmetic would overflow.
    const int64_t t = saturating_add(now, saturating_cast<int64_t>(offset * kTicksPerSecond));
    uint64_t heading = 0, word = 0;
    float position[2] = {0, 0}, scratch[2] = {0, 0};
    const float* p = motion_sample(track, position, &t, in[1].data, reinterpret_cast<float*>(&heading), scratch, &word);
    sample->x = p[0];
    sample->y = p[1];
    // The eight bytes handed to the sampler as floats are stored unchanged.
    sample->value = heading;
}

const JobTypeDescriptor g_track_sample_job_type = make_job_type(track_sample_kernel, hash_name32("track_sample_kernel"));
namespace {
const JobTypeRegistration s_track_sample_job(g_track_sample_job_type);
}
