#pragma once
// The process-wide table of named shader constants: systems that own a constant register it by
// name with the place its floats live; writers find it by the name's hash, store floats there
// and mark the constant in the list of changed constants, which the renderer uploads from.
#include <cstdint>
#include <cstring>

#include "script/binding/hash.h"

struct NamedShaderConstant {
    uint32_t hash;
    uint32_t offset;  // byte offset of the floats from `data`
    uint8_t* data;
};

// One entry of the changed list: the constant's data pointer and its changed byte.
struct ChangedShaderConstant {
    uint8_t* data;
    uint8_t changed;
    uint8_t reserved[31];
};
static_assert(sizeof(ChangedShaderConstant) == 40);

struct NamedShaderConstants {
    static constexpr int32_t kCapacity = 64;
    static constexpr size_t kNameLimit = 128;  // characters hashed of a name

    int32_t count = 0;
    NamedShaderConstant entries[kCapacity] = {};
    int32_t changed_count = 0;
    ChangedShaderConstant changed[kCapacity] = {};

    static uint32_t hash_of(const char* name) { return hash_name32(name, name ? strnlen(name, kNameLimit) : 0); }

    // False when the table is full, the name is taken or there is no storage.
    bool add(const char* name, uint8_t* data, uint32_t offset) {
        if (!name || !data || count >= kCapacity || find(name) || changed_count >= kCapacity) return false;
        entries[count++] = {hash_of(name), offset, data};
        changed[changed_count++] = {data, 0, {}};
        return true;
    }
    NamedShaderConstant* find(const char* name) {
        const uint32_t h = hash_of(name);
        for (int32_t i = 0; i < count; ++i)
            if (entries[i].hash == h) return &entries[i];
        return nullptr;
    }
    // Stores n floats and marks the first changed entry with the same data pointer. False when no
    // constant has that name.
    bool set(const char* name, const float* v, int32_t n) {
        NamedShaderConstant* c = find(name);
        if (!c || !v || n <= 0) return false;
        std::memcpy(c->data + c->offset, v, 4 * static_cast<size_t>(n));
        for (int32_t i = 0; i < changed_count; ++i)
            if (changed[i].data == c->data) {
                changed[i].changed = 1;
                break;
            }
        return true;
    }
    void remove_all() { *this = NamedShaderConstants{}; }
};

extern NamedShaderConstants g_named_shader_constants;
