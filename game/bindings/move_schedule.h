#pragma once
// The tag rules and schedule tests that the move-plan kernel runs on its candidate plans: the
// table of twelve tag rules (four masks a row) and the due, due-soon and direction tests that
// decide tag bits 21 to 25.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/bindings/tunables_record.h"
#include "game/data/tags/mask128.h"
#include "game/state/path_track.h"
#include "game/types/move_plan.h"
#include "script/binding/tick_time.h"

// Twelve tag rules in four channels (required, preferred, secondary, excluded). A channel is a
// fixed array of 12 masks: count and capacity at its start, the masks from its 16th byte, so the
// channels' masks start at bytes 16, 224, 432 and 640 of the 832-byte record. Row r is entry r of
// every channel; the counts are not consulted when a row is read or written.
struct alignas(16) FourChannelCurve {
    static constexpr int32_t kRows = 12;
    static constexpr int32_t kChannels = 4;
    struct alignas(16) Channel {
        int32_t count;
        int32_t capacity;
        uint8_t pad[8];
        Mask128 entries[kRows];
    };
    Channel channels[kChannels];

    // Capacity 12 and twelve empty rows in each channel.
    void construct() {
        for (Channel& c : channels) {
            c.capacity = kRows;
            c.count = 0;
            std::memset(c.pad, 0, sizeof c.pad);
            while (c.count < c.capacity) c.entries[c.count++] = Mask128{{0, 0}};
        }
    }
    // The counts drop to 0; the masks stay.
    void clear_counts() {
        for (Channel& c : channels) c.count = 0;
    }
    static bool valid_row(int32_t row) { return row >= 0 && row < kRows; }
    // Mask of channel k in row r; empty for a channel or row outside the table.
    Mask128 mask(int32_t k, int32_t row) const {
        return k >= 0 && k < kChannels && valid_row(row) ? channels[k].entries[row] : Mask128{{0, 0}};
    }
    void set_mask(int32_t k, int32_t row, const Mask128& m) {
        if (k >= 0 && k < kChannels && valid_row(row)) channels[k].entries[row] = m;
    }
};
static_assert(sizeof(FourChannelCurve) == 832 && sizeof(FourChannelCurve::Channel) == 208 &&
              offsetof(FourChannelCurve::Channel, entries) == 16);

// The three settings the direction test reads, tunables fields 30, 43 and 44: the range radius
// and the upward and downward angle limits in degrees.
struct MoveSettings {
    float radius;
    float up_limit;
    float down_limit;

    static MoveSettings from(const TunablesRecord* t) { return {t->values_b[30 - 19], t->values_d[43 - 42], t->values_d[44 - 42]}; }
};
static_assert(offsetof(TunablesRecord, values_b) + 4 * (30 - 19) == 116 && offsetof(TunablesRecord, values_d) + 4 == 180);

// Seconds within which a plan whose step has passed still counts as due soon; a clip step is
// never shorter than this either.
inline constexpr float kDueWindow = 0.5f;
// Squared lengths at or below this count as a zero vector.
inline constexpr float kVectorLengthEpsilon = 1e-12f;

struct MoveSchedule {
    // The time of the track's next step after the reference (-1 = none).
    static int64_t next_step_time(const int64_t* reference, const PathTrack* track) {
        int64_t t = -1;
        track->time_after(reference, track->last + 1, &t);
        return t;
    }
    // The next step comes after the plan's time.
    static bool is_due(const int64_t* reference, const PathTrack* track, const MovePlan* plan) {
        const int64_t t = next_step_time(reference, track);
        return t != -1 && t > plan->time;
    }
    // The next step came before the plan's time, less than kDueWindow seconds before it.
    static bool is_due_within(const int64_t* reference, const PathTrack* track, const MovePlan* plan) {
        const int64_t t = next_step_time(reference, track);
        if (t == -1 || !(t < plan->time)) return false;
        const float gap = static_cast<float>(static_cast<double>(plan->time - t) * kSecondsPerTick);
        return gap < kDueWindow;
    }
    // The plan's direction classified: 0 when its length is not above the radius; otherwise by
    // its angle from straight up: 23 within the upward limit, 25 below the horizontal further
    // than the downward limit, else 24.
    static int32_t in_range(const MoveSettings& s, const MovePlan* plan) {
        const float* v = plan->velocity;
        const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        float length = 0.0f;
        if (sq > kVectorLengthEpsilon) {
            float r = 1.0f / std::sqrt(sq);
            if (r == 0.0f) {
                length = sq;
            } else {
                r = 0.5f * r * (3.0f - sq * r * r);
                r = 0.5f * r * (3.0f - sq * r * r);
                length = sq * r;
            }
        }
        if (!(length > s.radius)) return 0;
        const float y = v[1] / std::sqrt(sq);
        const float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, y)));
        const float angle = y >= 0.0f ? a : -a;
        const float up = s.up_limit * static_cast<float>(M_PI / 180.0);
        const float down = s.down_limit * static_cast<float>(M_PI / 180.0);
        if (angle > 0.0f) return angle < up ? 23 : 24;
        if (angle == 0.0f) return 24;
        return a > down ? 25 : 24;
    }
    // The kernel's form: the settings from the tunables; the reference time and track unused.
    static int32_t in_range(const TunablesRecord* tuning, int64_t, const PathTrack*, const MovePlan* plan) {
        return in_range(MoveSettings::from(tuning), plan);
    }
};
