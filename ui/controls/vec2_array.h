#pragma once
// The script-visible growable array of two-float vectors, and a record holding two of them.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// Elements are Float2ValueA; grow step -1 (doubling). Copies are deep.
struct Vec2Array : DynArray8 {
    Vec2Array() { init(-1); }
    Vec2Array(const Vec2Array& other);
    Vec2Array& operator=(const Vec2Array& other);
    ~Vec2Array() { release(); }

    Float2ValueA& item(int32_t i) const { return as<Float2ValueA>(i); }
    bool append(Float2ValueA v) { return push(v); }
    // Before position i (0 to count).
    bool insert(Float2ValueA v, int32_t i);
    // Makes this array a copy of `other` (false, unchanged, when the storage cannot be had).
    bool assign(const Vec2Array& other);
};
static_assert(sizeof(Vec2Array) == 24);

struct Vec2ArrayPair {
    Vec2Array first;
    Vec2Array second;
};

// A member holding a Vec2Array: assigning copies the script array's elements into the field,
// reading gives a new array with a copy of them.
LuaClassBuilder& add_value_field_d(LuaClassBuilder& builder, int32_t offset, const char* name);

extern LuaBoundClass g_vec2_array_class;
extern LuaBoundClass g_vec2_array_pair_class;
