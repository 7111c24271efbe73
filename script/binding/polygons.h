#pragma once
// Convex polygons in the 2-D plane of the field, and the segment operations the game uses.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

using Point2 = Float2ValueA;

constexpr float kEdgeTolerance = 0.01f;          // distance an edge crossing may lie beyond its edge
constexpr float kCollinearEpsilon = 1e-6f;       // cross products below this count as zero
constexpr float kMergeDistanceSq = 1e-6f;        // intersection points closer than this are one
constexpr float kNearestStart = 3.0e38f;         // initial bound of the nearest-point search
constexpr float kSegmentEpsilon = 1e-12f;        // squared length under which a segment is a point
constexpr float kNoCrossing = -3.0e38f;          // line2_crossing_param when there is no crossing
constexpr float kSpanFactor = 0.5f;              // intersect_span: the extent is the segment's full length

struct Polygon2 {
    DynArray8 points;           // the outline, without a closing duplicate or consecutive duplicates
    DynArray4 edge_tolerances;  // per edge, kEdgeTolerance in the edge's parameter units
    float bounds[4];            // min x, min y, max x, max y (always containing the origin)

    void init();
    void release();

    void set_points(const Span8& span);
    int32_t point_count() const { return points.count; }
    const Point2& point(int32_t i) const { return points.as<Point2>(i); }

    // Edge index the point lies outside of, or -1 inside or on the outline (convex outlines).
    int32_t find_outside_edge(Point2 q) const;
    bool contains(Point2 q) const { return find_outside_edge(q) == -1; }
    // At most two points where the segment crosses the outline, in edge order.
    FixedArray8<2> intersect_segment(Point2 a, Point2 b) const;
    // The nearest outline point, or (0, 0) without edges.
    Point2 nearest_point_within(Point2 q) const;
};

int32_t segment2_intersect(Point2 a0, Point2 a1, Point2 b0, Point2 b1, Point2* out, float tolerance);
float segment2_closest_param(Point2 p0, Point2 p1, Point2 q);
Point2 segment2_closest_point(Point2 p0, Point2 p1, Point2 q);
// Parameter along E where the line of the segment (start W from the edge start, direction S)
// crosses it; kNoCrossing when the lines are parallel or the crossing is not strictly inside the
// segment.
float line2_crossing_param(Point2 e, Point2 w, Point2 s);
float vec2_distance(Point2 a, Point2 b);

extern LuaBoundClass g_polygon2_class;
