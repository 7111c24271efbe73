/*
 * Moves one entity for one step and records where it ended up. The job tables tell the producer
 * which component feeds each kernel slot; the kernel checks all sizes, carries the old values over
 * to the outputs and steps the driver. From there it takes one of two ways: in direct mode the
 * driver writes the motion itself, otherwise the position is sampled at the current tick and the
 * driver is pushed towards it. Motion, extra value and state are both inputs and outputs, so an
 * early return keeps their previous values.
 */
#include "game/state/jobs/motion_blend.h"

#include <cstring>

#include "game/state/constants.h"
#include "game/state/jobs/job_record.h"
#include "anim/model_link.h"
#include "render/pose.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"

using namespace motion_blend_constants;

namespace {

// Without a sampler installed the result is the position (0, 0), while extras and extra keep what
// the caller put there. The caller therefore sets those two first, or passes null when it does not
// want them.
void sample(const ComponentRef& source, const Pose* pose, int64_t tick, float* position, float* extras, uint64_t* extra) {
    position[0] = position[1] = 0.0f;
    if (g_motion_sample) g_motion_sample(source.data, position, tick, pose, extras, extra, 0);
}

const JobTypeRegistration g_register_motion_blend_job(g_motion_blend_job_type);

// The kernel computes the same rounded size and ends the process on a mismatch, so both must
// change together. A block of 100 bytes counts as 112.
int32_t pose_reference_size(const void* block) {
    return static_cast<int32_t>(align_up(static_cast<uint32_t>(static_cast<const Pose*>(block)->block_size()), 16));
}

constexpr JobRef table_ref(int32_t offset, int32_t size) {
    return JobRef{JobRefSource::kTableElement, offset, size, 0, nullptr};
}

// The order here is the index the kernel uses. The pose is reached through the pointer in the
// ModelLink element, so its size comes from the function and the fixed size stays 0.
const JobRef kInputs[] = {
    table_ref(offsetof(MotionBlendJobs, clock_table), sizeof(MotionClock)),
    table_ref(offsetof(MotionBlendJobs, motion_table), sizeof(PlanarMotion)),
    table_ref(offsetof(MotionBlendJobs, extra_table), sizeof(uint64_t)),
    table_ref(offsetof(MotionBlendJobs, first_table), sizeof(Component12528)),
    table_ref(offsetof(MotionBlendJobs, second_table), sizeof(Component12528)),
    {JobRefSource::kElementPointer, offsetof(MotionBlendJobs, pose_table), 0, offsetof(ModelLink, pose), pose_reference_size},
    table_ref(offsetof(MotionBlendJobs, state_table), sizeof(MotionState)),
};
const JobRef kOutputs[] = {
    table_ref(offsetof(MotionBlendJobs, motion_table), sizeof(PlanarMotion)),
    table_ref(offsetof(MotionBlendJobs, extra_table), sizeof(uint64_t)),
    table_ref(offsetof(MotionBlendJobs, state_table), sizeof(MotionState)),
};
const char kCompletionTag[] = "motion blend";

}  // namespace

const JobTypeDescriptor g_motion_blend_job_type = make_job_type(motion_blend_kernel, hash_name32("motion_blend_kernel"));
const JobKind g_motion_blend_job_kind{&g_motion_blend_job_type, JobArgument::kEntity, 0, kInputs, 7, kOutputs, 3,
                                      kCompletionTag};

MotionBlendJobs::MotionBlendJobs()
    : clock_table(nullptr), motion_table(nullptr), extra_table(nullptr), first_table(nullptr), second_table(nullptr),
      pose_table(nullptr), state_table(nullptr), producer(&g_motion_blend_job_kind) {}

void motion_blend_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    const auto* pose = in[5].as<const Pose>();
    // Every size first, so that nothing is written when one is wrong.
    kernel_check_size(in[0], sizeof(MotionClock));
    kernel_check_size(in[3], sizeof(Component12528));
    kernel_check_size(in[4], sizeof(Component12528));
    // A missing pose passes this check and is handed to the sampler as null.
    if (pose && static_cast<int32_t>(align_up(static_cast<uint32_t>(pose->block_size()), 16)) != in[5].size32()) fatal_error("motion blend: a pose reference of the wrong size");
    kernel_check_size(in[1], sizeof(PlanarMotion));
    kernel_check_size(out[0], sizeof(PlanarMotion));
    kernel_check_size(in[2], sizeof(uint64_t));
    kernel_check_size(out[1], sizeof(uint64_t));
    kernel_check_size(in[6], sizeof(MotionState));
    kernel_check_size(out[2], sizeof(MotionState));
    kernel_copy_output(in[1], out[0]);
    kernel_copy_output(in[2], out[1]);
    kernel_copy_output(in[6], out[2]);

    const auto* clock = in[0].as<const MotionClock>();
    auto* motion = out[0].as<PlanarMotion>();
    auto* extra_out = out[1].as<uint64_t>();
    auto* state = out[2].as<MotionState>();
    // The clock supplies the driver: without it, or without outputs to write, nothing is left.
    if (!clock || !clock->driver || !motion || !extra_out || !state) return;
    MotionDriver* driver = clock->driver;
    MotionDriverInner* inner = driver->inner();
    if (!inner || !inner->controller) return;

    // The controller first, then the clip layers on top of its newest move.
    ClipLayer* collected[kControllerCapacity];
    int32_t collected_count = 0;
    // The set is fixed before the controller updates. It holds the first four non-null layers;
    // later ones are not advanced in this step.
    for (ClipLayer* layer : inner->layers)
        if (layer && collected_count < kControllerCapacity) collected[collected_count++] = layer;
    inner->controller->update();
    for (int32_t i = 0; i < collected_count; ++i) collected[i]->advance();

    const float elapsed = clock->elapsed;
    if (!clock->direct_step) {
        float scratch_a = 0.0f, scratch_b = 0.0f;
        // The two scratch results are dropped, since on this path the position comes from the
        // sampled sources.
        inner->step(elapsed, &scratch_a, &scratch_b, clock->step_flag);
        driver->step_pending = 0;
    } else {
        // The driver writes x, z and the extras straight into the output here. The state output
        // keeps its old last motion, because the function ends after finish.
        driver->direct_step(elapsed, &motion->x, motion->extras, clock->step_flag);
    }
    inner->finish(elapsed, clock);
    if (clock->direct_step) return;

    // The cast cuts off the fraction of a tick.
    const int64_t now = clock->base_tick + static_cast<int64_t>(elapsed * kTicksPerSecond);
    float position[2];
    float extras[2] = {0.0f, 0.0f};
    uint64_t extra = 0;
    sample(in[3], pose, now, position, extras, &extra);
    const int64_t start = state->window_start, end = state->window_end;
    // The second source counts only inside the window, up to ten ticks before its end: with start
    // 1000 and end 2000, from tick 1000 to 1989. A window of ten ticks or less never blends, so
    // the span divided by below is above zero.
    if (now >= start && now < end - static_cast<int64_t>(kLead)) {
        float second[2];
        // Only the position is blended; the extras and the extra value stay those of the first
        // source.
        sample(in[4], pose, now, second, nullptr, nullptr);
        const float span = static_cast<float>(static_cast<double>(end - start) * kSecondsPerTick);
        // The share of the first source before easing: tick 1500 in a window from 1000 to 2000
        // gives 0.5.
        float u = static_cast<float>(static_cast<double>(now - start) * kSecondsPerTick) / span;
        if (u > state_constants::kPixelCentre) u = state_constants::ease_quintic(u);
        const float v = state_constants::kUnit - u;
        position[0] = position[0] * u + second[0] * v;
        position[1] = position[1] * u + second[1] * v;
    }
    const float* current = inner->controller->position;
    const float dx = position[0] - current[0], dz = position[1] - current[1];
    // The controller has already stepped, so only the remaining difference is pushed. The
    // threshold is a squared distance, so corrections of 0.001 or less are left alone.
    if (dx * dx + dz * dz > kMoveThreshold) driver->move_by(dx, dz);

    *motion = PlanarMotion{position[0], position[1], {extras[0], extras[1]}};
    *extra_out = extra;
    state->last_motion = *motion;
    state->last_extra = extra;
}

// Offsets count from the entry itself and not from the record: entry 3 lies at byte 358, so a
// stored 100 leads to byte 458. The caller keeps i within the table.
const void* offset_table_entry(const void* record, int32_t i) {
    const auto* base = static_cast<const uint8_t*>(record) + 352 + 2 * static_cast<size_t>(i);
    int16_t offset;
    std::memcpy(&offset, base, sizeof offset);
    return offset ? base + offset : nullptr;
}
