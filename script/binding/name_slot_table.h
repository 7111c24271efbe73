#pragma once
// An open-addressing table keyed by interned names with its slots inline in the owning object.
// A slot whose key is the pool's empty name is free. Start slot = the key's cached hash modulo the
// capacity, linear probing with wrap-around; keys match by identity, else by text. Erasing shifts
// the rest of the probe run back, so every other key of the run stays findable. Growth rehashes
// the live entries into the larger capacity; the capacity never exceeds the inline storage.
#include <cstdint>
#include <cstring>

#include "script/binding/fatal_error.h"
#include "script/binding/name_handle.h"

template <typename Entry, int32_t Storage>
class NameSlotTable {
public:
    static_assert(offsetof(Entry, name) == 0);

    NameSlotTable() = default;
    NameSlotTable(const NameSlotTable&) = delete;
    NameSlotTable& operator=(const NameSlotTable&) = delete;

    int32_t capacity() const { return capacity_; }
    int32_t count() const { return count_; }
    int32_t limit() const { return limit_; }
    void set_grow_step(int32_t step) { grow_step_ = step; }
    Entry& at(int32_t slot) { return slots_[slot]; }
    bool is_free(int32_t slot) const { return slots_[slot].name == empty_key(); }

    // Prepares an empty table for n entries: capacity max(n + 1, n x 100 / 75).
    void reserve(int32_t n) {
        set_capacity(n);
    }

    // The key's slot and whether it is there; slot -1 with capacity 0.
    int32_t find(const NameHandle* key, bool* found) const {
        *found = false;
        if (capacity_ == 0) return -1;
        int32_t i = start_of(key);
        for (int32_t probes = 0; probes < capacity_; ++probes) {
            const NameHandle* k = slots_[i].name;
            if (k == empty_key()) return i;
            if (same(k, key)) {
                *found = true;
                return i;
            }
            i = i + 1 == capacity_ ? 0 : i + 1;
        }
        return -1;
    }

    // Whether insert(key) finds room: the key is there, or a slot is free for it within the
    // limit, or the table may grow to one within its storage. Callers that insert what a script or
    // a file gives ask first, so that a full table is their refusal and never the end of the
    // program.
    bool has_room_for(const NameHandle* key) const {
        bool found = false;
        const int32_t slot = find(key, &found);
        if (found || (slot >= 0 && count_ < limit_)) return true;
        if (grow_step_ == 0) return false;
        return capacity_for(grown_limit()) <= Storage;
    }

    // The slot of the key, inserting a free slot for it (its name taken with a reference) when
    // absent. A full table grows by its grow step (0 ends the program: see has_room_for).
    int32_t insert(NameHandle* key, bool* existed) {
        int32_t slot = find(key, existed);
        if (*existed) return slot;
        if (slot < 0 || count_ >= limit_) {
            if (grow_step_ == 0) fatal_error("name slot table: the fixed-size table is full");
            grow(grown_limit());
            slot = find(key, existed);
            if (slot < 0) fatal_error("name slot table: no free slot left");
        }
        std::memset(&slots_[slot], 0, sizeof(Entry));
        slots_[slot].name = name_add_ref(key);
        ++count_;
        return slot;
    }

    // Releases the slot's name and shifts the rest of its probe run back.
    void erase(int32_t hole) {
        name_release(slots_[hole].name);
        int32_t i = hole;
        for (;;) {
            i = i + 1 == capacity_ ? 0 : i + 1;
            if (slots_[i].name == empty_key()) break;
            const int32_t k = start_of(slots_[i].name);
            // The entry stays when its start lies cyclically in (hole, i].
            const bool stays = hole <= i ? (k > hole && k <= i) : (k > hole || k <= i);
            if (stays) continue;
            slots_[hole] = slots_[i];
            hole = i;
        }
        std::memset(&slots_[hole], 0, sizeof(Entry));
        slots_[hole].name = empty_key();
        --count_;
    }

    void clear() {
        for (int32_t i = 0; i < capacity_; ++i)
            if (slots_[i].name != empty_key()) {
                name_release(slots_[i].name);
                std::memset(&slots_[i], 0, sizeof(Entry));
                slots_[i].name = empty_key();
            }
        count_ = 0;
    }

    // The next occupied slot after `slot` (start with -1), or -1 at the end.
    int32_t next_slot(int32_t slot) const {
        for (int32_t i = slot + 1; i < capacity_; ++i)
            if (slots_[i].name != empty_key()) return i;
        return -1;
    }

    // A walk over slots [begin, end) that starts at its first live slot: a slot is free when its
    // name is the empty name (the same handle, or equal text). `end` is clamped to the capacity;
    // slot == end once no live slot remains.
    struct WalkPosition {
        int32_t slot;
        int32_t end;
        const NameSlotTable* table;
    };
    WalkPosition first_live_slot(int32_t begin, int32_t end) const {
        if (end > capacity_) end = capacity_;
        int32_t i = begin < 0 ? 0 : begin;
        while (i < end && same(slots_[i].name, empty_key())) ++i;
        return {i < end ? i : end, end, this};
    }

private:
    static NameHandle* empty_key() { return StringPool::instance().empty(); }
    static bool same(const NameHandle* a, const NameHandle* b) {
        if (a == b) return true;
        if (!a || !b) return false;
        return a->length() == b->length() && std::memcmp(a->c_str(), b->c_str(), a->length()) == 0;
    }
    int32_t start_of(const NameHandle* key) const {
        const uint32_t h = static_cast<uint32_t>(key ? key->hash : StringPool::string_hash("", 0));
        return static_cast<int32_t>(h % static_cast<uint32_t>(capacity_));
    }
    int32_t grown_limit() const { return grow_step_ < 0 ? (limit_ > 0 ? limit_ * 2 : 1) : limit_ + grow_step_; }
    static int32_t capacity_for(int32_t n) {
        const int64_t a = static_cast<int64_t>(n) + 1, b = static_cast<int64_t>(n) * 100 / 75;
        return static_cast<int32_t>(a > b ? a : b);
    }
    void set_capacity(int32_t n) {
        const int32_t cap = capacity_for(n);
        if (cap > Storage) fatal_error("name slot table: more slots asked for than its storage holds");
        capacity_ = cap;
        limit_ = n;
        for (int32_t i = 0; i < capacity_; ++i) {
            std::memset(&slots_[i], 0, sizeof(Entry));
            slots_[i].name = empty_key();
        }
    }
    // Re-reserves for n entries and puts every live entry back in its new place.
    void grow(int32_t n) {
        if (capacity_for(n) > Storage) fatal_error("name slot table: more slots asked for than its storage holds");
        const int32_t old_capacity = capacity_;
        Entry* live = new Entry[static_cast<size_t>(count_ > 0 ? count_ : 1)];
        int32_t m = 0;
        for (int32_t i = 0; i < old_capacity; ++i)
            if (slots_[i].name != empty_key()) live[m++] = slots_[i];
        set_capacity(n);
        for (int32_t k = 0; k < m; ++k) {
            bool found = false;
            const int32_t slot = find(live[k].name, &found);
            slots_[slot] = live[k];
        }
        delete[] live;
    }

    Entry slots_[Storage];
    int32_t capacity_ = 0;
    int32_t limit_ = 0;
    int32_t count_ = 0;
    int32_t grow_step_ = -1;
};
