#pragma once
// Small fixed-layout values that scripts create, read and write: a time stamp with a cue code,
// four floats, a single time mark, two floats with a pair value, and a pair of 2-D vectors.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;
extern LuaBoundClass g_timed_code_class;
extern LuaBoundClass g_four_floats_class;
extern LuaBoundClass g_time_mark_class;
extern LuaBoundClass g_range_value_class;
extern LuaBoundClass g_vec2_pair_class;

struct TimedCode {
    static constexpr int32_t kNoCode = 31;  // one past the last cue code
    int64_t time = 0;
    int32_t code = kNoCode;
};
static_assert(sizeof(TimedCode) == 16 && alignof(TimedCode) == 8 && offsetof(TimedCode, code) == 8);

struct FourFloats {
    float x = 0, y = 0, z = 0, w = 0;
};
static_assert(sizeof(FourFloats) == 16 && alignof(FourFloats) == 4);

// A single time; -1 (not the unset time stamp) when clear.
struct TimeMark {
    int64_t time = -1;
};
static_assert(sizeof(TimeMark) == 8);

struct alignas(16) RangeValue {
    float low = 0, high = 0;
    float extra[2] = {};  // a two-float pair value
};
static_assert(sizeof(RangeValue) == 16 && alignof(RangeValue) == 16 && offsetof(RangeValue, extra) == 8);

struct Vec2Pair {
    float first[2] = {};
    float second[2] = {};
};
static_assert(sizeof(Vec2Pair) == 16 && alignof(Vec2Pair) == 4 && offsetof(Vec2Pair, second) == 8);
