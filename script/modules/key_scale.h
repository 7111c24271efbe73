#pragma once
// Key scale records: an identifier with a scale, two values, a level and the seed of a running
// name hash; a pair of them filled from a game record.
#include <cstddef>
#include <cstdint>

#include "game/data/fixed_array24.h"
#include "script/binding/name_handle.h"

struct KeyScaleHash {
    int32_t id;
    float scale;
    float second;
    float value;
    int32_t level;
    uint32_t hash;

    static void init(KeyScaleHash* record);
    template <int32_t N>
    static void resize(FixedArray24<N>& array, int32_t n);
};
static_assert(sizeof(KeyScaleHash) == 24);

constexpr uint32_t kFnvOffsetBasis = 0x811c9dc5u;

// What fill reads of a game record: two values, two levels and two items whose third, fourth and
// fifth 32-bit words are the id, the second value and the scale.
struct KeyScaleItem {
    uint32_t words[5];
};
struct KeyScaleSource {
    float values[2];
    int32_t levels[2];
    const KeyScaleItem* items[2];
};
static_assert(offsetof(KeyScaleSource, items) == 16);
// Game records of this layout reach scripts as KeyScaleSource objects that native code pushes
// (scripts make none); KeyScalePair's fill_from reads one.

struct KeyScalePair {
    FixedArray24<2> records;

    KeyScalePair() {
        records.init();
        KeyScaleHash::resize(records, 2);
    }
    const KeyScaleHash* at(int32_t i) const {
        return i < records.count ? reinterpret_cast<const KeyScaleHash*>(records.elements[i]) : nullptr;
    }
    void fill(const KeyScaleSource& source);
    // "id value level" of each record, separated by "; ".
    NameHandle* describe() const;
};
static_assert(sizeof(KeyScalePair) == 64 && alignof(KeyScalePair) == 4);

template <int32_t N>
void KeyScaleHash::resize(FixedArray24<N>& array, int32_t n) {
    while (array.count < n) {
        void* slot = array.insert_at(array.count);
        if (!slot) break;
        init(static_cast<KeyScaleHash*>(slot));
    }
    if (n >= 0 && n <= array.count) array.count = n;
}

// Sort callback: ascending by the count at the start of each item's data block.
struct CountedItem {
    const int32_t* data;
};
int compare_item_counts(const void* a, const void* b, void* user);
// Swap callback for 16-byte elements.
void swap16(void* a, void* b, size_t element_size, void* user);

struct LuaBoundClass;
extern LuaBoundClass g_key_scale_source_class;
