#pragma once
// The small records that the planning kernels share: the owner record, the path key times, the
// movement profile and its height bands, the module constants and the byte-position readers of
// the tunables record. Layouts are by byte position: world frames store components as bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/bindings/tunables_record.h"
#include "script/binding/tick_time.h"

namespace plan_constants {
inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kAngleUnit = kPi / 180.0f;  // stored angles are degrees
inline constexpr float kBlendCosMin = -1.0f;       // also the "no fraction" and "no reach" marks
inline constexpr float kNoFraction = kBlendCosMin;
inline constexpr float kNoReach = kBlendCosMin;
inline constexpr float kHeadingEpsilon = 1e-8f;
inline constexpr float kHalf = 0.5f;
inline constexpr float kSlowSpeed = 2.0f;
inline constexpr float kFastSpeed = 8.0f;
inline constexpr float kLimitScale = 1.0f;
inline constexpr float kSlowLimit = 12.0f;
inline constexpr double kBehindLimit = 0.0;
inline constexpr float kWindowGate = 0.0f;
inline constexpr float kNearestBound = 1.0e10f;
inline constexpr float kEndScale = 0.5f;
inline constexpr double kLowHeight = 0.3;
inline constexpr float kCentreBand = 1.5f;
inline constexpr float kLevelFloor = 0.5f;
inline constexpr int32_t kRejected = -1024;
}  // namespace plan_constants

inline float plan_seconds(int64_t d) { return ticks_to_seconds(d); }
// Seconds of a - b, the difference taken in double precision when it would overflow.
inline float plan_seconds_between(int64_t a, int64_t b) {
    int64_t d;
    if (__builtin_sub_overflow(a, b, &d)) return static_cast<float>((static_cast<double>(a) - static_cast<double>(b)) * kSecondsPerTick);
    return plan_seconds(d);
}
// Seconds as ticks, truncated toward zero; saturated at the ends of the tick range, and 0 for a
// value that is not a number (estimates may be the largest float).
inline int64_t plan_ticks(float s) {
    const double t = static_cast<double>(s * kTicksPerSecond);
    if (!(t == t)) return 0;
    if (t >= 9.2e18) return INT64_MAX;
    if (t <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(t);
}
// a + b for tick values, saturated instead of overflowing.
inline int64_t plan_tick_add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// The owner record of an entity (448 bytes).
struct PlanOwnerRecord {
    uint8_t reserved_a[3];
    uint8_t entity;  // 128: none
    uint8_t reserved_b[4];
    int64_t owner;      // 0: none
    int64_t owner_key;  // 0: none
    uint8_t reserved_c[220];
    float level;
    uint8_t reserved_d[8];
    uint8_t has_level;
    uint8_t reserved_e[23];
    int32_t phase;
    int32_t state;  // 5: the owner is out of play
    int64_t reference_time;
    uint8_t has_reference_time;
    uint8_t reserved_f[151];

    // The owner is set, not out of play, and has a key.
    bool active() const { return owner != 0 && state != 5 && owner_key != 0; }
};
static_assert(offsetof(PlanOwnerRecord, entity) == 3 && offsetof(PlanOwnerRecord, owner) == 8 &&
              offsetof(PlanOwnerRecord, owner_key) == 16 && offsetof(PlanOwnerRecord, level) == 244 &&
              offsetof(PlanOwnerRecord, has_level) == 256 && offsetof(PlanOwnerRecord, phase) == 280 &&
              offsetof(PlanOwnerRecord, state) == 284 && offsetof(PlanOwnerRecord, reference_time) == 288 &&
              offsetof(PlanOwnerRecord, has_reference_time) == 296 && sizeof(PlanOwnerRecord) == 448);

// The key times of the tracked path (2,688 bytes); -1 = none each.
struct PathKeyRecord {
    uint8_t reserved_a[2584];
    int64_t time_limit;
    int64_t key_time;
    int64_t first_limit;
    int64_t second_limit;
    uint8_t reserved_b[2688 - 2616];
};
static_assert(offsetof(PathKeyRecord, time_limit) == 2584 && offsetof(PathKeyRecord, key_time) == 2592 &&
              offsetof(PathKeyRecord, first_limit) == 2600 && offsetof(PathKeyRecord, second_limit) == 2608 &&
              sizeof(PathKeyRecord) == 2688);

// The movement profile (192 bytes), read by byte position.
struct MovementProfile {
    uint8_t bytes[192];

    float at(int32_t byte) const {
        float v;
        std::memcpy(&v, bytes + byte, sizeof v);
        return v;
    }
    void set(int32_t byte, float v) { std::memcpy(bytes + byte, &v, sizeof v); }
    float fallback_radius() const { return at(4); }
    float speed() const { return at(100); }
    float speed_cap() const { return at(104); }
};
static_assert(sizeof(MovementProfile) == 192);

// The height class of a position (its y) by the profile's bands, tested in this order: 2 when
// y <= [12]; 3 when [16] <= y <= [20]; 4 when [24] <= y <= [28]; 5 when [32] <= y <= [40];
// 6 when [44] <= y <= [48]; otherwise 7.
inline int32_t height_band(const float* position, const MovementProfile* bands) {
    const float y = position[1];
    if (y <= bands->at(12)) return 2;
    if (bands->at(16) <= y && y <= bands->at(20)) return 3;
    if (bands->at(24) <= y && y <= bands->at(28)) return 4;
    if (bands->at(32) <= y && y <= bands->at(40)) return 5;
    if (bands->at(44) <= y && y <= bands->at(48)) return 6;
    return 7;
}

// A float or byte of the tunables record by byte position.
inline float tunable_at(const TunablesRecord* t, int32_t byte) {
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(t) + byte, sizeof v);
    return v;
}
inline uint8_t tunable_byte(const TunablesRecord* t, int32_t byte) { return reinterpret_cast<const uint8_t*>(t)[byte]; }

// A 16-byte clock record: the current time in ticks first.
struct PlanClock {
    int64_t now;
    int64_t reserved;
};
static_assert(sizeof(PlanClock) == 16);
