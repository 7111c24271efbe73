#pragma once
// SixFlagValue: six flags and a number, with a heap block the value owns.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_six_flag_value_class;
// Registered in the team values' order (team_value_registration.cpp).
extern const LuaClassSpec kSixFlagValueSpec;

struct SixFlagValue {
    uint8_t flags[6] = {};
    int32_t number = -1;
    void* block = nullptr;  // owned heap block, freed with the value
    int32_t block_count = 0;

    SixFlagValue() = default;
    SixFlagValue(const SixFlagValue&) = delete;
    SixFlagValue& operator=(const SixFlagValue&) = delete;
    ~SixFlagValue();
};
static_assert(sizeof(SixFlagValue) == 32 && alignof(SixFlagValue) == 8);
static_assert(offsetof(SixFlagValue, number) == 8 && offsetof(SixFlagValue, block) == 16 &&
              offsetof(SixFlagValue, block_count) == 24);
