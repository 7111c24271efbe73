#pragma once
// Entity-layer services the match kernels read: entity presence sets, the key event log, the
// world context record of named values, motion prediction at constant velocity and the what-if
// step (a straight reach at the speed cap).
#include <cstddef>
#include <cstdint>

#include "script/hosting/component_table.h"

// A presence set: a component table header without elements; its map tells membership.
struct EntitySet {
    ComponentTable header;

    void clear();
    // Adds e (a slot of its own); false for kNoEntity or values above it, or a full set.
    bool add(EntityIndex e);
    bool contains(EntityIndex e) const { return e < kMaxEntities && header.slot_of_entity[e] != kNoEntity; }
    // The entity's slot in the set, or -1.
    int32_t index_of(const EntityIndex* e) const { return contains(*e) ? header.slot_of_entity[*e] : -1; }
};
static_assert(sizeof(EntitySet) == 144);

struct KeyEvent {
    int64_t key;
    int64_t time;
    EntityIndex entity;
    uint8_t valid;
    uint8_t reserved[6];
};
static_assert(sizeof(KeyEvent) == 24);

struct KeyEventLog {
    KeyEvent entries[24];
    uint8_t reserved[128];

    // The valid entry with the latest time not after t (the first of equal times); -1 when none.
    static int32_t index_at(const KeyEvent* entries, int64_t t);
};
static_assert(sizeof(KeyEventLog) == 704);

#pragma pack(push, 4)
// Named values of the match world, keyed by the FNV-1a hash of their name. Kind 1 values are
// flags (the first byte is tested), kind 2 numbers are doubles (read them with memcpy: packed).
struct WorldContext {
    struct Entry {
        uint32_t key;
        uint8_t kind;
        uint8_t reserved[3];
        double value;
    };
    static constexpr int32_t kCapacity = 96;

    int32_t count;
    Entry entries[kCapacity];

    void clear() { count = 0; }
    // Sets or adds a value; false when the record is full.
    bool set(uint32_t key, uint8_t kind, double value);
};
#pragma pack(pop)
static_assert(sizeof(WorldContext) == 1540 && offsetof(WorldContext, entries) == 4);

// The stored value of the key and kind, or null when the record holds none.
const void* context_get_number(const WorldContext* context, uint32_t key, int32_t kind);
// An entity read from a named value: the value when present and not negative, else kNoEntity.
EntityIndex context_get_entity(const WorldContext* context, uint32_t key);

// The motion record that motion prediction reads: where the mover was at a time and how it moves.
// Its size field (at byte 20) rounded up to 16 is its block size.
struct MotionPathRecord {
    int64_t time;
    float position[2];
    int32_t reserved;
    int32_t size;
    float velocity[2];
    float direction[2];
    uint8_t tail[8];
};
static_assert(offsetof(MotionPathRecord, size) == 20 && sizeof(MotionPathRecord) == 48);
void motion_path_record_init(MotionPathRecord* record);
inline int32_t motion_path_record_size(const void* block) {
    return static_cast<int32_t>(align_up(static_cast<uint32_t>(static_cast<const MotionPathRecord*>(block)->size), 16));
}

// Fills the ground position, reference direction and velocity of the mover at `time`, moving it
// from the record's position at constant velocity. The direction is the record's, or the unit
// velocity when the record's is zero, or (1, 0). `owner` (the mover's 12,528-byte component) is
// not read. A null record gives the origin, (1, 0) and no velocity.
void predict_motion(const void* owner, float* position, int64_t time, const MotionPathRecord* record, float* direction,
                    float* velocity, int32_t reserved);

// The what-if step: a straight reach from `from` towards `to` at the speed cap within the time
// budget. Returns the arrival in seconds (the largest finite float when the cap is not positive)
// and writes the distance left when the budget runs out (0 when the target is reached).
float straight_reach_step(const float* from, const float* to, float speed_cap, float budget_seconds, float* remaining);

// Records of the match world found by a 16-bit name key (the upper half of the case-folded
// FNV-1a hash of a fixed name): 14,880 bytes, a count and up to 300 keyed 32-byte records.
struct NamedRecordContext {
    struct Entry {
        uint16_t key;
        uint8_t reserved[6];
        uint8_t record[32];
    };
    static constexpr int32_t kCapacity = 300;

    int32_t count;
    int32_t reserved;
    Entry entries[kCapacity];
    uint8_t tail[14880 - 8 - kCapacity * 40];

    void clear() { count = 0; }
    // The record under the key, added (zeroed) when absent; null when the context is full.
    uint8_t* insert(uint16_t key);
};
static_assert(sizeof(NamedRecordContext) == 14880);

// The 16-bit key of a fixed record name.
uint16_t named_record_key(const char* name);
// The record under the key, or null.
const uint8_t* named_record_lookup(const NamedRecordContext* context, uint16_t key);

// Reach-time estimator A: seconds to cover the ground distance less the radius at the limit
// speed, plus the value (a reaction time); the largest finite float for a non-positive limit.
// The closing speed is not used by this estimate.
float reach_time_estimate_a(float closing_speed, float limit, float radius, float value, float distance);
// Reach-time estimator B: the ground distance at the limit speed, less a head start of the
// closing speed's part toward the target over one second (never below 0).
float reach_time_estimate_b(const void* context, const void* subject, float closing_speed, float distance, float limit);

// The 224-byte ground polygon component: a convex outline of up to 21 points (counter-clockwise
// in x, z) and the field length at 176.
struct GroundPolygon {
    int32_t count;
    int32_t reserved;
    float points[21][2];
    float length;
    uint8_t tail[44];

    // -1 when the point is inside or on the outline, else the first edge that separates it.
    int32_t find_outside_edge(const float* p) const;
    // The distance from the point to the nearest edge of the outline (0 without edges).
    float boundary_distance(const float* p) const;
};
static_assert(offsetof(GroundPolygon, length) == 176 && sizeof(GroundPolygon) == 224);
