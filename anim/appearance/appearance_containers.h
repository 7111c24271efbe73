#pragma once
// Containers of a character appearance: fixed lists that never grow (an append to a full list
// yields no slot), the inline texture cache of one rebuild and the iterate-and-empty operations.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"
#include "script/binding/name_hash_map.h"

class TextureResource;

// {int32 count, int32 capacity, reserved word, entries}; capacity is fixed at N.
template <typename Entry, int32_t N>
struct FixedNameList {
    int32_t count;
    int32_t capacity;
    int64_t reserved;
    Entry entries[N];

    void init() {
        count = 0;
        capacity = N;
        reserved = 0;
    }
    // A zeroed slot, or null when the list is full.
    Entry* append() {
        if (count >= capacity || count >= N) return nullptr;
        Entry* e = &entries[count++];
        *e = Entry{};
        return e;
    }
    // Every entry's name released, last to first; count 0. Other fields (textures) untouched.
    void clear() {
        for (int32_t i = count - 1; i >= 0; --i) name_release_and_clear(name_of(entries[i]));
        count = 0;
    }

private:
    static NameHandle*& name_of(Entry& e) { return e.name; }
};

struct NameSlot {
    NameHandle* name;
};
// The binding of one texture of a group: its name, the bound texture (one reference), the
// compositor queue it was requested with and the three sizes of its request.
struct TextureBinding {
    NameHandle* name;
    TextureResource* texture;
    void* queue;
    int32_t size_1, size_2, size_3;
};
static_assert(sizeof(TextureBinding) == 40);
struct VectorParam {
    NameHandle* name;
    int64_t reserved;
    float value[4];
};
static_assert(sizeof(VectorParam) == 32);
struct ScalarParam {
    NameHandle* name;
    float value;
};
static_assert(sizeof(ScalarParam) == 16);

constexpr int32_t kAppearanceTextureListCapacity = 12;
constexpr int32_t kAppearanceVectorListCapacity = 8;
constexpr int32_t kAppearanceScalarListCapacity = 10;
constexpr int32_t kAppearanceClothNameCapacity = 7;

using NameArray = FixedNameList<NameSlot, kAppearanceClothNameCapacity>;
using TextureBindingArray = FixedNameList<TextureBinding, kAppearanceTextureListCapacity>;
using NameVectorArray = FixedNameList<VectorParam, kAppearanceVectorListCapacity>;
using NamePairArray = FixedNameList<ScalarParam, kAppearanceScalarListCapacity>;
static_assert(8 + sizeof(TextureBindingArray) == 504);

// Entry of the texture cache: one texture shared by every binding of a rebuild that asks for the
// same cache key. The texture is borrowed (the bindings hold the references).
struct TextureCacheEntry {
    NameHandle* key;
    NameHandle* texture_name;
    uint8_t format_selector;
    int32_t size_2, size_1, size_3;
    NameHandle* resource_name;
    TextureResource* texture;
};
static_assert(sizeof(TextureCacheEntry) == 48 && offsetof(TextureCacheEntry, resource_name) == 32);

// Name-keyed open addressing with its slots inside the object: never uses the heap. Free slots
// hold the empty key (no reference of their own; the map holds one on it).
struct NameHashMap48 {
    static constexpr int32_t kSlots = 170;

    TextureCacheEntry slots[kSlots];
    NameHandle* empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;

    // Empty, no capacity, the given grow step.
    void init(int32_t grow);
    bool is_empty_key(const NameHandle* key) const;
    // Slot of the key (found) or the first free slot met (not found); -1 without capacity or
    // when every slot was visited.
    int32_t find_slot(const NameArg& key, bool* found) const;
    // Slot of the key; a new key grows the map by its grow step when the count has reached the
    // limit (step 0, or growth past the inline slots, ends the program) and gets a slot whose key
    // the caller stores (with a reference).
    int32_t find_or_insert(const NameArg& key, bool* found);
    // Capacity max(n + 1, n * 100 / 75), limit n, live entries moved; refused (false, unchanged)
    // when that capacity exceeds the inline slots.
    bool reserve(int32_t n);
    // Key, texture name and resource name of every live entry released; all slots free.
    void clear();
    // clear() and the empty key dropped.
    void destroy();
};
