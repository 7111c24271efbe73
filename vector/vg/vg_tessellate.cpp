// Fill tessellation: the corner analysis of flattened paths, their fill fans and the
// anti-aliasing fringe strips along their outlines.
#include <algorithm>
#include <cstring>

#include "script/binding/heap.h"
#include "vector/vg/vg_context.h"

namespace {

// Below this squared length the averaged normal comes from a near-complete reversal of direction.
// It is then left unscaled, so the division by q is skipped and the corner is barely extruded.
constexpr float kExtrusionEpsilon = 1e-6f;

inline void put(VgVertex*& out, float x, float y, float u, float v) { *out++ = VgVertex{x, y, u, v}; }

}  // namespace

// Derives each point's join data from the unit directions and lengths already stored in the
// points, so those must be filled in first. Everything written here is recomputed from scratch,
// which lets it run again on the same cache with another w.
void VgContext::analyse_corners(float w) {
    VgFlatCache& c = *cache;
    const float k = w > 0.0f ? 1.0f / w : 0.0f;
    for (int32_t i = 0; i < c.path_count; ++i) {
        VgPath& path = c.paths[i];
        VgPoint* pts = c.points + path.first;
        if (path.count == 0) {
            path.convex = 0;
            path.bevel_count = 0;
            continue;
        }
        // Starting with the last point as predecessor treats the path as a closed loop, so the
        // corner at the first point is handled like the others.
        VgPoint* p0 = &pts[path.count - 1];
        VgPoint* p1 = &pts[0];
        int32_t left_count = 0;
        path.bevel_count = 0;
        for (int32_t j = 0; j < path.count; ++j) {
            const float dlx0 = p0->dy, dly0 = -p0->dx;
            const float dlx1 = p1->dy, dly1 = -p1->dx;
            p1->mx = (dlx0 + dlx1) * 0.5f;
            p1->my = (dly0 + dly1) * 0.5f;
            const float q = p1->mx * p1->mx + p1->my * p1->my;
            if (q > kExtrusionEpsilon) {
                // Dividing the averaged normal by its squared length gives a miter vector: moving
                // a point by m times d shifts both adjoining edges by d. For directions (1,0) then
                // (0,1) the average is (0.5,-0.5), q is 0.5 and the result is (1,-1). The cap
                // stops very sharp turns from shooting far away.
                const float s = std::min(1.0f / q, kVgExtrusionLimit);
                p1->mx *= s;
                p1->my *= s;
            }
            // Keeps only the corner mark from flattening and drops join flags left by an earlier
            // analysis.
            p1->flags &= kVgPointCorner;
            if (p1->dx * p0->dy - p0->dx * p1->dy > 0.0f) {
                ++left_count;
                p1->flags |= kVgPointLeft;
            }
            // The inner side is bevelled when the miter, w divided by the square root of q, would
            // be longer than the shorter adjoining segment. With w = 1 and a right-angle turn, a
            // segment of 1.2 gives 0.5 * 1.44 = 0.72 and sets the flag; a segment of 2 gives 2 and
            // does not.
            const float limit = std::max(kVgInnerBevelFloor, std::min(p0->len, p1->len) * k);
            if (q * limit * limit < 1.0f) p1->flags |= kVgPointInnerBevel;
            if ((p1->flags & kVgPointCorner) && q * kVgFillMiterLimit * kVgFillMiterLimit < 1.0f)
                p1->flags |= kVgPointBevel;
            if (p1->flags & (kVgPointBevel | kVgPointInnerBevel)) ++path.bevel_count;
            p0 = p1++;
        }
        // A collinear point has a zero cross product and is not counted as a left turn, so one
        // such point makes the path non-convex.
        path.convex = left_count == path.count ? 1 : 0;
    }
}

// Writes one flagged corner as left/right pairs of a triangle strip and advances the caller's
// cursor: eight vertices with an outer bevel, ten without. Both branches keep the left-then-right
// order at entry and exit, so the strip joins its neighbours. On a left turn the left side is the
// inner one; the other branch mirrors this.
void VgContext::emit_bevel_vertices(VgVertex*& out, const VgPoint& p0, const VgPoint& p1, float wl, float wr, float ul) {
    const float n0x = p0.dy, n0y = -p0.dx;  // left normals of the two segments
    const float n1x = p1.dy, n1y = -p1.dx;
    if (p1.flags & kVgPointLeft) {
        float l0x, l0y, l1x, l1y;
        if (p1.flags & kVgPointInnerBevel) {
            l0x = p1.x + n0x * wl;
            l0y = p1.y + n0y * wl;
            l1x = p1.x + n1x * wl;
            l1y = p1.y + n1y * wl;
        } else {
            l0x = l1x = p1.x + p1.mx * wl;
            l0y = l1y = p1.y + p1.my * wl;
        }
        put(out, l0x, l0y, ul, 1);
        put(out, p1.x - n0x * wr, p1.y - n0y * wr, 1, 1);
        // Repeating the pair adds zero-area triangles, and moving on to the second segment's pair
        // cuts the outer corner flat.
        if (p1.flags & kVgPointBevel) {
            put(out, l0x, l0y, ul, 1);
            put(out, p1.x - n0x * wr, p1.y - n0y * wr, 1, 1);
            put(out, l1x, l1y, ul, 1);
            put(out, p1.x - n1x * wr, p1.y - n1y * wr, 1, 1);
        } else {
            // Without an outer bevel the corner keeps its pointed tip, built from triangles around
            // the point itself. The doubled tip vertex lets the strip turn there without drawing
            // extra area.
            const float r0x = p1.x - p1.mx * wr, r0y = p1.y - p1.my * wr;
            put(out, p1.x, p1.y, 0.5f, 1);
            put(out, p1.x - n0x * wr, p1.y - n0y * wr, 1, 1);
            put(out, r0x, r0y, 1, 1);
            put(out, r0x, r0y, 1, 1);
            put(out, p1.x, p1.y, 0.5f, 1);
            put(out, p1.x - n1x * wr, p1.y - n1y * wr, 1, 1);
        }
        put(out, l1x, l1y, ul, 1);
        put(out, p1.x - n1x * wr, p1.y - n1y * wr, 1, 1);
    } else {
        float r0x, r0y, r1x, r1y;
        if (p1.flags & kVgPointInnerBevel) {
            r0x = p1.x - n0x * wr;
            r0y = p1.y - n0y * wr;
            r1x = p1.x - n1x * wr;
            r1y = p1.y - n1y * wr;
        } else {
            r0x = r1x = p1.x - p1.mx * wr;
            r0y = r1y = p1.y - p1.my * wr;
        }
        put(out, p1.x + n0x * wl, p1.y + n0y * wl, ul, 1);
        put(out, r0x, r0y, 1, 1);
        if (p1.flags & kVgPointBevel) {
            put(out, p1.x + n0x * wl, p1.y + n0y * wl, ul, 1);
            put(out, r0x, r0y, 1, 1);
            put(out, p1.x + n1x * wl, p1.y + n1y * wl, ul, 1);
            put(out, r1x, r1y, 1, 1);
        } else {
            const float l0x = p1.x + p1.mx * wl, l0y = p1.y + p1.my * wl;
            put(out, p1.x + n0x * wl, p1.y + n0y * wl, ul, 1);
            put(out, p1.x, p1.y, 0.5f, 1);
            put(out, l0x, l0y, ul, 1);
            put(out, l0x, l0y, ul, 1);
            put(out, p1.x + n1x * wl, p1.y + n1y * wl, ul, 1);
            put(out, p1.x, p1.y, 0.5f, 1);
        }
        put(out, p1.x + n1x * wl, p1.y + n1y * wl, ul, 1);
        put(out, r1x, r1y, 1, 1);
    }
}

bool VgContext::build_fill_geometry(float w) {
    VgFlatCache& c = *cache;
    analyse_corners(w);
    const bool fringe = w > 0.0f;

    // The budget is an upper bound of what the writers below emit, so they never check room.
    int64_t budget = 0;
    for (int32_t i = 0; i < c.path_count; ++i) {
        const VgPath& p = c.paths[i];
        budget += p.count + p.bevel_count + 1;
        // A flagged corner writes at most ten strip vertices against the twelve counted here, a
        // plain one writes two, and the last two are the closing pair. Emitting more per corner
        // requires raising this figure.
        if (fringe) budget += 2 * (static_cast<int64_t>(p.count) + 5 * p.bevel_count + 1);
    }
    if (budget > 0x7FFFFF00) return false;
    if (budget > c.vertex_capacity) {
        // Rounds up to a multiple of 256, so 300 becomes 512; the limit above keeps the result
        // within 32 bits. Growth must come before the loop below, because paths store pointers
        // into this array.
        const int32_t wanted = static_cast<int32_t>((budget + 255) & ~int64_t{255});
        void* grown = engine_heap().reallocate(c.vertices, sizeof(VgVertex) * static_cast<size_t>(wanted));
        if (!grown) return false;
        c.vertices = static_cast<VgVertex*>(grown);
        c.vertex_capacity = wanted;
    }
    VgVertex* out = c.vertices;
    const bool convex = c.path_count == 1 && c.paths[0].convex;
    const float h = fringe_width * 0.5f;

    for (int32_t i = 0; i < c.path_count; ++i) {
        VgPath& path = c.paths[i];
        VgPoint* pts = c.points + path.first;

        path.fill = out;
        if (fringe) {
            const VgPoint* p0 = &pts[path.count - 1];
            const VgPoint* p1 = &pts[0];
            for (int32_t j = 0; j < path.count; ++j) {
                // On a turn that is not left, the left side is the outer one, so a bevelled corner
                // needs two fill vertices to match the flat cut. A left turn needs just one.
                if ((p1->flags & kVgPointBevel) && !(p1->flags & kVgPointLeft)) {
                    put(out, p1->x + p0->dy * h, p1->y - p0->dx * h, 0.5f, 1);
                    put(out, p1->x + p1->dy * h, p1->y - p1->dx * h, 0.5f, 1);
                } else {
                    put(out, p1->x + p1->mx * h, p1->y + p1->my * h, 0.5f, 1);
                }
                p0 = p1++;
            }
        } else {
            for (int32_t j = 0; j < path.count; ++j) put(out, pts[j].x, pts[j].y, 0.5f, 1);
        }
        path.fill_count = static_cast<int32_t>(out - path.fill);

        if (fringe && path.count > 0) {
            // With w = 1 and a fringe width of 1, the strip reaches 1.5 to the left of the outline
            // and 0.5 to the right. Its middle, u = 0.5, then falls on the fill's edge, which was
            // shifted left by h.
            float wl = w + h, wr = w - h, ul = 0.0f;
            const float ur = 1.0f;
            // A single convex path gets just the outer half of the strip, from the fill's edge at
            // u = 0.5 to u = 1.
            if (convex) {
                wl = h;
                ul = 0.5f;
            }
            path.fringe = out;
            const VgPoint* p0 = &pts[path.count - 1];
            const VgPoint* p1 = &pts[0];
            for (int32_t j = 0; j < path.count; ++j) {
                if (p1->flags & (kVgPointBevel | kVgPointInnerBevel)) {
                    emit_bevel_vertices(out, *p0, *p1, wl, wr, ul);
                } else {
                    put(out, p1->x + p1->mx * wl, p1->y + p1->my * wl, ul, 1);
                    put(out, p1->x - p1->mx * wr, p1->y - p1->my * wr, ur, 1);
                }
                p0 = p1++;
            }
            // Close the strip with its first two vertices.
            put(out, path.fringe[0].x, path.fringe[0].y, ul, 1);
            // Copying the stored positions closes the seam exactly, whether the first corner was
            // written plain or bevelled.
            put(out, path.fringe[1].x, path.fringe[1].y, ur, 1);
            path.fringe_count = static_cast<int32_t>(out - path.fringe);
        } else {
            path.fringe = nullptr;
            path.fringe_count = 0;
        }
    }
    c.vertex_count = static_cast<int32_t>(out - c.vertices);
    return true;
}
