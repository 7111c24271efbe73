#pragma once
// The owner's movement plan record (38,080 bytes) as far as the due-item score reads it: the
// current entry's time (-1 = none), start time and optional amount, the entry count and the
// owner. The match simulation fills the rest of the record.
#include <cstddef>
#include <cstdint>

struct OwnerPlanEntry {
    int64_t time;  // ticks, -1 = none
    int64_t start_time;
    float amount;
    uint8_t amount_present;
    uint8_t reserved[3];
};
static_assert(sizeof(OwnerPlanEntry) == 24);

struct Component38080 {
    OwnerPlanEntry current;
    int32_t entry_count;
    int32_t reserved_a;
    uint64_t owner;  // the owner's word; 0 = none
    float point[2];  // where the current entry ends (x, z)
    uint64_t tags[2];  // the current entry's tag mask
    uint8_t reserved_b[38080 - 64];

    // Entries counted, a current time, and the record's owner set and equal to the given one.
    static bool is_owner(const Component38080& record, uint64_t owner) {
        return record.entry_count > 0 && record.current.time != -1 && record.owner != 0 && record.owner == owner;
    }
};
static_assert(sizeof(Component38080) == 38080 && offsetof(Component38080, entry_count) == 24 &&
              offsetof(Component38080, owner) == 32 && offsetof(Component38080, point) == 40 &&
              offsetof(Component38080, tags) == 48);
