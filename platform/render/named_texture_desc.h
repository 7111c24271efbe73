#pragma once
// The value record that describes a texture to create by name. The render backend that consumes
// it gives the unnamed fields their meaning; this record only keeps, defaults and copies them.
#include <cstdint>

#include "script/binding/name_handle.h"
#include "script/binding/owned_bytes.h"

struct NamedTextureDesc {
    NameHandle* name;
    int32_t width;
    int32_t height;
    int32_t array_size;
    int32_t count_a;
    uint8_t flags[10];
    int32_t value_a;
    int32_t sample_count;
    int32_t format;
    OwnedBytes initial_data;
    uint64_t value_b;
    int32_t value_c;
    uint64_t values_d[2];
    uint8_t flag;

    NamedTextureDesc() { init(this); }
    explicit NamedTextureDesc(const NameArg& n) { init_named(this, n); }
    NamedTextureDesc(const NamedTextureDesc& other) {
        init(this);
        assign(this, other);
    }
    NamedTextureDesc& operator=(const NamedTextureDesc& other) {
        assign(this, other);
        return *this;
    }
    ~NamedTextureDesc();

    // The defaults, named by the pool's empty name or by the given name (a reference taken).
    static void init(NamedTextureDesc* desc);
    static void init_named(NamedTextureDesc* desc, const NameArg& name);
    // Copies every field: the name's reference moves to the other's name, the initial bytes are
    // copied into the description's own buffer. std::bad_alloc, with the description as it was,
    // when that buffer cannot be had.
    static void assign(NamedTextureDesc* desc, const NamedTextureDesc& other);
};
