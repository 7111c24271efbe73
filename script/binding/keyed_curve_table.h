#pragma once
// A table of curve rows keyed by the 18 curve keys (0 to 17): each row holds five values (columns
// 0 to 4), stored inline in an open-addressing table whose start slot is the key modulo the
// capacity, probed one slot at a time with wrap-around. Key 18 marks a free slot. A key that is
// absent reads as the neutral factor. Scripts fill it from a table of rows; game code reads it.
#include <cstddef>
#include <cstdint>

struct lua_State;

struct KeyedCurveRow {
    uint32_t key;
    float values[5];
};
static_assert(sizeof(KeyedCurveRow) == 24);

struct KeyedCurveTable {
    static constexpr int32_t kKeyCount = 18;
    static constexpr uint32_t kEmptyKey = 18;
    static constexpr int32_t kStorage = 24;
    // The value of every lookup of an absent key (the match AI's unit factor).
    static constexpr float kAbsentValue = 1.0f;

    KeyedCurveRow slots[kStorage];
    int32_t empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;  // 0: the table never grows (its rows are inline)
    int32_t slot_size;

    KeyedCurveTable() { construct(); }
    ~KeyedCurveTable() { destroy(); }
    KeyedCurveTable(const KeyedCurveTable&) = delete;
    KeyedCurveTable& operator=(const KeyedCurveTable&) = delete;

    // An empty table reserved for the 18 keys (capacity 24).
    void construct();
    // Capacity max(n + 1, n x 100 / 75); the rows present move to their probe positions.
    void reserve(int32_t n);
    // The slot of the key, or the capacity when it is absent.
    int32_t find(uint32_t key) const;
    // The key's slot; an absent key takes the free slot where the probe stopped (with five zero
    // values) and `found` is false. A key past the limit ends the program (grow step 0).
    int32_t find_or_insert(uint32_t key, bool* found);
    // The key's value in column min(column, 4); the absent value for an absent key.
    float value_at(uint32_t key, uint32_t column) const;
    // Every slot free, limit and capacity 0.
    void destroy();
    // For each key 0 to 17 the script table at `index` holds a row for: the row's numbers at
    // indices 0 to 4 (a missing or non-number one raises the checked-number error).
    void fill_from_table(lua_State* L, int index);
};
static_assert(sizeof(KeyedCurveTable) == 600 && offsetof(KeyedCurveTable, empty_key) == 576 &&
              offsetof(KeyedCurveTable, capacity) == 580 && offsetof(KeyedCurveTable, limit) == 584 &&
              offsetof(KeyedCurveTable, count) == 588 && offsetof(KeyedCurveTable, grow_step) == 592 &&
              offsetof(KeyedCurveTable, slot_size) == 596);

extern struct LuaBoundClass g_keyed_curve_table_class;
