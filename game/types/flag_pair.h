#pragma once
// FlagPair: two flags, also read and set as numbered slots.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

// Two flags, also read as numbered slots (1: flag_a, 2: flag_b). Setting a slot to a non-zero
// value keeps a flag that is already set; 0 clears it. Other slots read 0 and change nothing.
struct FlagPair {
    uint8_t flag_a;
    uint8_t flag_b;
    uint8_t reserved[14];

    uint8_t get(uint8_t slot) const { return slot == 1 ? flag_a : (slot == 2 ? flag_b : 0); }
    void set(uint8_t slot, uint8_t v) {
        uint8_t* f = slot == 1 ? &flag_a : (slot == 2 ? &flag_b : nullptr);
        if (f && (v == 0 || *f == 0)) *f = v;
    }
};
static_assert(sizeof(FlagPair) == 16 && alignof(FlagPair) == 1);

extern LuaBoundClass g_flag_pair_class;
// Registered in the gameplay values' order (value_class_registration.cpp).
extern const LuaClassSpec kFlagPairSpec;
