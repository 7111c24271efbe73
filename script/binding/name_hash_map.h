#pragma once
// Open addressing keyed by interned names: start slot = name hash modulo capacity, names compared
// by handle identity when both sides are handles, else by text. Every free slot holds the empty
// key name with a reference of its own.
#include <cstdint>

#include "script/binding/name_handle.h"

struct NameHashMap {
    void* entries;
    NameHandle* empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t entry_size;

    // Empty map with a reference to the pool's empty name as its empty key; no storage.
    void init(int32_t entry_size_bytes = 16, int32_t grow = -1);

    NameHandle*& key_at(int32_t i) const {
        return *reinterpret_cast<NameHandle**>(static_cast<unsigned char*>(entries) +
                                               static_cast<size_t>(i) * static_cast<size_t>(entry_size));
    }
    unsigned char* slot(int32_t i) const {
        return static_cast<unsigned char*>(entries) + static_cast<size_t>(i) * static_cast<size_t>(entry_size);
    }
    unsigned char* value_at(int32_t i) const { return slot(i) + sizeof(NameHandle*); }
    bool is_empty_key(const NameHandle* key) const;
    bool is_live(int32_t i) const { return !is_empty_key(key_at(i)); }

    // Slot of the key (found 1), or the free slot that ends the probe (found 0); -1 without slots.
    int32_t find_slot(int32_t hash, const NameArg& key, bool* found) const;

    // The embedded variant: slots inline in their owner, which keeps the empty key, the capacity
    // and the slot stride in fields of its own. Same lookup as find_slot and is_empty_key.
    static int32_t find_slot_b(const void* slots, const NameHandle* empty_key, int32_t capacity, int32_t stride,
                               int32_t hash, const NameArg& key, bool* found);
    static bool is_empty_key_b(const NameHandle* empty_key, const NameHandle* key);
    // find_slot for a key given as zero-terminated text (or none), without interning it; `hash`
    // is the key's name hash by the map's rule. A missing text matches only a missing key.
    int32_t find_slot_cstr(uint32_t hash, const char* text, bool* found) const {
        return find_slot(static_cast<int32_t>(hash), NameArg(text), found);
    }
    // Slot of the key, or `capacity` when absent.
    int32_t find(const NameArg& key) const;
    // Slot of the key; for a new key the slot's empty-key reference is released and the key word
    // cleared, count + 1, and the caller stores the key with a reference. -1 for the empty key.
    // A growth whose block cannot be had sets *no_room and returns -1 (the map as it was) where
    // no_room is given, and throws std::bad_alloc (the map as it was) where it is not.
    int32_t find_or_insert(const NameArg& key, bool* found, bool* no_room = nullptr);
    bool rehash(int32_t n);
    // Live keys released and replaced by the empty key; storage kept, values untouched.
    void clear();
    // clear() for maps whose 8-byte value after the key is a name: values released first.
    void clear_name_values();
    // Every key released (free slots too), storage freed. The map's own empty_key stays.
    void release();
    // Releases the keys of the live entries only and frees the storage.
    void release_all();
    // release() for an erased map that is done with: also drops the empty-key reference.
    void destroy();
    // Releases the live entry's key and closes the gap by backward-shift deletion.
    void erase_at(int32_t index);
    // New or replaced name value (8 bytes after the key) with references taken.
    bool set_name_value(const NameArg& key, NameHandle* value);
    // The int32 value of the key in a map of {name, int32} entries; a new entry takes a reference
    // to the name and starts at 0. Null only when no slot can be had.
    int32_t* int_value_for(const NameArg& key);
    // Erases the key's entry (backward-shift); true when it was present.
    bool erase(const NameArg& key);
};

// Maps of {name, one-byte value}, built from lists of items.
struct NameFlagItem {
    const char* name;
    uint8_t value;
};
struct NameFlagMap : NameHashMap {
    void build(const NameFlagItem* items, int32_t n);
    bool set(const NameArg& key, uint8_t value);
};

// Walk over live slots of a name map: advances past free slots.
struct NamedEntryIterator {
    unsigned char* current;
    unsigned char* end;
    const NameHashMap* map;

    static NamedEntryIterator begin(const NameHashMap& m);
    void advance();
    bool done() const { return current >= end; }
};
