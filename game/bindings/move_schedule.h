#pragma once
// The least forms of the schedule tests and the phase masks that the move plan kernel reads:
// MoveSchedule (is a plan due, or due soon, against the tracked path; its approach class) and
// the four-channel curve of tag masks per phase.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/bindings/tunables_record.h"
#include "game/data/tags/mask128.h"
#include "game/state/path_track.h"
#include "game/types/move_plan.h"
#include "script/binding/tick_time.h"

// Four blocks of 13 masks (required, preferred, penalised, excluded) from bytes 16, 224, 432 and
// 640, entry p of a block for phase p, in an 832-byte record. The last block's entry 12 would lie
// past the record's end: it reads as empty and is not stored.
struct FourChannelCurve {
    uint8_t bytes[832];

    static constexpr int32_t kPhases = 13;
    static int32_t offset_of(int32_t k, int32_t phase) { return 16 + 208 * k + 16 * phase; }
    static bool in_record(int32_t k, int32_t phase) {
        return k >= 0 && k <= 3 && phase >= 0 && phase < kPhases && offset_of(k, phase) + 16 <= 832;
    }
    // Mask k of phase p; empty for a phase outside 0 to 12.
    Mask128 mask(int32_t k, int32_t phase) const {
        return in_record(k, phase) ? Mask128::load(bytes + offset_of(k, phase)) : Mask128{{0, 0}};
    }
    void set_mask(int32_t k, int32_t phase, const Mask128& m) {
        if (in_record(k, phase)) m.store(bytes + offset_of(k, phase));
    }
};
static_assert(sizeof(FourChannelCurve) == 832);

struct MoveSchedule {
    // Seconds within which a plan counts as due soon.
    static constexpr float kDueWithinSeconds = 0.5f;

    // The approach class of the plan's velocity: 0 when its length is at most the tunable at 116;
    // otherwise by the cosine of its ground direction against +z: 23 at or above the tunable at
    // 180, 24 at or above the one at 184, else 25. The reference time and track are not used.
    static int32_t in_range(const TunablesRecord* tuning, int64_t, const PathTrack*, const MovePlan* plan) {
        float slow, a, b;
        std::memcpy(&slow, reinterpret_cast<const uint8_t*>(tuning) + 116, 4);
        std::memcpy(&a, reinterpret_cast<const uint8_t*>(tuning) + 180, 4);
        std::memcpy(&b, reinterpret_cast<const uint8_t*>(tuning) + 184, 4);
        const float* v = plan->velocity;
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (!(length > slow)) return 0;
        const float g = std::sqrt(v[0] * v[0] + v[2] * v[2]);
        const float c = g > 0.0f ? v[2] / g : 0.0f;
        return c >= a ? 23 : (c >= b ? 24 : 25);
    }
    // The track's next time after the reference comes after the plan's time.
    static bool is_due(const int64_t* reference, const PathTrack* track, const MovePlan* plan) {
        int64_t t;
        track->time_after(reference, track->last + 1, &t);
        return t != -1 && t > plan->time;
    }
    static bool is_due_within(const int64_t* reference, const PathTrack* track, const MovePlan* plan) {
        int64_t t;
        track->time_after(reference, track->last + 1, &t);
        return t != -1 && t < plan->time &&
               static_cast<float>(static_cast<double>(plan->time - t) * kSecondsPerTick) < kDueWithinSeconds;
    }
};
