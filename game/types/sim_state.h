#pragma once
// An entity's simulation state at a moment: a record in its motion plan (an event of the
// sim-state kind) that says how the simulation drives the entity while the event lasts. Mode 1
// means the simulation turns the entity itself, so its heading comes from the state (a start
// angle turning at a steady rate, measured along one of the entity's objects) rather than from
// its playback; the phase names the stage of play the entity is in.
//
// Header-only: kernels of the script hosting layer, which sits below the gameplay types, read it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/types/gameplay_constants.h"
#include "game/types/orders/motion_plan.h"
#include "game/types/track_inputs.h"

// The frame's time record: the tick of the frame and its step in seconds.
struct alignas(16) TrackTime {
    int64_t now = 0;
    float dt = 0;
    uint8_t pad[4] = {};
};
static_assert(sizeof(TrackTime) == 16);

inline constexpr uint8_t kPlanEventSimState = 14;  // the plan event kind of a sim-state record
inline constexpr uint8_t kSimModeTurning = 1;       // the simulation computes the heading

struct SimState {
    PlanEventHeader header;  // kind kPlanEventSimState; in force from start to start + duration
    uint8_t mode;
    uint8_t phase;
    int16_t object_index;  // the object block element the heading is measured along; -1: none
    float start_angle;     // radians at the event's start
    float turn_rate;       // radians per second
    float pad;

    // The sim-state event in force at the time record's tick, the latest started one when two
    // overlap; none when the plan holds no such event. An open-ended event (duration
    // `kOpenEnded`) lasts for ever; a record that is misaligned or does not lie wholly inside the
    // plan's event storage is not a sim state.
    static const SimState* find(const Component12528& plan, const TrackTime& time) {
        const auto* base = reinterpret_cast<const uint8_t*>(&plan);
        const uint8_t* storage_begin = base + offsetof(Component12528, event_storage);
        const uint8_t* storage_end = storage_begin + sizeof plan.event_storage;
        for (int32_t i = plan.events() - 1; i >= 0; --i) {
            const uint8_t* record = plan.event_record(i);
            if (!record || record < storage_begin || record > storage_end - sizeof(SimState)) continue;
            if (reinterpret_cast<uintptr_t>(record) % alignof(SimState) != 0) continue;
            const auto* state = reinterpret_cast<const SimState*>(record);
            const PlanEventHeader& h = state->header;
            if (h.kind != kPlanEventSimState || time.now < h.start_tick) continue;
            if (h.duration != Component12528::kOpenEnded && time.now - h.start_tick >= h.duration) continue;
            return state;
        }
        return nullptr;
    }

    // The raw heading in mode 1: the start angle turned at the state's rate for the seconds since
    // the event started (up to its end), plus the angle of the named object's direction (second
    // point minus first, 0 for a direction of no length), wrapped into [-pi, pi]. False, with
    // `out` untouched, when the state is in another mode or names an object the block lacks.
    static bool heading(const SimState& state, const TrackTime& time, const ObjectBlock* objects, float* out) {
        if (state.mode != kSimModeTurning) return false;
        int64_t elapsed = time.now - state.header.start_tick;
        if (elapsed < 0) elapsed = 0;
        if (state.header.duration != Component12528::kOpenEnded && elapsed > state.header.duration)
            elapsed = state.header.duration;
        double angle = state.start_angle + state.turn_rate * (static_cast<double>(elapsed) * kSecondsPerTick);
        if (state.object_index >= 0) {
            const TrackObject* x = objects ? objects->object(state.object_index) : nullptr;
            if (!x) return false;
            const float dx = x->second[0] - x->first[0], dz = x->second[1] - x->first[1];
            if (dx * dx + dz * dz > 0.0f) angle += std::atan2(dx, dz);
        }
        constexpr double kPi = 3.14159265358979323846;
        angle = std::remainder(angle, 2.0 * kPi);  // into [-pi, pi]
        *out = static_cast<float>(angle);
        return true;
    }
};
static_assert(sizeof(SimState) == 40 && offsetof(SimState, mode) == 24 && offsetof(SimState, object_index) == 26 &&
              offsetof(SimState, turn_rate) == 32);
