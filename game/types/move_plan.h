#pragma once
// Plain records and helpers of the match world: the scheduled move, the sixteen-slot record, and
// bit and pointer helpers. No script classes.
#include <cstddef>
#include <cstdint>

#include "game/data/tags/mask128.h"
#include "game/types/fixed_lists.h"

struct alignas(16) MovePlan {
    struct Optional8 {
        uint64_t value;
        uint8_t present;
    };
    struct Optional4 {
        uint32_t value;
        uint8_t present;
    };
    int64_t time;  // -1 = none
    uint64_t word;
    float scale;
    uint32_t scale_word;
    Optional8 first;
    Optional8 second;
    int64_t times[2];
    alignas(16) float vectors[2][4];
    float limit;
    uint32_t limit_word;
    float span;
    int64_t late_time;
    alignas(16) float target[4];
    int32_t steps;
    Optional4 extra;
    int32_t state;  // negative = invalid

    static MovePlan* init(MovePlan* plan);
    // The state word is not negative, the time is set and not before t.
    static bool is_pending(const MovePlan* plan, int64_t t);
    // Every field; an optional value only when the source holds one (its present byte always).
    static MovePlan* copy(MovePlan* destination, const MovePlan* source);
};
static_assert(offsetof(MovePlan, first) == 24 && offsetof(MovePlan, second) == 40 && offsetof(MovePlan, times) == 56 &&
              offsetof(MovePlan, vectors) == 80 && offsetof(MovePlan, limit) == 112 && offsetof(MovePlan, late_time) == 128 &&
              offsetof(MovePlan, target) == 144 && offsetof(MovePlan, steps) == 160 && offsetof(MovePlan, extra) == 164 &&
              offsetof(MovePlan, state) == 172 && sizeof(MovePlan) == 176);

struct SlotEntry {
    uint8_t lead[64];
    int32_t kind;
    int32_t low;   // 75
    int32_t high;  // 75
    uint64_t word_a;
    uint8_t byte_a;
    uint64_t word_b;
    uint8_t byte_b;
    int64_t time;  // -1
    uint64_t words[2];
    uint8_t tail[32];
    int32_t last;
};

struct SlotArray16 {
    void* owner;
    uint64_t word;
    FixedList<SlotEntry, 16> slots;
    int32_t active;
    int32_t mode;  // 3
    uint64_t word_b;
    uint8_t reserved[48];
    uint64_t word_c;

    static SlotArray16* construct(SlotArray16* record);
};

inline void* ptr_array_get(void* const* array, int32_t n) { return array[n]; }
// ORs bit n into the mask; n outside 0 to 127 changes nothing.
inline void mask128_set_bit(Mask128* mask, int32_t n) {
    if (n < 0 || n >= 128) return;
    *mask = *mask | Mask128::bit(static_cast<uint32_t>(n));
}
inline bool byte_bit_test(const uint8_t* byte, int32_t n) { return n >= 0 && n < 8 && ((*byte >> n) & 1) != 0; }
inline void byte_bit_set(uint8_t* byte, int32_t n) {
    if (n >= 0 && n < 8) *byte = static_cast<uint8_t>(*byte | (1u << n));
}
