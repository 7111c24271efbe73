// Ballistic flight and its sample ring.
#include "game/sim/anim/ballistic_flight.h"

#include <cstring>

#include "script/binding/hash.h"
#include "script/binding/tick_time.h"
#include "script/binding/vector_math.h"

LaunchState::LaunchState() { name_slot(0, kLaunchSlotName); }

bool LaunchState::name_slot(int32_t i, const char* name) {
    if (i < 0 || i >= kSlots) return false;
    slot_hashes[i] = hash_name_lower32(name ? name : "");
    return true;
}

uint16_t* LaunchState::find_slot(const char* name) {
    const uint32_t hash = hash_name_lower32(name ? name : "");
    // The lowest index wins when two slots carry the same name.
    for (int32_t i = 0; i < kSlots; ++i)
        if (slot_hashes[i] == hash) return slots[i];
    return nullptr;
}

bool LaunchState::read_slot(const char* name, float out[4]) {
    const uint16_t* slot = find_slot(name);
    if (!slot) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return false;
    }
    vec3_unpack48_words(out, slot, kLaunchVectorRange);
    return true;
}

bool LaunchState::store_slot(const char* name, const float v[4]) {
    uint16_t* slot = find_slot(name);
    if (!slot) return false;
    // The range must equal the one in read_slot, or vectors would come back scaled.
    vec3_pack48(slot, v, kLaunchVectorRange);
    return true;
}

// The ring counts as empty although keys[0] holds the start key; the first push overwrites it.
void TimeRing::reset(int64_t start_key) {
    first = 0;
    last = -1;
    keys[0] = start_key;
}

// Indices keep growing and the mask maps them to places. The 513th sample gets index 512, lands in
// place 0 over the oldest one, and first becomes 1.
void TimeRing::push(int64_t key, const float point[3]) {
    ++last;
    if (last - first >= kSlots) ++first;
    const int32_t s = last & mask;
    keys[s] = key;
    pairs[s][0] = point[0];
    pairs[s][1] = point[2];
    scalars[s] = point[1];
    std::memcpy(points[s], point, sizeof points[s]);
}

bool TimeRing::event_search(int64_t k0, int32_t bound, int64_t& key) const {
    if (empty()) return false;
    // `bound` is exclusive and may lie past the newest sample: with last 5, a bound of 4 picks
    // sample 3 and a bound of 9 picks 5.
    const int32_t end = bound - 1 < last ? bound - 1 : last;
    if (end < first || key_at(end) < k0) return false;
    key = key_at(end);
    return true;
}

bool TimeRing::crossing_search(int32_t lo, int32_t hi, const float point[3], const float normal[3], int64_t& key) const {
    if (lo < first) lo = first;
    if (hi > last) hi = last;
    auto side = [&](int32_t i) {
        const float* p = points[i & mask];
        return (p[0] - point[0]) * normal[0] + (p[1] - point[1]) * normal[1] + (p[2] - point[2]) * normal[2];
    };
    for (int32_t i = lo; i < hi; ++i) {
        const float a = side(i), b = side(i + 1);
        // A sample on the plane counts when the path leaves it, not when it arrives, so a crossing
        // there is found once and a - b is never zero.
        if ((a <= 0.0f && b > 0.0f) || (a >= 0.0f && b < 0.0f)) {
            // The normal's length cancels out in this ratio. Sides 2 and -2 at keys 100 and 110
            // give 0.5 and key 105.
            const float f = a / (a - b);
            const int64_t k0 = key_at(i), k1 = key_at(i + 1);
            key = saturating_add(k0, saturating_cast<int64_t>(static_cast<float>(k1 - k0) * f));
            return true;
        }
    }
    return false;
}

bool TimeRing::lookup(int64_t key, int32_t& i0, int32_t& i1, float& f) const {
    if (empty() || key < key_at(first) || key > key_at(last)) return false;
    int32_t lo = first, hi = last;
    // The key stays between the keys at lo and hi. Among 0, 10, 20, 30, key 15 ends between 10 and
    // 20 with fraction 0.5; a lone sample gives equal slots and fraction 0.
    while (hi - lo > 1) {  // keys ascend from first to last
        const int32_t mid = lo + (hi - lo) / 2;
        if (key_at(mid) <= key) lo = mid;
        else hi = mid;
    }
    i0 = lo & mask;
    i1 = hi & mask;
    const int64_t k0 = keys[i0], k1 = keys[i1];
    f = k1 > k0 ? static_cast<float>(static_cast<double>(key - k0) / static_cast<double>(k1 - k0)) : 0.0f;
    if (f > 1.0f) f = 1.0f;
    return true;
}

// Records the launch point as a sample but neither resets the ring nor sets the end tick; both are
// left to the caller.
void BallisticFlight::restart(int64_t start_tick, const float launch_position[3], const float launch_velocity[3],
                              TimeRing* r) {
    tick = start_tick;
    std::memcpy(position, launch_position, sizeof position);
    std::memcpy(velocity, launch_velocity, sizeof velocity);
    ring = r;
    running = true;
    if (ring) ring->push(tick, position);
}

bool BallisticFlight::step() {
    if (!running) return false;
    const float dt = static_cast<float>(static_cast<double>(step_ticks) * kSecondsPerTick);
    // Position moves with the old velocity plus the half-gravity term, which follows the exact
    // parabola. Updating velocity first would count gravity's pull in this step too often.
    for (int k = 0; k < 3; ++k) position[k] += velocity[k] * dt;
    position[1] += 0.5f * kFlightGravity * dt * dt;
    velocity[1] += kFlightGravity * dt;
    tick += step_ticks;
    if (ring) ring->push(tick, position);
    // Tested after the push, so the ring also holds the sample that passed the ground or the end.
    // From tick 0 in steps of 10, an end tick of 25 stops the run at 30.
    running = (below_ground || position[1] >= 0.0f) && tick < end_tick;
    return running;
}

void BallisticFlight::restart(LaunchState& state, int64_t, TimeRing* r, int32_t) {
    float launch[4];
    // A missing launch slot reads as zero, so the object simply drops from its position.
    state.read_slot(kLaunchSlotName, launch);
    restart(state.current_tick, state.position, launch, r);
}

bool BallisticFlight::current_position(float out[4]) const {
    for (int k = 0; k < 3; ++k) out[k] = position[k];
    out[3] = 0.0f;
    return true;
}

bool BallisticFlight::current_velocity(float out[4]) const {
    for (int k = 0; k < 3; ++k) out[k] = velocity[k];
    out[3] = 0.0f;
    return true;
}
