/*
 * Answers time and geometry questions about a path stored as timed samples in a ring. Lookups by
 * time go through ring_search to find the segment holding the time, and position or velocity then
 * comes from that segment's two ends. The plane and reach queries instead walk the samples in
 * index order and stop at the first match. Sample times are expected to rise with the index.
 * Nothing here changes the ring or keeps state between calls.
 */
#include "game/types/services/ring_queries.h"

#include <cmath>

#include "game/types/gameplay_constants.h"

namespace ring_queries {

int32_t find_index(const TimeSampleRing* ring, int64_t t, int32_t first, int32_t last) {
    return ring_search(ring, t, first, last);
}

// On false the three outputs are left unwritten. With samples at ticks 100 and 200, t = 150 gives
// a fraction of 0.5. At the last sample both indices are equal and the fraction is 0, which also
// avoids dividing by zero.
bool bracket(const TimeSampleRing* ring, int64_t t, int32_t* i0, int32_t* i1, float* f) {
    if (ring->empty()) return false;
    if (t < ring->time(ring->first) || t > ring->time(ring->last)) return false;
    const int32_t a = ring_search(ring, t, ring->first, ring->last);
    const int32_t b = a < ring->last ? a + 1 : a;
    const int64_t ta = ring->time(a), tb = ring->time(b);
    *i0 = a;
    *i1 = b;
    *f = tb > ta ? static_cast<float>(static_cast<double>(t - ta) / static_cast<double>(tb - ta)) : 0.0f;
    return true;
}

bool position_at(const TimeSampleRing* ring, int64_t t, RingVec4* out) {
    *out = {0.0f, 0.0f, 0.0f, 0.0f};
    if (ring->empty()) return false;
    const int64_t lo = ring->time(ring->first), hi = ring->time(ring->last);
    // After clamping, bracket cannot fail on a non-empty ring, so its result is ignored and a, b
    // and f are set.
    t = t < lo ? lo : (t > hi ? hi : t);
    int32_t a, b;
    float f;
    bracket(ring, t, &a, &b, &f);
    out->x = ring->x(a) + (ring->x(b) - ring->x(a)) * f;
    out->y = ring->height(a) + (ring->height(b) - ring->height(a)) * f;
    out->z = ring->z(a) + (ring->z(b) - ring->z(a)) * f;
    return true;
}

bool velocity_at(const TimeSampleRing* ring, int64_t t, RingVec4* out) {
    *out = {0.0f, 0.0f, 0.0f, 0.0f};
    if (ring->live_count() < 2) return false;
    int32_t a = ring_search(ring, t, ring->first, ring->last);
    // The last sample starts no segment, so the one ending there is used.
    if (a >= ring->last) a = ring->last - 1;
    const int32_t b = a + 1;
    const double dt = static_cast<double>(ring->time(b) - ring->time(a)) * kSecondsPerTick;
    if (!(dt > 0.0)) return false;
    out->x = static_cast<float>((ring->x(b) - ring->x(a)) / dt);
    out->y = static_cast<float>((ring->height(b) - ring->height(a)) / dt);
    out->z = static_cast<float>((ring->z(b) - ring->z(a)) / dt);
    return true;
}

bool plane_crossing_time(const TimeSampleRing* ring, int32_t i0, int32_t i1, const RingVec4& p, const RingVec4& n,
                         int64_t* out) {
    if (ring->empty()) return false;
    if (i0 < ring->first) i0 = ring->first;
    if (i1 > ring->last) i1 = ring->last;
    auto side = [&](int32_t i) {
        // Only the sign and ratios of this value matter, so the normal need not have unit length.
        return (ring->x(i) - p.x) * n.x + (ring->height(i) - p.y) * n.y + (ring->z(i) - p.z) * n.z;
    };
    for (int32_t i = i0; i <= i1; ++i) {
        const float s = side(i);
        if (s == 0.0f) {
            *out = ring->time(i);
            return true;
        }
        if (i == i1) break;
        const float s1 = side(i + 1);
        // An end exactly on the plane is left to the next pass, which returns that sample's own
        // time.
        if ((s < 0.0f) != (s1 < 0.0f) && s1 != 0.0f) {
            // With sides -1 and 3 the fraction is 0.25, so ticks 100 and 200 give 125; a partial
            // tick is cut off.
            const double f = static_cast<double>(s) / static_cast<double>(s - s1);
            *out = ring->time(i) + static_cast<int64_t>(f * static_cast<double>(ring->time(i + 1) - ring->time(i)));
            return true;
        }
    }
    return false;
}

// The two unnamed parameters are ignored. Only sample times are tested, so the result is never a
// time between samples.
bool reach_time(const TimeSampleRing* ring, const int64_t* now, const int64_t*, const float* from, const float*,
                int64_t* out) {
    if (ring->empty()) return false;
    for (int32_t i = ring->first; i <= ring->last; ++i) {
        const int64_t t = ring->time(i);
        if (t < *now) continue;
        const float dx = ring->x(i) - from[0], dz = ring->z(i) - from[1];
        // One second after now, the runner covers 7 * 1 + 0.5 = 7.5 units.
        const float run = static_cast<float>(static_cast<double>(t - *now) * kSecondsPerTick) * kRunSpeed + kReachSlack;
        if (std::sqrt(dx * dx + dz * dz) <= run) {
            *out = t;
            return true;
        }
    }
    return false;
}

}  // namespace ring_queries
