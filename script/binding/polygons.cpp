// Convex polygons, 2-D segments and the polygon script class.
#include "script/binding/polygons.h"

#include <cmath>
#include <cstring>
#include <new>

// The class handle that self() hands to lua_self and that kPolygonSpec below names as its bound
// class.
LuaBoundClass g_polygon2_class;

namespace {

Point2 sub(Point2 a, Point2 b) { return {a.x - b.x, a.y - b.y}; }
Point2 add_scaled(Point2 a, Point2 d, float t) { return {a.x + d.x * t, a.y + d.y * t}; }
float dot(Point2 a, Point2 b) { return a.x * b.x + a.y * b.y; }
float cross(Point2 a, Point2 b) { return a.x * b.y - a.y * b.x; }
float length_sq(Point2 a) { return dot(a, a); }

}  // namespace

float vec2_distance(Point2 a, Point2 b) { return std::sqrt(length_sq(sub(a, b))); }

// Solves o * e - u * s = w by crossing both sides with s for o and with e for u, so one
// denominator serves both. With e = (4, 0), w = (1, -1) and s = (0, 2) the denominator is 8, u is
// 4 / 8 = 0.5 and o is 2 / 8 = 0.25, a crossing one unit along the edge.
float line2_crossing_param(Point2 e, Point2 w, Point2 s) {
    const float denominator = cross(e, s);
    if (std::fabs(denominator) < kCollinearEpsilon) return kNoCrossing;
    const float along_segment = cross(w, e) / denominator;
    // The test is negated so that a NaN parameter counts as no crossing too.
    if (!(along_segment > 0.0f && along_segment < 1.0f)) return kNoCrossing;
    return cross(w, s) / denominator;
}

// The two segments are not treated alike: the crossing must lie strictly inside b, while on a it
// may overshoot either end by tolerance, which is a fraction of a's length and not a distance.
int32_t segment2_intersect(Point2 a0, Point2 a1, Point2 b0, Point2 b1, Point2* out, float tolerance) {
    const Point2 d = sub(a1, a0);
    float o = line2_crossing_param(d, sub(b0, a0), sub(b1, b0));
    // kNoCrossing is far below any ordinary -tolerance, so this test covers it as well; *out is
    // not written on this path.
    if (o < -tolerance || o > 1.0f + tolerance) return 0;
    // A crossing accepted through the tolerance is pulled back to the nearer end, so the point
    // written never lies beyond a.
    o = std::fmax(std::fmin(o, 1.0f), 0.0f);
    *out = add_scaled(a0, d, o);
    return 1;
}

// Projects q onto the line and clamps the result to the segment. A segment too short to divide by
// answers 0, which makes p0 the closest point.
float segment2_closest_param(Point2 p0, Point2 p1, Point2 q) {
    const Point2 d = sub(p1, p0);
    const float l = length_sq(d);
    if (l < kSegmentEpsilon) return 0.0f;
    const float t = dot(sub(q, p0), d) / l;
    return std::fmax(std::fmin(t, 1.0f), 0.0f);
}

Point2 segment2_closest_point(Point2 p0, Point2 p1, Point2 q) {
    return add_scaled(p0, sub(p1, p0), segment2_closest_param(p0, p1, q));
}

// ---------------------------------------------------------------------------------------------

void Polygon2::init() {
    points.init(-1);
    edge_tolerances.init(-1);
    std::memset(bounds, 0, sizeof bounds);
}

void Polygon2::release() {
    points.release();
    edge_tolerances.release();
}

void Polygon2::set_points(const Span8& span) {
    // Old contents are dropped before the span is checked, so an empty span or a failed
    // reservation leaves an empty polygon, not the previous one.
    std::memset(bounds, 0, sizeof bounds);
    points.count = 0;
    edge_tolerances.count = 0;
    if (span.count <= 0 || span.count > INT32_MAX || !points.reserve(static_cast<int32_t>(span.count))) return;
    for (int64_t i = 0; i < span.count; ++i) {
        Point2 p;
        std::memcpy(&p, span.at(i), sizeof p);
        points.push(p);
    }
    // The comparison is exact, so points that differ by the smallest amount both stay.
    auto same = [](const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; };
    // The edge from the last point back to the first is implied by the modulo indexing used
    // throughout. The count test keeps a single point from matching itself and being removed.
    if (points.count > 1 && same(point(points.count - 1), point(0))) points.count -= 1;
    // Going backwards, a removal shifts only entries that were already compared. For the last
    // entry the byte count is 0 and nothing moves.
    for (int32_t i = points.count - 1; i >= 1; --i) {
        if (!same(point(i), point(i - 1))) continue;
        std::memmove(points.at(i), points.at(i + 1), static_cast<size_t>(points.count - i - 1) * sizeof(Point2));
        points.count -= 1;
    }
    for (int32_t i = 0; i < points.count; ++i) {
        const Point2& p = point(i);
        // The bounds start at zero and not at the first point, so points (2, 2) and (3, 4) give 0,
        // 0, 3, 4.
        bounds[0] = std::fmin(bounds[0], p.x);
        bounds[1] = std::fmin(bounds[1], p.y);
        bounds[2] = std::fmax(bounds[2], p.x);
        bounds[3] = std::fmax(bounds[3], p.y);
    }
    const int32_t n = points.count;
    // If this fails the outline is still usable: intersect_segment takes a tolerance of 0 for an
    // edge without an entry.
    if (!edge_tolerances.reserve(n)) return;
    for (int32_t i = 0; i < n; ++i) {
        const float length = std::sqrt(length_sq(sub(point((i + 1) % n), point(i))));
        // A one-point outline has an edge of length 0: no tolerance rather than a division by 0.
        const float t = length > 0.0f ? kEdgeTolerance / length : 0.0f;
        edge_tolerances.push(t);
    }
}

// Compares the side of q against consecutive edges, so either winding works. For the square (0,
// 0), (4, 0), (4, 4), (0, 4) and q = (5, 1), edge 0 gives -4 and edge 1 gives 4, so 1 is returned:
// the index is that of the edge where the sign flips. Without points the loop does not run and the
// result is -1.
int32_t Polygon2::find_outside_edge(Point2 q) const {
    const int32_t n = points.count;
    float previous = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const Point2 p = point(i);
        const Point2 e = sub(point((i + 1) % n), p);
        const Point2 w = sub(q, p);
        const float g = w.x * e.y - w.y * e.x;
        if (std::isnan(g)) return i;  // a point that is not a number is never inside
        // q is on the line through this edge. In a convex outline that settles it: within the
        // edge's extent q is on the outline, beyond either end it is outside.
        if (std::fabs(g) < kCollinearEpsilon) {
            const float along = dot(w, e);
            if (!(along >= 0.0f && along <= length_sq(e))) return i;
            return -1;
        }
        // previous starts at 0, so the first edge can never report a flip. Later values are at
        // least kCollinearEpsilon in size, since smaller ones return above.
        if (g * previous < 0.0f) return i;
        previous = g;
    }
    return -1;
}

// Tests the segment against each edge in turn. An edge parallel to the segment gives no hit
// itself; a segment running along it is caught by the neighbouring edges at the corners.
FixedArray8<2> Polygon2::intersect_segment(Point2 a, Point2 b) const {
    FixedArray8<2> result;
    result.init();
    const int32_t n = points.count;
    const Point2 s = sub(b, a);
    for (int32_t i = 0; i < n; ++i) {
        const Point2 p = point(i);
        const Point2 e = sub(point((i + 1) % n), p);
        const float tolerance = i < edge_tolerances.count ? edge_tolerances.as<float>(i) : 0.0f;
        float o = line2_crossing_param(e, sub(a, p), s);
        // Rejects kNoCrossing and NaN along with real overshoots. For an edge of length 4 the
        // tolerance is 0.01 / 4 = 0.0025.
        if (!(o >= -tolerance && o <= 1.0f + tolerance)) continue;
        o = std::fmax(std::fmin(o, 1.0f), 0.0f);
        const Point2 hit = add_scaled(p, e, o);
        bool merged = false;
        // A segment through a corner hits both edges that meet there, and without this check the
        // one corner would use up both result places. The limit is a squared distance: 1e-6 means
        // 0.001 apart.
        for (int32_t k = 0; k < result.count; ++k) {
            Point2 other;
            std::memcpy(&other, result.at(k), sizeof other);
            if (length_sq(sub(hit, other)) < kMergeDistanceSq) merged = true;
        }
        if (!merged && result.count < 2) result.push_back(&hit);
    }
    return result;
}

Point2 Polygon2::nearest_point_within(Point2 q) const {
    Point2 best{0.0f, 0.0f};
    float bound = kNearestStart;
    const int32_t n = points.count;
    for (int32_t i = 0; i < n; ++i) {
        const Point2 c = segment2_closest_point(point(i), point((i + 1) % n), q);
        const float d = length_sq(sub(c, q));
        // The strict comparison keeps the earliest edge on a tie. A NaN distance never passes, so
        // a q that is not a number gives (0, 0).
        if (d < bound) {
            bound = d;
            best = c;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Script class.

namespace {

Polygon2* self(lua_State* L) { return lua_self<Polygon2>(L, g_polygon2_class); }

Point2 check_point(lua_State* L, int arg) {
    return *static_cast<Point2*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
}
int push_point(lua_State* L, Point2 p) { return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &p); }

// The construct and destruct hooks pair init with release, which ties the two arrays to the life
// of the script object.
void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<Polygon2*>(object)->init(); }
void destruct(LuaClassDescriptor*, void* object) { static_cast<Polygon2*>(object)->release(); }

// set_points(list of Float2ValueA)
int polygon_set_points(lua_State* L) {
    Polygon2* polygon = self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(L, 2));
    // The buffer is Lua userdata left on the stack, so the collector reclaims it even if a Lua
    // error leaves the loop early. At least one element is requested, which covers an empty list.
    auto* buffer = static_cast<Point2*>(lua_newuserdata(L, static_cast<size_t>(n > 0 ? n : 1) * sizeof(Point2)));
    for (int i = 0; i < n; ++i) {
        lua_rawgeti(L, 2, i + 1);
        // The point is copied by value, so popping the list element afterwards is harmless.
        buffer[i] = check_point(L, -1);
        lua_pop(L, 1);
    }
    polygon->set_points(Span8{n, buffer});
    return 0;
}

int polygon_contains(lua_State* L) {
    lua_pushboolean(L, self(L)->contains(check_point(L, 2)));
    return 1;
}

int polygon_bounds(lua_State* L) {
    const Polygon2* p = self(L);
    push_point(L, {p->bounds[0], p->bounds[1]});
    push_point(L, {p->bounds[2], p->bounds[3]});
    return 2;
}

int push_hits(lua_State* L, FixedArray8<2>& hits) {
    for (int32_t i = 0; i < hits.count; ++i) {
        Point2 p;
        std::memcpy(&p, hits.at(i), sizeof p);
        push_point(L, p);
    }
    // The hit count doubles as the number of Lua results, so a miss returns nothing at all.
    return hits.count;
}

int polygon_intersect(lua_State* L) {
    FixedArray8<2> hits = self(L)->intersect_segment(check_point(L, 2), check_point(L, 3));
    return push_hits(L, hits);
}

// Takes a centre and a full extent instead of two ends: centre (2, 2) with extent (6, 0) tests the
// segment from (-1, 2) to (5, 2).
int polygon_intersect_span(lua_State* L) {
    const Point2 c = check_point(L, 2);
    const Point2 e = check_point(L, 3);
    FixedArray8<2> hits = self(L)->intersect_segment(add_scaled(c, e, -kSpanFactor), add_scaled(c, e, kSpanFactor));
    return push_hits(L, hits);
}

int polygon_nearest(lua_State* L) { return push_point(L, self(L)->nearest_point_within(check_point(L, 2))); }

// A debug drawing hook of the original tools; it draws nothing.
int polygon_draw(lua_State* L) {
    self(L);
    // Nothing uses the number, but an argument that cannot be read as one still raises a Lua
    // error.
    luaL_optnumber(L, 2, 0.0);
    return 0;
}

int polygon_points(lua_State* L) {
    const Polygon2* p = self(L);
    lua_createtable(L, p->point_count(), 0);
    for (int32_t i = 0; i < p->point_count(); ++i) {
        push_point(L, p->point(i));
        // Lua lists start at 1, hence i + 1; the table sits just below the pushed point, at -2.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

const LuaMethod kPolygonMethods[] = {{"set_points", polygon_set_points},
                                     {"contains", polygon_contains},
                                     {"bounds", polygon_bounds},
                                     {"intersect", polygon_intersect},
                                     {"intersect_span", polygon_intersect_span},
                                     {"nearest", polygon_nearest},
                                     {"draw", polygon_draw}};
const LuaProperty kPolygonProperties[] = {{"points", polygon_points, nullptr}};

const LuaClassSpec kPolygonSpec{.name = "Polygon2", .bound = &g_polygon2_class, .storage = kLuaStorageObject,
                                .alignment = 8, .size_of = lua_size_of<Polygon2>, .construct = construct,
                                .destruct = destruct, .methods = kPolygonMethods,
                                .properties = kPolygonProperties, .prerequisites = {}};
LUA_REGISTER_CLASS(kPolygonSpec);

}  // namespace
