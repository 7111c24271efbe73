// The range catalogue.
#include "game/ai/field/range_catalog.h"

#include <cmath>
#include <cstring>
#include <new>

#include "game/ai/match_ai/match_ai.h"
#include "geometry/random.h"
#include "script/binding/arena.h"

// Stores numeric ranges in a fixed list and extra numbers in two name-keyed tables. A pick works
// on a copy of the list: filters drop entries in place, a sort orders the rest by the distance of
// their midpoint from a target, and one of the leading ties is drawn. `construct` must run before
// any other use, since it builds the tables in raw storage, and `destroy` empties them.
float RangeEntry::midpoint() const { return (low + high) * kLengthRatioScale; }

void RangeEntry::swap(RangeEntry& a, RangeEntry& b) {
    RangeEntry t;
    std::memcpy(&t, &a, sizeof t);
    std::memcpy(&a, &b, sizeof t);
    std::memcpy(&b, &t, sizeof t);
}

// The final -1 also covers a NaN distance, for which both comparisons are false.
int32_t range_midpoint_order(const RangeEntry& x, const RangeEntry& y, float target) {
    const float dx = std::fabs(x.midpoint() - target), dy = std::fabs(y.midpoint() - target);
    if (dx > dy) return 1;
    if (dx == dy) return 0;
    return -1;
}

namespace {

// Removes the entries that fail: the last entry moves into the hole and is tested in turn.
template <class Keep>
void keep_if(RangeEntryList& list, Keep keep) {
    int32_t i = 0;
    // Clamps a stored count to 0 to 128 first, so the loop stays inside the array.
    list.count = list.size();
    while (i < list.count) {
        if (keep(list.entries[i])) {
            ++i;
            continue;
        }
        // Does not keep the order: with A B C D and B failing, the list becomes A D C and D is
        // tested next. If the last entry itself fails, it is copied onto itself and the count
        // drops.
        list.entries[i] = list.entries[list.count - 1];
        --list.count;
    }
}

struct SortTarget {
    float target;
};
int compare_entries(const void* a, const void* b, void* user) {
    return range_midpoint_order(*static_cast<const RangeEntry*>(a), *static_cast<const RangeEntry*>(b),
                                static_cast<SortTarget*>(user)->target);
}
// The element size is ignored, so this fits arrays of RangeEntry only.
void swap_entries(void* a, void* b, size_t, void*) {
    RangeEntry::swap(*static_cast<RangeEntry*>(a), *static_cast<RangeEntry*>(b));
}
const SortSwap kSwapEntries{swap_entries};

}  // namespace

void RangeEntryList::keep_kind(uint32_t kind) {
    keep_if(*this, [&](const RangeEntry& e) { return e.kind == kind; });
}
void RangeEntryList::keep_key(int32_t key) {
    keep_if(*this, [&](const RangeEntry& e) { return e.key == key; });
}
// Both ends belong to the range: [2, 5] contains 5. A NaN `x` removes every entry.
void RangeEntryList::keep_containing(float x) {
    keep_if(*this, [&](const RangeEntry& e) { return e.low <= x && x <= e.high; });
}
void RangeEntryList::sort_by_midpoint_distance(float target) {
    // With fewer than two entries there is nothing to order, and an empty list would give -1 as
    // the last index below.
    if (size() < 2) return;
    SortTarget t{target};
    quicksort_with_swap(entries, sizeof(RangeEntry), compare_entries, &kSwapEntries, 0, size() - 1, &t);
}

// Entries are left unset by `list.init()`; the count of 0 keeps them from being read.
void RangeCatalog::construct() {
    new (&pair_values) NameSlotTable<RangePairSlot, 170>();
    new (&int_values) NameSlotTable<RangeIntSlot, 170>();
    pair_values.reserve(kNames);
    pair_values.set_grow_step(0);
    int_values.reserve(kNames);
    int_values.set_grow_step(0);
    std::memset(reserved_a, 0, sizeof reserved_a);
    std::memset(reserved_b, 0, sizeof reserved_b);
    list.init();
}

void RangeCatalog::destroy() {
    list.count = 0;
    pair_values.clear();
    int_values.clear();
}

// `name` must have 64 readable bytes, as the whole field is copied whatever the text's length.
// Duplicate names are accepted.
bool RangeCatalog::add_entry(const char name[64], float value, float low, float high, uint32_t kind, int32_t key) {
    if (list.count < 0 || list.count >= list.capacity || list.count >= RangeEntryList::kCapacity) return false;
    RangeEntry& e = list.entries[list.count++];
    std::memcpy(e.name, name, sizeof e.name);
    e.value = value, e.low = low, e.high = high, e.kind = kind, e.key = key;
    return true;
}

// The first match in list order wins, and a miss returns an all-zero entry. The byte after the
// text must be NUL, so "ab" does not match "abc"; a 64-byte name has no such byte and matches on
// its full length.
RangeEntry RangeCatalog::find_by_name(const char* name) const {
    const size_t n = std::strlen(name);
    for (int32_t i = 0; i < list.size(); ++i) {
        const RangeEntry& e = list.entries[i];
        if (n <= sizeof e.name && std::memcmp(e.name, name, n) == 0 && (n == sizeof e.name || e.name[n] == 0)) return e;
    }
    RangeEntry none{};
    return none;
}

bool RangeCatalog::pick(uint32_t kind, float target, const int32_t* key, RangeEntry* out) const {
    RangeEntryList work;
    // The filters and the sort reorder what they work on, so they get a copy and the catalogue
    // keeps its order.
    std::memcpy(&work, &list, sizeof work);
    work.keep_kind(kind);
    // A null `key` accepts entries of any key.
    if (key) work.keep_key(*key);
    if (work.count == 0) return false;
    work.sort_by_midpoint_distance(target);
    // Counts the leading entries with the same midpoint. For target 10 and midpoints 8, 13 and 8,
    // the sort gives 8, 8, 13, so n is 2 and the draw is between the first two.
    int32_t n = 1;
    while (n < work.count && work.entries[n].midpoint() == work.entries[0].midpoint()) ++n;
    int32_t state = lcg31_clock_seed();
    const int32_t s = lcg31_advance(state);
    *out = work.entries[s % n];
    return true;
}

bool RangeCatalog::set_pair(NameHandle* name, float a, float b) {
    // Room is checked before inserting. A name already stored has both its numbers overwritten.
    if (!pair_values.has_room_for(name)) return false;
    bool existed = false;
    RangePairSlot& slot = pair_values.at(pair_values.insert(name, &existed));
    slot.a = a, slot.b = b;
    return true;
}
// An unknown name sets both outputs to 0 as well, so the result alone tells it from a stored pair
// of zeros.
bool RangeCatalog::get_pair(NameHandle* name, float* a, float* b) const {
    bool found = false;
    const int32_t s = pair_values.find(name, &found);
    if (!found) {
        *a = *b = 0.0f;
        return false;
    }
    // The cast is for calling `at` from a const method; the slot is only read.
    auto& table = const_cast<NameSlotTable<RangePairSlot, 170>&>(pair_values);
    *a = table.at(s).a, *b = table.at(s).b;
    return true;
}
bool RangeCatalog::set_int(NameHandle* name, int32_t v) {
    if (!int_values.has_room_for(name)) return false;
    bool existed = false;
    int_values.at(int_values.insert(name, &existed)).value = v;
    return true;
}
bool RangeCatalog::get_int(NameHandle* name, int32_t* v) const {
    bool found = false;
    const int32_t s = int_values.find(name, &found);
    if (!found) {
        *v = 0;
        return false;
    }
    *v = const_cast<NameSlotTable<RangeIntSlot, 170>&>(int_values).at(s).value;
    return true;
}
