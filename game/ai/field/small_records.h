#pragma once
// Small records of the match AI bound as script classes: six floats, a flag with a time, five
// floats with a code, a pair of 4-vectors, the span during which a set of conditions held, and
// the gameplay holder of one six-float record.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;
extern LuaBoundClass g_float6_class;
extern LuaBoundClass g_timed_flag_class;
extern LuaBoundClass g_float_record5_class;
extern LuaBoundClass g_vector_pair_class;
extern LuaBoundClass g_activity_span_class;
extern LuaBoundClass g_ai_record_value_class;

struct Float6 {
    float values[6] = {};
};
static_assert(sizeof(Float6) == 24 && alignof(Float6) == 4);

// A holder of one Float6 record for gameplay scripts (all zero when made).
struct AiRecordValue {
    Float6 record;
};
static_assert(sizeof(AiRecordValue) == 24);

struct TimedFlag {
    uint8_t update = 0;
    int64_t time = 0;
};
static_assert(sizeof(TimedFlag) == 16 && offsetof(TimedFlag, time) == 8);

struct FloatRecord5 {
    float values[5] = {};
    uint8_t code = 0;
    uint8_t pad[11] = {};
};
static_assert(sizeof(FloatRecord5) == 32 && offsetof(FloatRecord5, code) == 20);

// The vector a new VectorPair holds twice: the zero point with w = 1.
constexpr float kDefaultVector[4] = {0.0f, 0.0f, 0.0f, 1.0f};

struct alignas(16) VectorPair {
    float first[4] = {kDefaultVector[0], kDefaultVector[1], kDefaultVector[2], kDefaultVector[3]};
    float second[4] = {kDefaultVector[0], kDefaultVector[1], kDefaultVector[2], kDefaultVector[3]};
};
static_assert(sizeof(VectorPair) == 32 && alignof(VectorPair) == 16);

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
