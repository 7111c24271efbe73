#pragma once
// The serialisation visitor: one object both writes and reads a record's fields, field by field;
// a reading visitor replaces the values it is given. Polymorphic objects go through a table of
// type entries: when writing, the type index is visited and its serializer writes the object;
// when reading, the index is read and its serializer makes a new object.
#include <cstdint>
#include <string>

#include "script/binding/name_handle.h"

class Visitor {
public:
    virtual ~Visitor() = default;
    // Visits an integer within [0, range) and returns the value visited (read or written).
    virtual int32_t visit_ranged(int32_t value, int32_t range, void* extra) = 0;
    // Visits a 64-bit value bounded by the maximum; a reading visitor replaces it.
    virtual void visit_u64(uint64_t* value, uint64_t maximum) = 0;
    // A raw block of bytes; a reading visitor replaces them. By default each byte is a value of
    // range 256.
    virtual void visit_raw(void* data, uint32_t bytes) {
        auto* p = static_cast<uint8_t*>(data);
        for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(visit_ranged(p[i], 256, nullptr));
    }
    // A name field holding one reference (null reads as the default name). By default the length
    // (below 2^16) and then the bytes; a reading visitor releases the old name and stores a new
    // reference (the default name for an empty text).
    virtual void visit_name(NameHandle** field, NameHandle* default_name) {
        const NameHandle* current = *field ? *field : default_name;
        uint64_t length = writing() && current ? current->length() : 0;
        if (length > 0xFFFF) length = 0xFFFF;
        visit_u64(&length, 0x10000);
        std::string text(static_cast<size_t>(length), '\0');
        for (uint64_t i = 0; i < length; ++i) {
            const int32_t c = writing() ? static_cast<uint8_t>(current->c_str()[i]) : 0;
            text[i] = static_cast<char>(visit_ranged(c, 256, nullptr));
        }
        if (writing()) return;
        NameHandle* next = length ? StringPool::instance().intern(text.data(), static_cast<uint32_t>(length))
                                  : name_add_ref(default_name);
        name_release(*field);
        *field = next;
    }
    // The context: the last reference time kept for a channel; false when the context has no
    // list for it.
    virtual bool reference_time(uint64_t channel, int64_t* out) const {
        (void)channel;
        (void)out;
        return false;
    }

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

// The serialization interface of objects that one visitor both writes and reads: false when a
// read fails (the object is then left empty).
class VisitedObject {
public:
    virtual ~VisitedObject() = default;
    virtual bool serialize(Visitor* visitor) = 0;
};

struct LuaBoundClass;
extern LuaBoundClass g_visited_object_class;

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
