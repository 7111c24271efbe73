#pragma once
// Open-addressing tables whose slots lie inside their owner (the screen manager) and never grow:
// an insertion at the limit ends the program through fatal_error. Names use the shared inline
// name table of script/binding/name_slot_table.h with 170 slots and grow step 0; this file adds the
// int-keyed and pointer-keyed forms. Erasing shifts the rest of a probe run back, so every other
// key of the run stays findable.
#include <cstdint>
#include <cstring>

#include "script/binding/fatal_error.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/name_slot_table.h"

// Capacity for a limit of n entries: max(n + 1, n x 100 / 75).
constexpr int32_t fw_slot_capacity(int32_t n) { return n + 1 > n * 100 / 75 ? n + 1 : n * 100 / 75; }

struct FwNameSlot {
    NameHandle* name;
    uint64_t value;
};
static_assert(sizeof(FwNameSlot) == 16);

// The name-keyed table: 170 slots, limit 128, never grows.
class FwNameSlotTable : public NameSlotTable<FwNameSlot, 170> {
public:
    FwNameSlotTable() {
        set_grow_step(0);
        reserve(128);
    }
    ~FwNameSlotTable() { clear(); }
};

// 32-bit FNV-1a over the 8 bytes of a pointer key, lowest byte first.
inline uint32_t fw_pointer_key_hash(uint64_t key) {
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i < 8; ++i) {
        h ^= static_cast<uint32_t>((key >> (8 * i)) & 0xFF);
        h *= 16777619u;
    }
    return h;
}

// Keys with a start slot, empty key and inline slots; Hash gives the start slot's hash.
template <typename Key, typename Value, int32_t Limit, Key Empty, uint32_t (*Hash)(Key)>
class FwInlineSlotTable {
public:
    static constexpr int32_t kCapacity = fw_slot_capacity(Limit);
    struct Slot {
        Key key;
        Value value;
    };

    FwInlineSlotTable() { clear(); }

    int32_t capacity() const { return kCapacity; }
    int32_t limit() const { return Limit; }
    int32_t count() const { return count_; }
    Slot& at(int32_t slot) { return slots_[slot]; }
    bool in_use(int32_t slot) const { return slots_[slot].key != Empty; }

    // The key's slot, or -1 when absent.
    int32_t find(Key key) const {
        int32_t i = start(key);
        for (int32_t probes = 0; probes < kCapacity; ++probes) {
            if (slots_[i].key == Empty) return -1;
            if (slots_[i].key == key) return i;
            i = i + 1 == kCapacity ? 0 : i + 1;
        }
        return -1;
    }
    // The key's slot, taken when absent (value zeroed); a full table ends the program.
    int32_t find_or_insert(Key key, bool* found) {
        *found = false;
        int32_t i = start(key);
        for (int32_t probes = 0; probes < kCapacity; ++probes) {
            if (slots_[i].key == key) {
                *found = true;
                return i;
            }
            if (slots_[i].key == Empty) {
                if (count_ >= Limit) fatal_error("inline table: the table is full");
                std::memset(&slots_[i].value, 0, sizeof(Value));
                slots_[i].key = key;
                ++count_;
                return i;
            }
            i = i + 1 == kCapacity ? 0 : i + 1;
        }
        fatal_error("inline table: the table is full");
    }
    void erase(int32_t hole) {
        int32_t i = hole;
        for (;;) {
            i = i + 1 == kCapacity ? 0 : i + 1;
            if (slots_[i].key == Empty) break;
            const int32_t k = start(slots_[i].key);
            const bool stays = hole <= i ? (k > hole && k <= i) : (k > hole || k <= i);
            if (stays) continue;
            slots_[hole] = slots_[i];
            hole = i;
        }
        slots_[hole].key = Empty;
        --count_;
    }
    void clear() {
        for (Slot& s : slots_) {
            s.key = Empty;
            std::memset(&s.value, 0, sizeof(Value));
        }
        count_ = 0;
    }
    static int32_t start(Key key) { return static_cast<int32_t>(Hash(key) % static_cast<uint32_t>(kCapacity)); }

private:
    Slot slots_[kCapacity];
    int32_t count_ = 0;
};

inline uint32_t fw_int_key_hash(int32_t key) { return int_hash_start(key); }
inline uint32_t fw_pointer_slot_hash(uint64_t key) { return fw_pointer_key_hash(key); }

struct FwIntSlotValue {
    uint8_t bytes[12];
};
using FwIntSlotTable = FwInlineSlotTable<int32_t, FwIntSlotValue, 128, -1, fw_int_key_hash>;
static_assert(FwIntSlotTable::kCapacity == 170);
