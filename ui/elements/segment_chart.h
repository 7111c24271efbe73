#pragma once
// Rated segments for scripts: a fixed list of up to five segments and a chart value that answers
// each segment's middle position and its band (as a keyed text and as a colour). The band goes by
// the count first, then by the value against two thresholds, each strictly exceeded.
#include <cstdint>

#include "script/binding/fixed_array16.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

struct Segment {
    float position;
    float end_position;
    float value;
    int32_t count;
};
static_assert(sizeof(Segment) == 16 && offsetof(Segment, count) == 12);

constexpr int32_t kSegmentListCapacity = 5;
using SegmentList = FixedArray16<Segment, kSegmentListCapacity>;
static_assert(sizeof(SegmentList) == 12 + 16 * kSegmentListCapacity && offsetof(SegmentList, items) == 12);

enum SegmentBand : uint8_t { kBandLow = 0, kBandMid = 1, kBandHigh = 2, kBandSpecial = 3 };

// A count above this is band_special whatever the value; values above the two thresholds are
// band_high and band_mid.
constexpr int32_t kBandCountThreshold = 2;
constexpr float kBandHighValue = 70.0f;
constexpr float kBandMidValue = 40.0f;
constexpr const char* kBandTextKeys[4] = {"segment_band_low", "segment_band_mid", "segment_band_high",
                                          "segment_band_special"};
constexpr Float4ValueA kBandColours[4] = {
    {0.8f, 0.2f, 0.2f, 1.0f}, {0.9f, 0.7f, 0.1f, 1.0f}, {0.2f, 0.8f, 0.3f, 1.0f}, {0.3f, 0.5f, 1.0f, 1.0f}};

struct SegmentChart {
    SegmentList segments;

    // Null outside the elements.
    const Segment* segment(int32_t i) const { return segments.at(i); }
    static float position(const Segment& s) { return (s.position + s.end_position) * 0.5f; }
    static SegmentBand band(const Segment& s);
};

extern LuaBoundClass g_segment_class;
extern LuaBoundClass g_segment_list_class;
extern LuaBoundClass g_segment_chart_class;
extern LuaBoundClass g_segment_band_enum;
