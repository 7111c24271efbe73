#pragma once
// Records of the match AI's direction system and position scoring that the field-grid queries read:
// the sector table, a pending direction request and the list of entities around a point of choice.
// Only the fields those queries use are named; the rest of each record is reserved.
#include <cstddef>
#include <cstdint>

// One sector of the sector table: start and end angle in degrees (start -1 = unused).
struct SectorEntry {
    int32_t start;
    int32_t end;
    uint8_t reserved[16];
};
static_assert(sizeof(SectorEntry) == 24);

inline constexpr int kSectorColumns = 36;
inline constexpr int kSectorRows = 240;
inline constexpr int kSectorEntriesPerSet = kSectorRows * kSectorColumns;  // 8,640
inline constexpr int kSectorWeightKinds = 245;

// The 450,008-byte sector table: two sets of entries, the weights by kind x 36 + column, and a row
// count per set.
struct SectorTable {
    SectorEntry entries[2][kSectorEntriesPerSet];
    float weights[kSectorWeightKinds * kSectorColumns];
    int32_t row_count[2];
};
static_assert(sizeof(SectorTable) == 450008);
static_assert(offsetof(SectorTable, weights) == 414720);
static_assert(offsetof(SectorTable, row_count) == 450000);

// A pending direction choice (336 bytes): two bounding directions (x, z), the chosen direction,
// the chosen flag and the option word that lets special entities count.
struct DirectionRequest {
    float bound_a[2];
    float bound_b[2];
    float chosen[2];
    uint8_t chosen_flag;
    uint8_t reserved0[3];
    int32_t option;
    uint8_t reserved[304];
};
static_assert(sizeof(DirectionRequest) == 336);
static_assert(offsetof(DirectionRequest, chosen_flag) == 24);
static_assert(offsetof(DirectionRequest, option) == 28);

// An entity around the point of choice: unit direction, angle from the heading (degrees),
// distance and kind byte.
struct AngleEntry {
    float direction[2];
    float angle;
    float distance;
    uint8_t kind;
    uint8_t reserved[3];
};
static_assert(sizeof(AngleEntry) == 20);

struct AngleEntryList {
    AngleEntry* entries;
    int32_t count;
};
