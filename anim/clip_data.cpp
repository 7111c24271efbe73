/*
 * Answers joint, root and vector queries through a clip's sampler, with neutral values when the
 * clip or sampler is null, and searches its event table. The joint fold calls clip_sample_joint
 * per clip, so a clip without a sampler still takes part, pulling the result toward the identity.
 */
#include "anim/clip_data.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/pose_jobs.h"

void clip_sample_root(const ClipData* clip, float time, float position[4], float orientation[4]) {
    if (clip && clip->sampler) {
        clip->sampler->sample_root(time, position, orientation);
        return;
    }
    std::memset(position, 0, 16);
    const float identity[4] = {1, 0, 0, 0};  // planar rotation (cos, sin) of no turn
    std::memcpy(orientation, identity, 16);
}

QuatTransform clip_sample_joint(const ClipData* clip, uint32_t joint_hash, float time) {
    if (clip && clip->sampler) return clip->sampler->sample_joint(joint_hash, time);
    return QuatTransform::identity();
}

void clip_sample_vector(const ClipData* clip, int kind, uint32_t joint_hash, float time, float out[4]) {
    if (clip && clip->sampler) {
        clip->sampler->sample_vector(kind, joint_hash, time, out);
        return;
    }
    std::memset(out, 0, 16);
}

QuatTransform clip_blend_joint(const ClipData* const* clips, const float* weights, int32_t count, uint32_t joint_hash,
                               const float* times) {
    // Later clips dilute earlier ones: translations under weights 1, 0.5 and 0.25 end up with
    // shares 0.375, 0.375 and 0.25.
    QuatTransform r = QuatTransform::identity();
    for (int32_t i = 0; i < count; ++i) {
        const QuatTransform s = clip_sample_joint(clips[i], joint_hash, times[i]);
        // A separate target keeps r intact while interpolate reads it.
        QuatTransform mixed;
        QuatTransform::interpolate(&mixed, weights[i], r, s);
        r = mixed;
    }
    return r;
}

int32_t clip_find_event(const ClipData* clip, uint32_t name_hash, float from, float* time) {
    const ClipEventTable* table = clip ? clip->event_table() : nullptr;
    if (!table) return -1;
    const ClipEvent* e = table->events();
    // Events are stored in time order, so the first match is the earliest: for one name at 0.2 and
    // 0.8, from 0.5 finds the second. On failure *time is left untouched.
    for (int32_t i = 0; i < table->count; ++i)
        if (e[i].name_hash == name_hash && e[i].time >= from) {
            if (time) *time = e[i].time;
            return i;
        }
    return -1;
}

int32_t clip_events_near(const ClipData* clip, float time, float tolerance, std::string* text) {
    const ClipEventTable* table = clip ? clip->event_table() : nullptr;
    if (!table) return 0;
    const ClipEvent* e = table->events();
    int32_t found = 0;
    for (int32_t i = 0; i < table->count; ++i) {
        // Written as a negated test so that a NaN time or tolerance rejects the event.
        if (!(std::fabs(e[i].time - time) <= tolerance)) continue;
        ++found;
        if (!text) continue;
        char line[64];
        std::snprintf(line, sizeof line, "event %08x at %.3f\n", e[i].name_hash, static_cast<double>(e[i].time));
        text->append(line);
    }
    return found;
}
