#pragma once
// An open-addressing map keyed by 16-byte values that holds references to reference-counted
// objects: the request maps of the background task workers. Slots probe one at a time with
// wrap-around; the all-ones key marks an empty slot and is never stored.
#include <cstdint>

namespace host {
class RefCounted;
}

struct Key16 {
    uint64_t low;   // first half
    uint64_t high;  // second half
    bool operator==(const Key16&) const = default;
};
static_assert(sizeof(Key16) == 16);

class Key16Map {
public:
    static constexpr Key16 kEmptyKey{~0ull, ~0ull};
    struct Slot {
        Key16 key;
        host::RefCounted* value;
    };
    static_assert(sizeof(Slot) == 24);

    Key16Map() = default;
    Key16Map(const Key16Map&) = delete;
    Key16Map& operator=(const Key16Map&) = delete;
    ~Key16Map() { release_all(); }

    // The home slot of a key: both halves, folded to 32 bits, mod the capacity.
    static uint32_t hash(const Key16& key) {
        return static_cast<uint32_t>((key.high >> 32) ^ (key.low >> 32) ^ key.low ^ key.high);
    }

    // Grows to max(n + 1, n * 100 / 75) slots and re-inserts what is held; false (map unchanged)
    // when memory is refused. Never shrinks below what is held.
    bool reserve(int32_t n);
    // Stores a new reference to `value` under the key, dropping the one it replaces. False for the
    // empty key, a null value or refused memory.
    bool insert(const Key16& key, host::RefCounted* value);
    host::RefCounted* find(const Key16& key) const;
    // Drops every held reference and empties the slots; the capacity stays.
    void clear();
    // As clear, and frees the slots.
    void release_all();

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    const Slot* slots() const { return slots_; }

private:
    Slot* slots_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};
static_assert(sizeof(Key16Map) == 16);
