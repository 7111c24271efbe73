#pragma once
// A 40-byte record about one entity: the entity byte (kNoEntity when none) and its trailing
// fields, which the generated bindings own.
#include <cstdint>
#include <cstring>

struct EntitySlot40 {
    uint8_t entity;
    uint8_t flags[3];
    int32_t values[3];
    int64_t words[2];
    int32_t tail[2];

    EntitySlot40* init() {
        entity = 0x80;
        std::memset(flags, 0, sizeof flags);
        std::memset(values, 0, sizeof values);
        words[0] = words[1] = 0;
        tail[0] = tail[1] = 0;
        return this;
    }
};
static_assert(sizeof(EntitySlot40) == 40);
