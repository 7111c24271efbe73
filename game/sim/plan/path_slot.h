#pragma once
// The path slot kernel: for an entity of the side opposite to the batting one, sixteen reach
// slots around an anchor, each asking when the tracked path passes closest and how it moves
// there, plus the time windows in which the path lies within height bands and the time at which
// it passes closest to the anchor.
#include <cstddef>
#include <cstdint>

#include "game/sim/plan/plan_records.h"
#include "game/state/path_track.h"
#include "script/hosting/component_table.h"

struct PathSlot {
    float anchor_point[2];
    float anchor_heading[2];
    float approach_point[2];
    float approach_dir[2];
    float slot_position[4];  // (x, height, z, 0)
    float slot_vector[4];
    float reach;
    int32_t code_a;  // 75
    int32_t code_b;  // 75
    uint8_t reserved_a[4];
    int64_t aligned_time;
    uint8_t aligned;
    uint8_t reserved_b[7];
    int64_t sample_key;
    uint8_t sampled;
    uint8_t reserved_c[7];
    int64_t start_time;  // -1
    float params[4];
    uint8_t reserved_d[8];
    float track_position[4];
    float track_velocity[4];
    int32_t code_c;
    uint8_t reserved_e[12];

    static void reset(PathSlot* slot);
};
static_assert(offsetof(PathSlot, reach) == 64 && offsetof(PathSlot, code_a) == 68 && offsetof(PathSlot, aligned_time) == 80 &&
              offsetof(PathSlot, aligned) == 88 && offsetof(PathSlot, sample_key) == 96 && offsetof(PathSlot, sampled) == 104 &&
              offsetof(PathSlot, start_time) == 112 && offsetof(PathSlot, params) == 120 &&
              offsetof(PathSlot, track_position) == 144 && offsetof(PathSlot, track_velocity) == 160 &&
              offsetof(PathSlot, code_c) == 176 && sizeof(PathSlot) == 192);

// One of the sixteen slot definitions of the tunables record, by its byte layout.
struct SlotDef {
    int32_t code_a;
    int32_t code_b;
    uint8_t reserved_a[8];
    float vector[4];
    float angle_x;  // about the x axis, applied second
    float angle_y;  // about the vertical axis, applied first
    float side_offset;
    float forward_offset;
    float height;
    float reach;
    float params[4];
    float lead_seconds;
    int32_t code_c;
    float align_limit;
    float min_speed;
    uint8_t reserved_b[8];

    // Definition i (0 to 15) of the record.
    static SlotDef read(const TunablesRecord* tuning, int32_t i);
};
static_assert(offsetof(SlotDef, vector) == 16 && offsetof(SlotDef, angle_x) == 32 && offsetof(SlotDef, side_offset) == 40 &&
              offsetof(SlotDef, height) == 48 && offsetof(SlotDef, params) == 56 && offsetof(SlotDef, lead_seconds) == 72 &&
              offsetof(SlotDef, code_c) == 76 && offsetof(SlotDef, align_limit) == 80 && sizeof(SlotDef) == 96);

struct alignas(16) Component3184 {
    int64_t owner_key;
    uint8_t reserved_a[8];
    int32_t slot_count;     // 16
    int32_t slot_capacity;  // 16
    uint8_t reserved_b[8];
    PathSlot slots[16];
    TimeWindowList3 windows;  // count at 3,104, capacity 3
    int64_t closest_time;
    uint8_t reserved_c[8];

    // The initial state: owner key 0, sixteen initial slots, no windows, closest time 0.
    static Component3184* construct(Component3184* record);
};
static_assert(offsetof(Component3184, slot_count) == 16 && offsetof(Component3184, slots) == 32 &&
              offsetof(Component3184, windows) == 3104 && offsetof(Component3184, closest_time) == 3168 &&
              sizeof(Component3184) == 3184);

// The anchor input: a ground point and a heading.
struct SlotAnchor {
    float point[2];
    float heading[2];
};
static_assert(sizeof(SlotAnchor) == 16);

// out = Ry(heading angle of `direction`) (x) q, quaternions as (x, y, z, w).
void heading_quaternion_mul(float* out, const float* direction, const float* q);

void plan_path_slots(const TunablesRecord* tuning, int64_t now, int64_t limit, const PathTrack* track,
                     const MovementProfile* profile, const SlotAnchor* anchor, float scale, Component3184* out);
void fill_path_slots(Component3184* out, const TunablesRecord* tuning, float scale, const SlotAnchor* anchor,
                     const PathTrack* track, int64_t from, int64_t to);

// Inputs (15): entity set, match progress, side byte, tunables, 224-byte record, scale, clock,
// owner record, anchor, enable flag, path track, 11,280-byte record, movement profile, path keys,
// 3,184-byte record. Output 0: the entity's Component3184.
void path_slot_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
inline constexpr int32_t kPathSlotInputs = 15;

extern const JobTypeDescriptor g_path_slot_job_type;
