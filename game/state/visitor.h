#pragma once
// The serialisation visitor: one object both writes and reads a record's fields, field by field;
// a reading visitor replaces the values it is given. Polymorphic objects go through a table of
// type entries: when writing, the type index is visited and its serializer writes the object;
// when reading, the index is read and its serializer makes a new object.
#include <cstdint>

class Visitor {
public:
    virtual ~Visitor() = default;
    // Visits an integer within [0, range) and returns the value visited (read or written).
    virtual int32_t visit_ranged(int32_t value, int32_t range, void* extra) = 0;
    // Visits a 64-bit value bounded by the maximum; a reading visitor replaces it.
    virtual void visit_u64(uint64_t* value, uint64_t maximum) = 0;

    // (visitor, object when writing or null when reading) -> the object written or made.
    using Serializer = void* (*)(Visitor* visitor, void* object);
    struct TypeEntry {
        int32_t type_index;
        Serializer serializer;
    };
    Serializer serializer_for(int32_t type_index) const {
        for (int32_t i = 0; i < type_count; ++i)
            if (types[i].type_index == type_index) return types[i].serializer;
        return nullptr;
    }

    uint8_t mode = 0;  // 1: writing
    const TypeEntry* types = nullptr;
    int32_t type_count = 0;
    bool writing() const { return mode == 1; }
};

// Visits a 64-bit value below `maximum` (0: no bound) as two 32-bit words, each through the
// visitor's bounded visit: the high word below H + 1 (H when the low bound is 0), then the low
// word below the low bound when the high word is H, else below 2^32. A maximum below 2^32 visits
// the low word alone. Reading and writing take the same steps.
inline void visit_u64_ranged(Visitor* visitor, uint64_t* value, uint64_t maximum) {
    constexpr uint64_t kWord = uint64_t{1} << 32;
    const uint64_t high_bound = maximum != 0 ? maximum >> 32 : kWord;
    const uint64_t low_bound = maximum != 0 ? (maximum & 0xFFFFFFFFull) : 0;
    if (high_bound != 0) {
        uint64_t high = *value >> 32;
        visitor->visit_u64(&high, low_bound != 0 ? high_bound + 1 : high_bound);
        uint64_t low = *value & 0xFFFFFFFFull;
        visitor->visit_u64(&low, high == high_bound ? low_bound : kWord);
        *value = (high << 32) | (low & 0xFFFFFFFFull);
    } else {
        uint64_t low = *value;
        visitor->visit_u64(&low, low_bound);
        *value = low;
    }
}
