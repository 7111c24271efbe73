#pragma once
// The settings value of the body sweep: two groups of three growable arrays and a 16-byte value,
// then eleven integers. The sweep carries them for scripts; it reads none of them.
#include <cstddef>
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"

struct BodySweepSettings {
    struct Group {
        DynArray8 list_a;
        DynArray8 list_b;
        DynArray4 ints;
        uint8_t value[16];
    };
    static constexpr int32_t kIntegerCount = 11;
    Group groups[2];
    int32_t integers[kIntegerCount];

    // Every array empty with a doubling grow step, both 16-byte values zero; the integers are
    // left as they are.
    void construct();
    // Frees the arrays of both groups (the third, the second, then the first of each).
    void release();
    // Each array emptied, grown to the source's capacity when smaller and refilled; the 16-byte
    // values and the integers copied. False when an array cannot grow (that array is left empty).
    static bool assign(BodySweepSettings* destination, const BodySweepSettings& source);
};

extern LuaBoundClass g_body_sweep_settings_class;
