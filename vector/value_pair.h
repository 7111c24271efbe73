#pragma once
// Value pairs: a script-visible record holding two values of one bound value class T side by
// side, with T's own construction, destruction and conversion. A module that needs pairs of T
// declares the pair's descriptor with VALUE_PAIR_CLASS; start-up records (T, pair) in the
// ClassDescriptorMap, and the pair registration builds one pair class per recorded T, deriving
// its callbacks from T's descriptor. Scripts reach a pair class through PairClass[T].
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

// A fixed map from one descriptor's address to another: 170 inline slots for at most 128 keys,
// slot = FNV-1a of the key's 8 bytes (least significant first) modulo the capacity, linear probing.
struct ClassDescriptorMap {
    static constexpr int32_t kSlots = 170;
    struct Entry {
        uint64_t key;
        LuaClassDescriptor* value;
    };
    static_assert(sizeof(Entry) == 16);

    Entry entries[kSlots];
    uint64_t empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t entry_size;

    ClassDescriptorMap();
    // The process-wide map, built on first use and reserved for 128 keys.
    static ClassDescriptorMap& instance();
    static uint32_t start_slot(uint64_t key, int32_t capacity);

    // Only on an empty map: capacity max(n + 1, n * 100 / 75) within the inline slots.
    bool reserve(int32_t n);
    // Slot of the key (found = 1) or of a free slot taken for it (found = 0; the caller writes key
    // and value); -1 when the map has no slots. A key beyond the limit is fatal (the map never grows).
    int32_t find_or_insert(const uint64_t* key, int32_t* found);
    LuaClassDescriptor* find(uint64_t key) const;
};

// Header of every pair record; the elements follow at the first multiple of the alignment at or
// after 8 bytes.
struct ValuePair {
    int32_t alignment;
    int32_t element_size;

    static int32_t element_offset(int32_t alignment) {
        if (alignment < 1) alignment = 1;  // a class not yet registered has no alignment
        return (8 + alignment - 1) / alignment * alignment;
    }
    static void* element_at(ValuePair* pair, int32_t index) {
        return reinterpret_cast<unsigned char*>(pair) + element_offset(pair->alignment) + index * pair->element_size;
    }
    static int32_t byte_size(const ValuePair* pair) { return element_offset(pair->alignment) + 2 * pair->element_size; }
    // Bytes of one element of class T: its value size when it has a default initialiser and a
    // value size, else its size callback. (A class whose initialiser comes without a value size
    // would otherwise get elements of 0 bytes that its initialiser writes past.)
    static int32_t element_size_of(const LuaClassDescriptor& t) {
        if (t.init_default && t.value_size > 0) return t.value_size;
        return t.size_of ? t.size_of() : 0;
    }
    // The pair class built for T (building it on first use); pair is T's declared pair descriptor.
    static LuaClassDescriptor* build_class(lua_State* L, LuaClassDescriptor* element, LuaClassDescriptor* pair);
};

// The pair descriptor built for T in this script state, or null.
LuaClassDescriptor* script_type_descriptor(lua_State* L, const LuaClassDescriptor* element);
// The pair of T at arg (script error for anything else).
ValuePair* pair_from_arg(lua_State* L, int arg, const LuaClassDescriptor* element);

// Element descriptor of a pair class (null for a descriptor that is no built pair class).
LuaClassDescriptor* value_pair_element(const LuaClassDescriptor* pair);

// A pair's size: the header, then two elements of ValuePair::element_size_of(T).
template <LuaBoundClass& T>
int32_t value_pair_size() {
    const LuaClassDescriptor& d = T.descriptor;
    return ValuePair::element_offset(d.alignment) + 2 * ValuePair::element_size_of(d);
}

// Records (T, pair) in the map from a static initialiser; a T recorded twice keeps the last pair.
struct ValuePairDeclaration {
    ValuePairDeclaration(LuaBoundClass& element, LuaBoundClass& pair, LuaSizeOf size);
};

#define VALUE_PAIR_CLASS(element, pair)                                                      \
    LuaBoundClass pair;                                                                      \
    static ValuePairDeclaration LUA_CLASS_CONCAT(s_value_pair_, __LINE__)(element, pair, \
                                                                          &value_pair_size<element>)
