#pragma once
// The world's slot pair: two slots, each naming one entity with its phase, mode, side references,
// counters and flags, and a few values of the pair as a whole. Slot operations take the slot as
// an int; values other than 0 and 1 address nothing (getters answer their out-of-range value,
// setters change nothing).
#include <cstddef>
#include <cstdint>

#include "game/types/slots/side_refs.h"

constexpr int64_t kTimeUnset = static_cast<int64_t>(0xC000000000000000ull);
constexpr uint8_t kSlotNoEntity = 128;
constexpr int32_t kSlotPhaseCount = 3;  // also the out-of-range phase
constexpr int32_t kSlotModeCount = 6;   // also the out-of-range mode

struct SlotPairEntry {
    uint8_t entity;
    int32_t phase;
    int32_t mode;
    int64_t time;
    int32_t side_a;  // the other slot's side when assigned
    int32_t side_b;  // the slot's own side
    int32_t side_c;  // the slot's own side
    float value;
    int32_t count;
    int32_t target;
    int32_t peak_target;
    uint8_t flag_a;
    uint8_t flag_b;
};
static_assert(sizeof(SlotPairEntry) == 56 && offsetof(SlotPairEntry, time) == 16 && offsetof(SlotPairEntry, side_a) == 24 &&
              offsetof(SlotPairEntry, value) == 36 && offsetof(SlotPairEntry, peak_target) == 48 &&
              offsetof(SlotPairEntry, flag_a) == 52 && offsetof(SlotPairEntry, flag_b) == 53);

struct SlotPair {
    SlotPairEntry slots[2];
    int32_t cycle;
    uint8_t started;
    uint8_t mark;
    uint8_t flag_c;
    uint8_t flag_d;
    uint8_t flag_e;
    int64_t pair_time;

    void reset();
    void copy(const SlotPair& other) { *this = other; }

    void assign(int32_t slot, uint8_t entity, int64_t time);
    void set_target(int32_t slot, int32_t n);
    bool below_target(int32_t slot) const;
    bool has_mode(int32_t slot) const;
    void update_cycle();
    void begin();

    // Per-slot getters with their out-of-range answers.
    uint8_t entity(int32_t s) const { return valid(s) ? slots[s].entity : kSlotNoEntity; }
    int32_t phase(int32_t s) const { return valid(s) ? slots[s].phase : kSlotPhaseCount; }
    int32_t mode(int32_t s) const { return valid(s) ? slots[s].mode : kSlotModeCount; }
    int64_t time(int32_t s) const { return valid(s) ? slots[s].time : -1; }
    int32_t side_a(int32_t s) const { return valid(s) ? slots[s].side_a : 0; }
    int32_t side_b(int32_t s) const { return valid(s) ? slots[s].side_b : 0; }
    int32_t side_c(int32_t s) const { return valid(s) ? slots[s].side_c : 0; }
    int32_t count(int32_t s) const { return valid(s) ? slots[s].count : 0; }
    int32_t target(int32_t s) const { return valid(s) ? slots[s].target : 0; }
    float value(int32_t s) const { return valid(s) ? slots[s].value : 0.0f; }
    bool flag_a(int32_t s) const { return valid(s) && slots[s].flag_a; }
    bool flag_b(int32_t s) const { return valid(s) && slots[s].flag_b; }

    // The slot's entry, or null for an invalid slot (setters go through it).
    SlotPairEntry* entry(int32_t s) { return valid(s) ? &slots[s] : nullptr; }
    static bool valid(int32_t s) { return s == 0 || s == 1; }
};
static_assert(sizeof(SlotPair) == 136 && alignof(SlotPair) == 8 && offsetof(SlotPair, cycle) == 112 &&
              offsetof(SlotPair, started) == 116 && offsetof(SlotPair, flag_e) == 120 && offsetof(SlotPair, pair_time) == 128);

// The name under which a world files its slot pair record.
inline constexpr const char* kSlotPairRecordName = "slot_pair";

extern LuaBoundClass g_slot_pair_class;
extern LuaBoundClass g_slot_phase_enum;
extern LuaBoundClass g_slot_mode_enum;
extern LuaBoundClass g_slot_index_enum;

// A slot argument: an enumeration value or any integer (values other than 0 and 1 address nothing).
int32_t slot_index_arg(lua_State* L, int arg);
