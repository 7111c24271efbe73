#pragma once
// A name paired with a 64-bit word, the slot of small name-keyed lists; and the fixed float
// constant that several tables hand out as a default.
#include <cstdint>

#include "script/binding/name_handle.h"

struct NameValueSlot {
    NameHandle* name;  // one reference owned
    uint64_t word;

    // {the empty name (a reference taken), 0}; returns the slot.
    static NameValueSlot* init(NameValueSlot* slot) {
        slot->name = name_add_ref(StringPool::instance().empty());
        slot->word = 0;
        return slot;
    }
};
static_assert(sizeof(NameValueSlot) == 16);

// The unit weight handed out where a table asks for a float default.
inline float fixed_float_constant() { return 1.0f; }
