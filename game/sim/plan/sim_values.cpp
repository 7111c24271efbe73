/*
 * Puts two plan records into their starting states, tests whether a candidate is still live, and
 * reads a keyed curve by linear interpolation.
 */
#include "game/sim/plan/sim_values.h"

#include <cstring>

#include "game/sim/plan/plan_records.h"

Component2976* Component2976::init(Component2976* c) {
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->motion.time = -1;
    Component2896::init(&c->candidate);
    reset(c);
    return c;
}

// Leaves motion untouched; only init clears it and sets its time to -1.
void Component2976::reset(Component2976* c) {
    c->owner = 0;
    Component2896::reset(&c->candidate);
    c->key_a = c->key_b = -1;
    c->flag_a = c->flag_b = c->flag_c = 0;
}

// The end time is exclusive: at t equal to end_time the candidate is no longer live.
bool candidate_live_at(const Component2896& c, int64_t t) { return (c.name_b || c.name_c) && t < c.end_time; }

Component1408* Component1408::init(Component1408* c) {
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->entry_capacity = kCurveEntryCapacity;
    c->key_capacity = kCurveKeyCapacity;
    return c;
}

// Times outside the keys clamp to the first or last value. Between keys at 100 (value 2) and 300
// (value 6), t = 150 is a quarter of the way and gives 3.
float Component1408::value_at(int64_t t) const {
    const int32_t n = keys_in_use();
    if (n == 0) return kCurveDefault;
    if (t <= keys[0].time) return keys[0].value;
    if (t >= keys[n - 1].time) return keys[n - 1].value;
    for (int32_t k = 0; k + 1 < n; ++k) {
        const CurveKey& a = keys[k];
        const CurveKey& b = keys[k + 1];
        if (!(a.time <= t && t < b.time)) continue;
        const float span = plan_seconds_between(b.time, a.time);
        if (!(span > 0.0f)) return a.value;
        return a.value + plan_seconds_between(t, a.time) / span * (b.value - a.value);
    }
    return keys[n - 1].value;  // keys out of order: the last one
}
