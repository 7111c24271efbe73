#pragma once
// LabelledMark: a keyed point with a weight, an optional time and a 16-byte label.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct alignas(16) LabelledMark {
    uint64_t key;  // PackedKey64 bits
    alignas(16) float point[4];
    float weight;
    int64_t time;
    uint8_t time_present;
    char label[16];  // no terminator when all 16 bytes are used
};
static_assert(sizeof(LabelledMark) == 80 && offsetof(LabelledMark, time) == 40 &&
              offsetof(LabelledMark, label) == 49);

extern LuaBoundClass g_labelled_mark_class;
// Registered in the gameplay values' order (value_class_registration.cpp).
extern const LuaClassSpec kLabelledMarkSpec;
