#pragma once
// TimedFlag: an update flag with the time it was set.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_timed_flag_class;
// Registered in the field records' order (field_record_registration.cpp).
extern const LuaClassSpec kTimedFlagSpec;

struct TimedFlag {
    uint8_t update = 0;
    int64_t time = 0;
};
static_assert(sizeof(TimedFlag) == 16 && offsetof(TimedFlag, time) == 8);
