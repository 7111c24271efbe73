#pragma once
// A table of curve rows keyed by an unsigned 32-bit key: each row holds five values (columns 0 to
// 4), stored inline in an open-addressing table whose start slot is the key modulo the capacity,
// probed one slot at a time with wrap-around. A key that is absent reads as the neutral factor.
#include <cstdint>

struct KeyedCurveRow {
    uint32_t key;
    float values[5];
};
static_assert(sizeof(KeyedCurveRow) == 24);

struct KeyedCurveTable {
    static constexpr int32_t kCapacity = 32;
    static constexpr uint32_t kEmptyKey = 0xFFFFFFFFu;
    // The value of every lookup of an absent key (the match AI's unit factor).
    static constexpr float kAbsentValue = 1.0f;

    int32_t capacity;
    int32_t count;
    KeyedCurveRow rows[kCapacity];

    KeyedCurveTable() { clear(); }
    void clear();
    // The slot of the key, or the capacity when it is absent.
    int32_t find(uint32_t key) const;
    // The row of the key, added with five zero values when new; null when the table is full or
    // the key is the empty key.
    KeyedCurveRow* find_or_insert(uint32_t key);
    // The key's value in column min(column, 4); the absent value for an absent key.
    float value_at(uint32_t key, uint32_t column) const;
};

extern struct LuaBoundClass g_keyed_curve_table_class;
