#pragma once
// Named values and the lists of at most two of them that carry a trial's parameters, with the
// identifier test that accepts the list's own identifier or the one just before it in sequence.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

struct NamedValue {
    float value;
    char name[64];  // the text, then zero bytes
};
static_assert(sizeof(NamedValue) == 68 && alignof(NamedValue) == 4);

struct NamedValueList {
    static constexpr int32_t kCapacity = 2;
    int32_t count = 0;
    int32_t capacity = kCapacity;
    int64_t word = 0;
    NamedValue entries[kCapacity] = {};
    uint64_t id = 0;

    ~NamedValueList() { count = 0; }
    // Appends {name, value} (the name cut to 63 characters); a third add is ignored. The caller's
    // name reference is released.
    void add(NameHandle* name, float value);
    // True for the list's own id, or for an id equal in bits 0-5, bit 12 and bits 20-63 whose
    // 7-bit sequence (bits 13-19) is one below the list's (127 never matches).
    bool accepts_id(uint64_t given) const;
};
static_assert(sizeof(NamedValueList) == 160 && offsetof(NamedValueList, id) == 152);

struct alignas(16) TrialSlot {
    NamedValueList values;
    Float4ValueA outcome = {0, 0, 0, 0};
    uint8_t is_valid = 0;
};
static_assert(sizeof(TrialSlot) == 192 && offsetof(TrialSlot, outcome) == 160);

extern LuaBoundClass g_named_value_class;
extern LuaBoundClass g_named_value_list_class;
extern LuaBoundClass g_trial_slot_class;
