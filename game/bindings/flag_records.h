#pragma once
// Flag records the scripts read and set: an entity slot with seven flags, and one byte of eight
// flags.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_entity_flags8_class;
extern LuaBoundClass g_flags8_class;
// Registered in the record classes' order (record_class_registration.cpp).
extern const LuaClassSpec kEntityFlags8Spec;
extern const LuaClassSpec kFlags8Spec;

struct EntityFlags8 {
    static constexpr uint8_t kNone = 128;
    uint8_t entity;
    uint8_t flags[7];  // flag_1 ... flag_7

    void clear() {
        std::memset(this, 0, sizeof *this);
        entity = kNone;
    }
};
static_assert(sizeof(EntityFlags8) == 8);

struct Flags8 {
    uint8_t bits;

    bool bit(int32_t n) const { return ((bits >> n) & 1u) != 0; }
    void set_bit(int32_t n, bool on) { bits = static_cast<uint8_t>(on ? bits | (1u << n) : bits & ~(1u << n)); }
};
static_assert(sizeof(Flags8) == 1);
