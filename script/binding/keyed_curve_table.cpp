// The keyed curve table and its script class.
#include "script/binding/keyed_curve_table.h"

#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/lua_class.h"

// Keeps rows of five floats in an inline hash table that scripts fill through set and native code
// reads by key and column. Construction reserves the slots first; inserts and lookups then walk
// the same probe path, so a free slot ends the search for an absent key. Rows are never removed
// singly, which keeps those paths unbroken.
void KeyedCurveTable::construct() {
    std::memset(slots, 0, sizeof(slots));
    empty_key = static_cast<int32_t>(kEmptyKey);
    // The memset leaves every key at 0, a real curve key; a capacity of 0 stops reserve from
    // taking those slots for live rows.
    capacity = 0;
    limit = 0;
    count = 0;
    grow_step = 0;
    slot_size = static_cast<int32_t>(sizeof(KeyedCurveRow));
    reserve(kKeyCount);
}

void KeyedCurveTable::reserve(int32_t n) {
    // For n = 18 this is max(19, 24) = 24; for n = 2 it is max(3, 2) = 3, so one slot more than n
    // always exists.
    const int32_t wanted = n + 1 > n * 100 / 75 ? n + 1 : n * 100 / 75;
    if (wanted > kStorage) fatal_error("keyed curve table: more keys asked for than its inline rows hold");
    KeyedCurveRow live[kStorage];
    int32_t m = 0;
    // Live rows are copied out before the keys are cleared, since their positions depend on the
    // old capacity. n must not be below their number, or the probe below could find no free slot.
    for (int32_t i = 0; i < capacity; ++i)
        if (slots[i].key != kEmptyKey) live[m++] = slots[i];
    capacity = wanted;
    for (int32_t i = 0; i < capacity; ++i) slots[i].key = kEmptyKey;
    limit = n;
    for (int32_t k = 0; k < m; ++k) {
        uint32_t i = live[k].key % static_cast<uint32_t>(capacity);
        while (slots[i].key != kEmptyKey) i = i + 1 == static_cast<uint32_t>(capacity) ? 0 : i + 1;
        slots[i] = live[k];
    }
}

// Callers compare the result with capacity to detect absence. The probe count bounds the walk even
// when no slot is free.
int32_t KeyedCurveTable::find(uint32_t key) const {
    if (capacity <= 0 || key == kEmptyKey) return capacity;
    const uint32_t cap = static_cast<uint32_t>(capacity);
    uint32_t i = key % cap;
    for (uint32_t probes = 0; probes < cap; ++probes) {
        if (slots[i].key == key) return static_cast<int32_t>(i);
        if (slots[i].key == kEmptyKey) return capacity;
        i = i + 1 == cap ? 0 : i + 1;
    }
    return capacity;
}

int32_t KeyedCurveTable::find_or_insert(uint32_t key, bool* found) {
    *found = false;
    if (key == kEmptyKey) fatal_error("keyed curve table: the free-slot marker used as a key");  // the free-slot marker is never a key
    const uint32_t cap = static_cast<uint32_t>(capacity);
    // A capacity of 0 skips the modulo and the loop, and the check after the loop then ends the
    // program.
    uint32_t i = cap > 0 ? key % cap : 0;
    for (uint32_t probes = 0; probes < cap; ++probes) {
        if (slots[i].key == key) {
            *found = true;
            return static_cast<int32_t>(i);
        }
        if (slots[i].key == kEmptyKey) break;
        i = i + 1 == cap ? 0 : i + 1;
    }
    // Only 18 keys exist, so the limit of 18 is never passed in use; the rows are inline, so the
    // table cannot grow.
    if (count >= limit || cap == 0 || slots[i].key != kEmptyKey) fatal_error("keyed curve table: the table is full");
    // A new row reads as 0 in each column, not as the absent value 1.0, until it is filled.
    slots[i] = {key, {0, 0, 0, 0, 0}};
    ++count;
    return static_cast<int32_t>(i);
}

float KeyedCurveTable::value_at(uint32_t key, uint32_t column) const {
    const int32_t s = find(key);
    if (s >= capacity) return kAbsentValue;
    // Column 7, for example, reads column 4.
    return slots[s].values[column < 4 ? column : 4];
}

// Afterwards find returns 0, equal to the capacity, so value_at gives 1.0; an insert needs a new
// reserve first.
void KeyedCurveTable::destroy() {
    for (KeyedCurveRow& r : slots) r.key = kEmptyKey;
    limit = 0;
    capacity = 0;
    count = 0;
}

void KeyedCurveTable::fill_from_table(lua_State* L, int index) {
    // Made absolute because the pushes below shift relative indices.
    index = lua_absindex_compat(L, index);
    for (int32_t k = 0; k < kKeyCount; ++k) {
        lua_pushinteger(L, k);
        lua_gettable(L, index);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        bool found = false;
        KeyedCurveRow& row = slots[find_or_insert(static_cast<uint32_t>(k), &found)];
        // Rows are indexed from 0.
        for (int c = 0; c < 5; ++c) {
            lua_pushinteger(L, c);
            lua_gettable(L, -2);
            // A raised error leaves the row in the table with the columns read so far.
            row.values[c] = static_cast<float>(luaL_checknumber(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

LuaBoundClass g_keyed_curve_table_class;

namespace {

// table:set(rows): rows[k] for the curve keys k = 0 to 17 hold five numbers at indices 0 to 4;
// keys without a row are left as they are.
int curve_set(lua_State* L) {
    KeyedCurveTable* t = lua_self<KeyedCurveTable>(L, g_keyed_curve_table_class);
    luaL_checktype(L, 2, LUA_TTABLE);
    t->fill_from_table(L, 2);
    return 0;
}

constexpr LuaMethod kMethods[] = {{"set", curve_set}};

const LuaClassSpec kCurveTableSpec{.name = "KeyedCurveTable",
                                   .bound = &g_keyed_curve_table_class,
                                   .alignment = 4,
                                   .size_of = lua_size_of<KeyedCurveTable>,
                                   .construct = lua_construct_default<KeyedCurveTable>,
                                   .destruct = lua_destruct<KeyedCurveTable>,
                                   .methods = kMethods,
                                   .size_method = true};
LUA_REGISTER_CLASS(kCurveTableSpec);

}  // namespace
