#pragma once
// Records of the match AI's direction system and position scoring that the field-grid queries read:
// the sector table, a pending direction request and the list of entities around a point of choice.
// Only the fields those queries use are named; the rest of each record is reserved.
#include <cstddef>
#include <cstdint>
#include <cstring>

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

struct NameHandle;

// A pending direction choice (336 bytes): where it is asked from, the vectors, values and flags
// the direction choosers read, the allowed sector between its two bounding directions (x, z), and
// the chosen direction once a chooser or a script has set it.
struct alignas(16) DirectionRequest {
    float position[4];  // x is the first and z the third float
    uint64_t zero_words[2];
    float vector_b[4];
    float vector_c[4];
    float vector_d[4];
    float extent[4];
    float vector_e[4];
    float sector_range_a[2];
    float sector_range_b[2];
    float direction[2];
    uint8_t direction_set;
    uint8_t direction_flag;
    uint8_t reserved_a[2];
    float offset_a[2];
    float offset_b[2];
    float offset_c[2];
    uint64_t link;
    float anchor[4];
    uint8_t entity;
    uint8_t reserved_b[7];
    int64_t time;
    NameHandle* label;
    NameHandle* name;
    float value_a, value_b, value_e, value_f, value_g, value_c, value_d, value_h;
    uint8_t kind;
    uint8_t reserved_c[3];
    int32_t count_a;
    int32_t count_b;
    uint8_t flag_a;
    uint8_t processed;  // set once a direction kernel has handled the request
    uint8_t flag_b, flag_c, flag_d, flag_e, flag_f;
    uint8_t force_sector;
    int32_t tag;
    float weight_a, weight_b, weight_c;
    int32_t code;  // non-zero: the sector chooser, and special kinds count as candidates
    float weight_d, weight_e;
    uint8_t mode;
    uint8_t reserved_d[7];
    uint64_t owner;
    int32_t extra;
    uint8_t reserved_e[12];
};
static_assert(sizeof(DirectionRequest) == 336);
static_assert(offsetof(DirectionRequest, vector_b) == 32 && offsetof(DirectionRequest, vector_e) == 96 &&
              offsetof(DirectionRequest, sector_range_a) == 112 && offsetof(DirectionRequest, direction) == 128 &&
              offsetof(DirectionRequest, direction_set) == 136 && offsetof(DirectionRequest, offset_a) == 140 &&
              offsetof(DirectionRequest, link) == 168 && offsetof(DirectionRequest, anchor) == 176 &&
              offsetof(DirectionRequest, entity) == 192 && offsetof(DirectionRequest, time) == 200 &&
              offsetof(DirectionRequest, label) == 208 && offsetof(DirectionRequest, value_a) == 224 &&
              offsetof(DirectionRequest, value_h) == 252 && offsetof(DirectionRequest, kind) == 256 &&
              offsetof(DirectionRequest, count_a) == 260 && offsetof(DirectionRequest, flag_a) == 268 &&
              offsetof(DirectionRequest, processed) == 269 && offsetof(DirectionRequest, force_sector) == 275 &&
              offsetof(DirectionRequest, tag) == 276 && offsetof(DirectionRequest, code) == 292 &&
              offsetof(DirectionRequest, weight_e) == 300 && offsetof(DirectionRequest, mode) == 304 &&
              offsetof(DirectionRequest, owner) == 312 && offsetof(DirectionRequest, extra) == 320);

// The list of up to 32 pending direction requests (10,768 bytes).
struct alignas(16) Component10768 {
    static constexpr int32_t kCapacity = 32;
    int32_t count;
    int32_t capacity;
    uint64_t word;
    DirectionRequest requests[kCapacity];

    void init() {
        std::memset(this, 0, sizeof *this);
        capacity = kCapacity;
    }
    // The next free slot (count grows by one), or null when the list is full.
    DirectionRequest* append() {
        if (count < 0 || count >= kCapacity || count >= capacity) return nullptr;
        return &requests[count++];
    }
    int32_t size() const { return count < 0 ? 0 : (count > kCapacity ? kCapacity : count); }
};
static_assert(sizeof(Component10768) == 10768 && offsetof(Component10768, requests) == 16);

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
