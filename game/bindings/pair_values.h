#pragma once
// Two small script values: a two-slot counter pair (a flag and a capped count per slot) and a
// value of two 2-float points, an integer, a short tag and a choice byte.
#include <cstddef>
#include <cstdint>

// Slots are 1 and 2; any other slot reads 0 or false and changes nothing.
struct CounterPair {
    static constexpr uint8_t kCountCap = 3;
    uint8_t first_count;
    uint8_t first_flag;
    uint8_t second_count;
    uint8_t second_flag;
    uint8_t spare;

    uint8_t count(uint32_t slot) const;
    bool has_room(uint32_t slot) const { return count_of(slot) && count(slot) < kCountCap; }
    void increment(uint32_t slot);
    // 0 clears the flag; another value is stored only over a clear flag.
    void set_flag(uint32_t slot, uint8_t value);
    bool any_flag() const { return first_flag || second_flag; }
    // The first slot (1, then 2) whose flag is set and whose count is at most the cap, else 0;
    // `take` raises that slot's count (which can so reach the cap + 1).
    uint32_t next_slot(bool take);

private:
    uint8_t* count_of(uint32_t slot) { return slot == 1 ? &first_count : slot == 2 ? &second_count : nullptr; }
    const uint8_t* count_of(uint32_t slot) const { return const_cast<CounterPair*>(this)->count_of(slot); }
    uint8_t* flag_of(uint32_t slot) { return slot == 1 ? &first_flag : slot == 2 ? &second_flag : nullptr; }
};
static_assert(sizeof(CounterPair) == 5);

struct VectorPairTag {
    float point_a[2];
    float point_b[2];
    int32_t u_value;
    char tag[8];  // at most 7 characters and a terminator
    uint8_t p_value;
    uint8_t pad[3];
};
static_assert(sizeof(VectorPairTag) == 32 && offsetof(VectorPairTag, tag) == 20 && offsetof(VectorPairTag, p_value) == 28);
