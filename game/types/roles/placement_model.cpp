// Placement model: crossings, range rules per kind, offsets and the placing of the two points.
#include "game/types/roles/placement_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Default behind g_placement_adjust_point: it hands the point back whatever the reference is, so a
// kind 4 placement keeps its second point where it was.
PlacementPoint identity_adjust(const void*, PlacementPoint point, float) { return point; }

// Interval [t0, t1] of the line p + t d inside the disc of radius r around c.
bool disc_interval(PlacementPoint p, PlacementPoint d, PlacementPoint c, float r, float* t0, float* t1) {
    // Substituting p + t d into the circle equation gives a t² + b t + k = 0. With p = c, d = (0,
    // 100) and r = 20, a is 10000, b is 0 and k is -400, so t runs from -0.2 to 0.2.
    const float fx = p.x - c.x, fy = p.y - c.y;
    const float a = d.x * d.x + d.y * d.y, b = 2.0f * (fx * d.x + fy * d.y), k = fx * fx + fy * fy - r * r;
    const float disc = b * b - 4.0f * a * k;
    // Written as negated comparisons so that NaN fails too. A zero direction has no line to cut; a
    // tangent line passes with t0 equal to t1.
    if (!(a > 0.0f) || !(disc >= 0.0f)) return false;
    const float root = std::sqrt(disc);
    *t0 = (-b - root) / (2.0f * a);
    *t1 = (-b + root) / (2.0f * a);
    return true;
}

// Interval of the line inside the rectangle around a-b of half-width r (slab clipping).
bool rect_interval(PlacementPoint p, PlacementPoint d, PlacementPoint a, PlacementPoint b, float r, float* t0,
                   float* t1) {
    // A segment of no length has no direction to build the rectangle on; the two discs alone then
    // make up the shape.
    const float ux = b.x - a.x, uy = b.y - a.y, len = std::sqrt(ux * ux + uy * uy);
    if (!(len > 0.0f)) return false;
    const float ax = ux / len, ay = uy / len;  // along the segment
    const float nx = -ay, ny = ax;             // across it
    // The interval starts as the whole line, and each clip narrows it to the part between two
    // parallel edges.
    float lo = -INFINITY, hi = INFINITY;
    auto clip = [&](float origin, float speed, float min, float max) {
        // A line parallel to the edges has no crossing to divide by: it lies between them for its
        // whole length or misses, and the interval stays as it was.
        if (speed == 0.0f) return origin >= min && origin <= max;
        float e0 = (min - origin) / speed, e1 = (max - origin) / speed;
        if (e0 > e1) std::swap(e0, e1);
        lo = std::max(lo, e0);
        hi = std::min(hi, e1);
        return lo <= hi;
    };
    const float px = p.x - a.x, py = p.y - a.y;
    if (!clip(px * ax + py * ay, d.x * ax + d.y * ay, 0.0f, len)) return false;
    if (!clip(px * nx + py * ny, d.x * nx + d.y * ny, -r, r)) return false;
    *t0 = lo;
    *t1 = hi;
    return true;
}

// Expects t0 <= t1. From a start inside the shape t0 is negative, so out[0] becomes the exit
// ahead: -0.2 and 0.2 give the point at 0.2 first.
void write_crossings(PlacementPoint p, PlacementPoint d, float t0, float t1, PlacementPoint out[2]) {
    // The first crossing at or ahead of p; the far end when both lie behind.
    const float first = t0 >= 0.0f ? t0 : t1, other = t0 >= 0.0f ? t1 : t0;
    out[0] = {p.x + d.x * first, p.y + d.y * first};
    out[1] = {p.x + d.x * other, p.y + d.y * other};
}

float distance(PlacementPoint a, PlacementPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

PlacementAdjustFn g_placement_adjust_point = identity_adjust;

// Indexed by PlacementModel::kind, so the order is the meaning of the kind numbers. Kinds 0 and 6
// share one rule.
const PlacementRangeRule kPlacementRangeRules[kPlacementKinds] = {
    range_from_depth,          range_point_at_depth, range_behind_by_type, range_between_outer_rings,
    range_between_inner_rings, range_behind,         range_from_depth};

// The capsule is the union of two discs and a rectangle. It is convex, so the line meets it in one
// unbroken interval, and the smallest start and largest end of the three parts are its true ends.
void placement_ring_crossings(PlacementPoint p, PlacementPoint q, PlacementPoint a, PlacementPoint b, float r,
                              PlacementPoint out[2]) {
    const PlacementPoint d{q.x - p.x, q.y - p.y};
    float lo = INFINITY, hi = -INFINITY, t0, t1;
    bool any = false;
    for (const PlacementPoint& c : {a, b})
        if (disc_interval(p, d, c, r, &t0, &t1)) {
            lo = std::min(lo, t0), hi = std::max(hi, t1), any = true;
        }
    if (rect_interval(p, d, a, b, r, &t0, &t1)) {
        lo = std::min(lo, t0), hi = std::max(hi, t1), any = true;
    }
    if (any) write_crossings(p, d, lo, hi, out);
}

void placement_circle_crossings(PlacementPoint p, PlacementPoint q, PlacementPoint c, float r, PlacementPoint out[2]) {
    const PlacementPoint d{q.x - p.x, q.y - p.y};
    float t0, t1;
    if (disc_interval(p, d, c, r, &t0, &t1)) write_crossings(p, d, t0, t1, out);
}

PlacementPoint PlacementModel::named_offset(bool, float scale, const char* name) const {
    if (!name) return {0.0f, 0.0f};
    for (int32_t i = 0; i < offset_count; ++i)
        if (std::strcmp(offsets[i].name, name) == 0) return {offsets[i].value.x * scale, offsets[i].value.y * scale};
    return {0.0f, 0.0f};
}

bool PlacementModel::set_offsets(const OffsetItem* items, int32_t n) {
    // Built aside and copied over at the end, so a refused list leaves the model's offsets as they
    // were. Zero-filling also clears the bytes behind each name.
    Offset next[kPlacementMaxNames] = {};
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!items[i].name || std::strlen(items[i].name) >= sizeof(next[0].name)) return false;
        int32_t j = 0;
        while (j < count && std::strcmp(next[j].name, items[i].name) != 0) ++j;
        // A repeated name reuses its slot, so the later value wins and the repeat does not count
        // towards the limit.
        if (j == count) {
            if (count == kPlacementMaxNames) return false;
            std::strcpy(next[count++].name, items[i].name);
        }
        next[j].value = items[i].value;
    }
    for (int32_t i = 0; i < kPlacementMaxNames; ++i) offsets[i] = next[i];
    offset_count = count;
    return true;
}

bool PlacementModel::place(const PlaceArgs& in, PlaceResult* out) const {
    if (kind < 0 || kind >= kPlacementKinds) return false;
    // The start point c lies on the axis in proportion to s: s = 0.5 and h = 10 put it at (0, 5).
    const PlacementPoint c{0.0f, in.s * in.h}, a{0.0f, -in.h}, b{0.0f, in.h};
    const float theta = angle * kPlacementAngleScale;
    const float sn = std::sin(theta), cs = std::cos(theta);
    // Rotates the direction by theta; an angle of 90 turns (0, 1) into (-1, 0).
    const PlacementPoint r{in.direction.x * cs - in.direction.y * sn, in.direction.x * sn + in.direction.y * cs};
    const PlacementPoint d{c.x + kPlacementReach * r.x, c.y + kPlacementReach * r.y};
    // Zeroed because the crossing functions write nothing on a miss; the distance passed on is
    // then the one from c to the origin.
    PlacementPoint p1[2] = {}, p2[2] = {}, p3[2] = {};
    placement_ring_crossings(c, d, a, b, in.r1, p1);
    placement_ring_crossings(c, d, a, b, in.r2, p2);
    placement_circle_crossings(c, d, {0.0f, 0.0f}, in.rc, p3);
    // The :: is needed: inside this method plain `distance` is the model's field, which goes in as
    // the rule's t.
    const PlacementRange range =
        kPlacementRangeRules[kind](distance, ::distance(p1[0], c), ::distance(p2[0], c), ::distance(p3[0], c),
                                   in.name, in.w, in.o);
    PlacementPoint q1{c.x + range.a * r.x, c.y + range.a * r.y}, q2{c.x + range.b * r.x, c.y + range.b * r.y};
    const PlacementPoint off = named_offset(in.hand, in.s, in.name);
    // k scales y after the offset is added, so it stretches the offset's y as well; x is not
    // scaled.
    q1 = {q1.x + off.x, (q1.y + off.y) * range.k};
    q2 = {q2.x + off.x, (q2.y + off.y) * range.k};
    // Mirroring comes after the offset, so one set of offsets serves both values of hand.
    if (!in.hand) {
        q1.x = -q1.x;
        q2.x = -q2.x;
    }
    if (in.reference && kind == 4) {
        const PlacementPoint n = g_placement_adjust_point(in.reference, q2, kPlacementAdjustParam);
        // Needs the old q2, so q1 must be set before q2 is replaced. With q1 = (1, 2), q2 = (1, 5)
        // and an unchanged n, the first point becomes (1, 8).
        q1 = {n.x + (q2.x - q1.x), n.y + (q2.y - q1.y)};
        q2 = n;
    }
    out->first = q1;
    out->second = q2;
    out->has_second = range.b < 0.0f || range.b > 0.0f;  // false for NaN too
    return true;
}
