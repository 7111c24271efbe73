#pragma once
// Cubic Bezier curves: single segments that can be evaluated, measured and searched for the
// parameter at which their x reaches a value (easing curves), and paths of segments joined
// smoothly and evaluated by arc length. Points are four-float vectors; points given in the
// ground plane as (x, y) become (x, 0, y, 0).
#include <cstdint>
#include <vector>

#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

using BezierPoint = Float4ValueA;

struct BezierSegment {
    BezierPoint start;
    BezierPoint end;
    BezierPoint control1;
    BezierPoint control2;
    float length;
    uint8_t reserved[12];

    // Stores the points and measures the length over 100 chords (x, y and z).
    static BezierSegment make(BezierPoint start, BezierPoint control1, BezierPoint control2, BezierPoint end);
    BezierPoint evaluate(float t) const;
    // Parameter at which x is first reached on a rising step of `steps` samples; 1 when never.
    float first_crossing(float x, int32_t steps) const;
    // Every rising crossing, then 1 when x is at least the end's x or nothing was found.
    std::vector<float> crossings(float x, int32_t steps) const;
};
static_assert(sizeof(BezierSegment) == 80 && offsetof(BezierSegment, length) == 64);

struct BezierKnot {
    BezierPoint point;
    BezierPoint handle;
};
static_assert(sizeof(BezierKnot) == 32);

struct BezierPath {
    DynArray80 segments;
    BezierPoint first_point;
    BezierPoint first_handle;
    uint8_t started;

    void init();
    void release();
    // Adds a knot: the first knot is kept, the second makes the first segment, later knots
    // continue from the last segment's end with `control`, or with the mirror of its second
    // control when none is given.
    void add(const BezierKnot& knot, const BezierPoint* control);
    // The point at the fraction t of the path's length. Without segments: the first knot's point
    // (or zero); t outside [0, 1] gives the nearest end.
    BezierPoint evaluate(float t) const;
    int32_t segment_count() const { return segments.count; }
    const BezierSegment& segment(int32_t i) const { return segments.as<BezierSegment>(i); }
};

extern LuaBoundClass g_bezier_segment_class;
extern LuaBoundClass g_bezier_knot_class;
extern LuaBoundClass g_bezier_path_class;
