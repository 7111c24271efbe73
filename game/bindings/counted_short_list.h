#pragma once
// CountedShortList: a count, a capacity (64), a 64-bit word, 64 16-bit values, a 16-bit field and
// two 32-bit fields.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct CountedShortList {
    static constexpr int32_t kCapacity = 64;
    int32_t count;
    int32_t capacity;
    uint64_t word;
    uint16_t values[kCapacity];
    uint16_t tag;
    int32_t first;
    int32_t second;

    // count 0, capacity 64, the 16-bit field 0, the 32-bit fields -1 and 0.
    static CountedShortList make() {
        CountedShortList l;
        std::memset(&l, 0, sizeof l);
        l.capacity = kCapacity;
        l.first = -1;
        return l;
    }
    // Copies the source's first count values and the count (unless both are one record), then in
    // every case the fields after the values; the capacity and the 64-bit word stay. A source count
    // outside 0 to 64 is clamped so that no copy reads or writes past the values.
    static CountedShortList* assign(CountedShortList* destination, const CountedShortList* source) {
        if (destination != source) {
            destination->count = 0;
            int32_t n = source->count < 0 ? 0 : (source->count > kCapacity ? kCapacity : source->count);
            std::memcpy(destination->values, source->values, static_cast<size_t>(n) * sizeof(uint16_t));
            destination->count = n;
        }
        destination->tag = source->tag;
        destination->first = source->first;
        destination->second = source->second;
        return destination;
    }
};
static_assert(sizeof(CountedShortList) == 160 && offsetof(CountedShortList, values) == 16 &&
              offsetof(CountedShortList, tag) == 144 && offsetof(CountedShortList, first) == 148);
