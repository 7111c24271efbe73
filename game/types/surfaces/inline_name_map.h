#pragma once
// A name-keyed open-addressing map whose 40 slots lie inside its owner: reserved for 30 names,
// never growing (a 31st name ends the process). Keys are borrowed without a reference; the names
// stay owned by the records they came from. Hashing and probing are those of NameHashMap.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/binding/fatal_error.h"
#include "script/binding/name_hash_map.h"

template <typename Value>
struct InlineNameMap {
    static constexpr int32_t kSlots = 40;
    static constexpr int32_t kReserved = 30;
    static constexpr size_t kValueAlign = alignof(Value) > alignof(NameHandle*) ? alignof(Value) : alignof(NameHandle*);

    struct Entry {
        NameHandle* key;
        alignas(kValueAlign) Value value;
    };

    Entry slots[kSlots];
    NameHandle* empty_key;
    int32_t slot_count;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t entry_size;

    void construct() {
        std::memset(static_cast<void*>(slots), 0, sizeof slots);
        construct_zeroed();
    }
    // As construct, for a map whose slot area is zero already.
    void construct_zeroed() {
        empty_key = StringPool::instance().empty();
        slot_count = limit = count = 0;
        grow_step = 0;
        entry_size = static_cast<int32_t>(sizeof(Entry));
        reserve(kReserved);
    }
    // Used on empty maps only: the slot count for n names, every slot given the empty key.
    void reserve(int32_t n) {
        if (n >= 1) {
            int32_t want = n * 100 / 75;
            if (want < n + 1) want = n + 1;
            if (want > kSlots) fatal_error("inline name map: more names asked for than its slots hold");
            slot_count = want;
            for (int32_t i = 0; i < slot_count; ++i) slots[i].key = empty_key;
        }
        limit = n;
    }
    static int32_t hash(const NameHandle* key) {
        return key ? key->hash : StringPool::string_hash("", 0);
    }
    bool is_empty_slot(int32_t i) const { return NameHashMap::is_empty_key_b(empty_key, slots[i].key); }
    int32_t find_slot(int32_t h, NameHandle* key, bool* found) const {
        return NameHashMap::find_slot_b(slots, empty_key, slot_count, static_cast<int32_t>(sizeof(Entry)), h, NameArg(key),
                                        found);
    }
    // The key's slot; a new key takes a slot (the caller stores the key there). A name past the
    // limit ends the process: the map does not grow.
    int32_t find_or_insert(NameHandle* key, bool* found) {
        int32_t i = find_slot(hash(key), key, found);
        if (*found) return i;
        if (count >= limit || i < 0 || !is_empty_slot(i)) fatal_error("inline name map: the map is full");
        ++count;
        return i;
    }
    Value* find_value(NameHandle* key) {
        bool found = false;
        const int32_t i = find_slot(hash(key), key, &found);
        return found ? &slots[i].value : nullptr;
    }
    const Value* find_value(NameHandle* key) const { return const_cast<InlineNameMap*>(this)->find_value(key); }
    void clear() {
        for (int32_t i = 0; i < slot_count; ++i)
            if (!is_empty_slot(i)) slots[i].key = empty_key;
        count = 0;
    }
    // Live entries in slot order.
    template <typename F>
    void for_each(F&& f) {
        for (int32_t i = 0; i < slot_count; ++i)
            if (!is_empty_slot(i)) f(slots[i].key, slots[i].value);
    }
};
