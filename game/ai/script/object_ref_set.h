#pragma once
// Nine optional, non-owning references to engine objects, each of one fixed bound class, filled
// by scripts through properties and passed on to native operations.
#include <cstdint>

struct LuaBoundClass;
extern LuaBoundClass g_object_ref_set_class;

struct ObjectRefSet {
    static constexpr int32_t kRefs = 9;
    void* objects[kRefs] = {};

    // A field as an optional pointer: present when not null.
    bool get(int32_t i, void** out) const {
        *out = objects[i];
        return objects[i] != nullptr;
    }
    void set(int32_t i, void* object, bool present) { objects[i] = present ? object : nullptr; }
};
static_assert(sizeof(ObjectRefSet) == 72 && alignof(ObjectRefSet) == 8);
