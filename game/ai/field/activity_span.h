#pragma once
// ActivitySpan: when a set of four conditions of the match AI became active and when it was
// last seen clear.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;
struct LuaClassSpec;
extern LuaBoundClass g_activity_span_class;
// Registered in the field records' order (field_record_registration.cpp).
extern const LuaClassSpec kActivitySpanSpec;

constexpr int64_t kSpanTimeUnset = static_cast<int64_t>(0xC000000000000000ull);

// When a set of four conditions became active (start; -1 never) and when they were last seen
// clear after being active (end; -1 while active, the unset time before the first activity).
struct ActivitySpan {
    int64_t start = -1;
    int64_t end = kSpanTimeUnset;
    uint8_t cond[4] = {};

    void update(int64_t time, bool c1, bool c2, bool c3, bool c4);
};
static_assert(sizeof(ActivitySpan) == 24 && offsetof(ActivitySpan, cond) == 16);

inline int64_t tick_difference(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
