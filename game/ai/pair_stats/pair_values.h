#pragma once
// The value records of the pair statistics: the pair key, the inline maps keyed by pairs and by
// 32-bit ints, the per-pair values they carry and the field-setting record. Every type here is
// a plain block without heap storage, so a record embedding them is zero-filled and copied whole.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/data/defs/fixed_area_map.h"
#include "script/binding/name_handle.h"

constexpr uint8_t kPairNone = 128;  // an entity byte meaning none

// Two entity bytes, first then second. (128, 128) is the maps' empty key and is never stored.
struct PairKey {
    uint8_t first;
    uint8_t second;

    uint32_t value() const { return pair_key(first, second); }
    bool empty() const { return first == kPairNone && second == kPairNone; }
    bool operator==(const PairKey& o) const { return first == o.first && second == o.second; }
    // The key's name, "pair_<first>_<second>", interned (a new reference).
    NameHandle* to_name() const;
};
static_assert(sizeof(PairKey) == 2);

// Inline int-keyed maps of the pair statistics, 4-byte aligned: 16 and 12 slots of 8 bytes.
using IntHashMap128 = IntAreaMap<128, 4>;  // {int32 player id, flag byte}, reserved for 12
using IntHashMap96 = IntAreaMap<96, 4>;    // {int32 key, int32 value}, reserved for 9
static_assert(sizeof(IntHashMap128) == 152 && alignof(IntHashMap128) == 4);
static_assert(sizeof(IntHashMap96) == 120 && offsetof(IntHashMap96, empty_key) == 96);

struct FloatArray64 {
    float v[64];
};
static_assert(sizeof(FloatArray64) == 256);

// Nine entity bytes, 128 = none.
struct OptionalInt8Array9 {
    uint8_t v[9];
    void set_nil() { std::memset(v, kPairNone, sizeof v); }
};
static_assert(sizeof(OptionalInt8Array9) == 9);

struct Triple12 {
    int32_t a;
    int32_t b;
    int32_t c;
};
static_assert(sizeof(Triple12) == 12);

// A per-pair list of up to 36 items, the items from the 16-byte boundary of the record.
struct List36x12 {
    static constexpr int32_t kItems = 36;
    int32_t count;
    int32_t capacity;
    int32_t pad[2];
    Triple12 items[kItems];
    int32_t mode;
    int32_t level;
    uint16_t mode_arg;
    uint8_t tail_pad[2];

    // 36 zero items, count 36, mode 0, level 2, mode_arg 0.
    void reset_default();
    // An empty list (count 0) with the default tail.
    void make_empty();
    // Capacity 36, the source's count (clamped to 36) and items, then its tail fields.
    void assign(const List36x12& src);

    // The tail fields under the names their users give them: the key of the keyed value, the
    // second tail value and the 16-bit keyed value.
    int32_t key() const { return mode; }
    int32_t second_tail() const { return level; }
    uint16_t keyed_value() const { return mode_arg; }
    // Stores the value and the key only when the key differs from the stored one.
    void set_keyed_value(uint16_t value, int32_t new_key) {
        if (new_key == mode) return;
        mode_arg = value;
        mode = new_key;
    }
    void set_second_tail(int32_t v) { level = v; }
    // b / a of item i in single precision; 0 unless a > 0.
    float ratio(int32_t i) const {
        return items[i].a > 0 ? static_cast<float>(items[i].b) / static_cast<float>(items[i].a) : 0.0f;
    }
    int32_t c_at(int32_t i) const { return items[i].c; }
    void add_a(int32_t i, int32_t v) { items[i].a = static_cast<int32_t>(static_cast<uint32_t>(items[i].a) + static_cast<uint32_t>(v)); }
    void add_b(int32_t i, int32_t v) { items[i].b = static_cast<int32_t>(static_cast<uint32_t>(items[i].b) + static_cast<uint32_t>(v)); }
    void add_c(int32_t i, int32_t v) { items[i].c = static_cast<int32_t>(static_cast<uint32_t>(items[i].c) + static_cast<uint32_t>(v)); }
    // The item of row a and column b of three.
    static constexpr int32_t cell_index(int32_t a, int32_t b) { return 3 * a + b; }
};
static_assert(sizeof(List36x12) == 460 && offsetof(List36x12, items) == 16 && offsetof(List36x12, mode) == 448 &&
              offsetof(List36x12, mode_arg) == 456);

struct PairStatsEntry {
    IntHashMap96 map;
    float values[64];
    int32_t last;

    // An empty map reserved for 9 entries (12 slots), 64 zeros, last -1.
    void construct();
    // Byte for byte, the map's header included.
    void copy_from(const PairStatsEntry& src) { std::memcpy(this, &src, sizeof *this); }
    // Empties the nested map and drops its slots (capacity, limit and count 0).
    void release() { map.destroy(); }
};
static_assert(sizeof(PairStatsEntry) == 380 && offsetof(PairStatsEntry, values) == 120 &&
              offsetof(PairStatsEntry, last) == 376);

// One field setting of the library: nine fielders' position codes and what the setting suits.
struct FieldSetting {
    static constexpr int32_t kNameBytes = 25;
    char name[kNameBytes];
    uint8_t name_pad[3];
    uint32_t categories;  // bits 0-9: field categories
    uint8_t hand;         // 0 or 1: the batting hand
    uint8_t kind;         // 0-4: the match kind
    uint8_t positions[9];
    uint8_t spare;
    uint8_t enabled;
    uint8_t tail_pad[3];

    // The default: empty name, no categories, hand 0, kind 3, enabled 1, positions 0.
    void set_default();
};
static_assert(sizeof(FieldSetting) == 48 && offsetof(FieldSetting, categories) == 28 &&
              offsetof(FieldSetting, hand) == 32 && offsetof(FieldSetting, positions) == 34 &&
              offsetof(FieldSetting, enabled) == 44);

// The entry of every pair map: the key, then the value at its own alignment.
template <typename Value>
struct PairEntry {
    PairKey key;
    Value value;
};

inline void pair_value_release(List36x12& v) { v.count = 0; }
inline void pair_value_release(PairStatsEntry& v) { v.release(); }
template <typename Value>
inline void pair_value_release(Value&) {}

// A pair-keyed map whose Slots slots lie inline at its start (empty key 0x8080, 4-byte aligned).
// Reserved once for 121 entries it has 161 slots and never grows: a 122nd key is refused (the
// inserts below give null or false and change nothing).
template <typename Value, int32_t Slots = 161>
struct PairMap : PairAreaMap<Slots * sizeof(PairEntry<Value>), 4> {
    using Base = PairAreaMap<Slots * sizeof(PairEntry<Value>), 4>;
    using Entry = PairEntry<Value>;

    void build() {
        Base::init(static_cast<int32_t>(sizeof(Entry)));
        Base::reserve(121);
    }
    Entry* entry(int32_t s) { return reinterpret_cast<Entry*>(Base::slot(s)); }
    const Entry* entry(int32_t s) const { return reinterpret_cast<const Entry*>(Base::slot(s)); }
    PairKey key_of(int32_t s) const { return entry(s)->key; }

    // The slot of the key, or the capacity when absent (the empty key is never found).
    int32_t find(PairKey k) const { return Base::find(k.value()); }
    Value* find_value(PairKey k) {
        const int32_t s = find(k);
        return s < Base::capacity ? &entry(s)->value : nullptr;
    }
    const Value* find_value(PairKey k) const {
        const int32_t s = find(k);
        return s < Base::capacity ? &entry(s)->value : nullptr;
    }
    bool contains(PairKey k) const { return find(k) < Base::capacity; }
    // Whether the key is held or a new one still fits.
    bool has_room_for(PairKey k) const { return contains(k) || (Base::count < Base::limit && Base::capacity > 0); }
    // The value slot of the key; a new key is counted and its value left for the caller. Null (and
    // found false) for a new key when the map holds its limit.
    Value* find_or_insert(PairKey k, bool* found) {
        if (!has_room_for(k)) {
            *found = false;
            return nullptr;
        }
        return &entry(Base::find_or_insert(k.value(), found))->value;
    }
    // Stores a copy, overwriting (an existing value's contents are released first); false, nothing
    // stored, for a new key when the map holds its limit.
    bool insert_value(PairKey k, const Value& v) {
        bool found = false;
        Value* dst = find_or_insert(k, &found);
        if (!dst) return false;
        if (found) pair_value_release(*dst);
        std::memcpy(static_cast<void*>(dst), &v, sizeof(Value));
        return true;
    }
    // Removes the key (releasing its value's contents); false when absent.
    bool erase(PairKey k) {
        const int32_t s = find(k);
        if (s >= Base::capacity) return false;
        pair_value_release(entry(s)->value);
        Base::erase_at(s);
        return true;
    }
    // Removes every entry (releasing values); capacity and limit stay.
    void clear() {
        for (int32_t i = 0; i < Base::capacity; ++i)
            if (Base::is_live(i)) pair_value_release(entry(i)->value);
        Base::clear();
    }
    // As clear, then no slots until reserved again.
    void destroy() {
        clear();
        Base::capacity = Base::limit = 0;
    }
};

using PairMap644 = PairMap<uint16_t>;
using PairMap1288 = PairMap<int32_t>;
using PairMap483 = PairMap<uint8_t>;
using PairMap1776 = PairMap<OptionalInt8Array9>;
using PairMap41860 = PairMap<FloatArray64>;
using PairMap61820 = PairMap<PairStatsEntry>;
using PairMap74704 = PairMap<List36x12>;
static_assert(PairMap644::kAreaBytes == 644 && PairMap1288::kAreaBytes == 1288 && PairMap483::kAreaBytes == 483 &&
              PairMap1776::kAreaBytes == 1771 && PairMap41860::kAreaBytes == 41860 &&
              PairMap61820::kAreaBytes == 61824 && PairMap74704::kAreaBytes == 74704);
static_assert(sizeof(PairMap644) == 644 + 24 && sizeof(PairMap483) == 484 + 24 && sizeof(PairMap1776) == 1772 + 24);
static_assert(offsetof(PairMap483, capacity) == 488 && offsetof(PairMap644, empty_key) == 644);

// Builders used where a record is built or torn down inline.
inline void List36x12::reset_default() {
    count = capacity = kItems;
    pad[0] = pad[1] = 0;
    std::memset(items, 0, sizeof items);
    mode = 0;
    level = 2;
    mode_arg = 0;
    tail_pad[0] = tail_pad[1] = 0;
}

inline void List36x12::make_empty() {
    reset_default();
    count = 0;
}

// Empties an entry's map and gives it its 12 slots for 9 entries again (whatever its header held).
inline void reset_entry_map(IntHashMap96& m) {
    m.init(8);
    m.reserve(9);
}

inline void PairStatsEntry::construct() {
    reset_entry_map(map);
    for (float& v : values) v = 0.0f;
    last = -1;
}

inline void FieldSetting::set_default() {
    std::memset(this, 0, sizeof *this);
    kind = 3;
    enabled = 1;
}

