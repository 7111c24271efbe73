#pragma once
// Script classes over the engine's containers, and the pointer-keyed hash set.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_hash_map.h"

// Fixed list of at most nine floats.
struct ScriptFloatArray9 {
    int32_t count;
    int32_t capacity;
    uint8_t reserved[8];
    float values[9];
};
static_assert(sizeof(ScriptFloatArray9) == 52 && alignof(ScriptFloatArray9) == 4);
static_assert(sizeof(NameHashMap) == 40 && sizeof(DynArray4) == 24);

extern LuaBoundClass g_script_int_int_map_class;
extern LuaBoundClass g_script_name_int_map_class;
extern LuaBoundClass g_script_int_name_map_class;
extern LuaBoundClass g_script_name_name_map_class;
extern LuaBoundClass g_script_int32_array_class;
extern LuaBoundClass g_script_float_array_class;
extern LuaBoundClass g_script_name_array_class;
extern LuaBoundClass g_script_float_array9_class;

// Open addressing keyed by 64-bit values (object addresses); a slot begins with its key.
struct PtrHashSet {
    void* entries;
    uint64_t empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t stride;

    // Slot of the key, or `capacity` when absent. The start slot is the textbook FNV-1a of the
    // key's 8 bytes, lowest first.
    int32_t find(const uint64_t* key) const;
};
