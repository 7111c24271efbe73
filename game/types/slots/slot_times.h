#pragma once
// Time values that slot scripts create, read and write: a time stamp with a cue code, and a
// single time mark.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_timed_code_class;
extern LuaBoundClass g_time_mark_class;
// Registered in the slot values' order (slot_value_registration.cpp).
extern const LuaClassSpec kTimedCodeSpec;
extern const LuaClassSpec kTimeMarkSpec;

struct TimedCode {
    static constexpr int32_t kNoCode = 31;  // one past the last cue code
    int64_t time = 0;
    int32_t code = kNoCode;
};
static_assert(sizeof(TimedCode) == 16 && alignof(TimedCode) == 8 && offsetof(TimedCode, code) == 8);

// A single time; -1 (not the unset time stamp) when clear.
struct TimeMark {
    int64_t time = -1;
};
static_assert(sizeof(TimeMark) == 8);
