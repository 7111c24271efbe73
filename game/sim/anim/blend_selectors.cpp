// Parametric blend selectors: key preparation, query frames and the two picks.
#include "game/sim/anim/blend_selectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "game/sim/anim/rig_pose.h"
#include "geometry/tri_mesh.h"
#include "script/binding/transforms.h"

namespace {

// With kAngleUnitScale * kAngleToRadians = -1 the mean key turns onto +z.
constexpr float kAngleToRadians = -1.0f / kAngleUnitScale;

// True only when both names end together, so "x" does not match "xy". Folding covers plain A-Z by
// arithmetic and so does not depend on the locale.
bool equal_folded(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

}  // namespace

// A full list is refused before anything is written, so the stored candidates stay as they were.
bool BlendCandidateList::push(int32_t id, const float rotation[4], const float offset[4]) {
    if (count >= kCapacity) return false;
    BlendCandidate& c = items[count++];
    // Clears pad and key too; the key holds zeros until blend_compute_keys() fills it.
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.id = id;
    std::memcpy(c.rotation, rotation, sizeof c.rotation);
    std::memcpy(c.offset, offset, sizeof c.offset);
    return true;
}

void BlendCandidateList::assign(const PointList48& source) {
    count = 0;
    capacity = kCapacity;
    // A negative count gives an empty list, and a count of 70 keeps the first 64 items.
    const int32_t n = source.count < 0 ? 0 : (source.count > kCapacity ? kCapacity : source.count);
    for (int32_t i = 0; i < n; ++i) {
        BlendCandidate& c = items[count++];
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        // A raw byte copy: the source record must lay out its fields like the start of
        // BlendCandidate, and must not grow past it. The key behind the copied part keeps the
        // zeros of the memset.
        std::memcpy(static_cast<void*>(&c), &source.items[i], sizeof source.items[i]);
    }
}

// "Y" and "y" both give 1; a null or unknown name hands back `current`, so a bad entry leaves the
// setting unchanged.
int32_t blend_axis_from_name(const char* name, int32_t current) {
    if (!name) return current;
    for (int32_t i = 0; i < 3; ++i)
        if (equal_folded(name, kAxisNames[i])) return i;
    return current;
}

// Unlike the axis names, the match is case-sensitive: "Matching_Y" leaves `current` in place.
int32_t blend_hull_mode_from_name(const char* name, int32_t current) {
    if (!name) return current;
    for (int32_t i = 0; i < 3; ++i)
        if (std::strcmp(name, kHullModeNames[i]) == 0) return i;
    return current;
}

const char* blend_hull_mode_name(int32_t mode) { return mode >= 0 && mode < 3 ? kHullModeNames[mode] : nullptr; }

// Every key is rebuilt from rotation and offset, so the turn that blend_prepare_keys_1d() applies
// in place does not pile up from one evaluation to the next.
void blend_compute_keys(BlendCandidateList& list, float c, const float s[3]) {
    for (int32_t k = 0; k < list.count; ++k) {
        BlendCandidate& b = list.items[k];
        float r[3];
        QuatTransform::rotate(r, b.rotation, s);
        for (int i = 0; i < 3; ++i) b.key[i] = c * b.offset[i] + r[i];
        b.key[3] = 0.0f;
    }
}

// Keys must be fresh from blend_compute_keys(). With mean (1, 0, 0) the raw angle is atan2(-1, 0)
// = -pi/2 and phi is +pi/2, so the turn below takes the mean to (0, 0, 1). The heading is returned
// in scaled units, phi in radians.
float blend_prepare_keys_1d(BlendCandidateList& list, int32_t axis, float* phi_out) {
    const int32_t n = list.count;
    float avg[3] = {0, 0, 0};
    for (int32_t k = 0; k < n; ++k)
        for (int i = 0; i < 3; ++i) avg[i] += list.items[k].key[i];
    if (n > 0)
        for (float& a : avg) a /= static_cast<float>(n);
    const float len = std::sqrt(avg[0] * avg[0] + avg[2] * avg[2]);
    // A zero mean has no direction: heading 0 rather than the angle of a division by zero.
    const float heading = len > 0.0f ? std::atan2(-avg[0] / len, avg[2] / len) * kAngleUnitScale : 0.0f;
    const float phi = heading * kAngleToRadians;
    const float cp = std::cos(phi), sp = std::sin(phi);
    for (int32_t k = 0; k < n; ++k) {
        float* key = list.items[k].key;
        const float x = key[0], z = key[2];
        key[0] = x * cp - z * sp;
        key[2] = x * sp + z * cp;
    }
    // Masking keeps the index inside the four key components; 3 selects the padding component,
    // which is zero for every candidate.
    const int32_t a = axis & 3;
    // Reorders the candidates themselves, so an index into the list does not survive this call;
    // picks therefore report ids.
    std::sort(list.items, list.items + n,
              [a](const BlendCandidate& l, const BlendCandidate& r) { return l.key[a] < r.key[a]; });
    if (phi_out) *phi_out = phi;
    return heading;
}

// phi has to be the value blend_prepare_keys_1d() gave for the same list, or query and keys lie in
// different frames. With facing (1, 0), t is pi/2 and an offset of dx = 1, dz = 0 becomes vx = 0,
// vz = 1: what lies ahead ends up on +z before the phi turn.
void blend_query_1d(const float q[3], const float remaining[2], float sx, float cx, float phi, float out[4]) {
    const float dx = q[0] - remaining[0], dz = q[2] - remaining[1];
    const float t = std::atan2(sx, cx);
    const float ct = std::cos(t), st = std::sin(t);
    const float vx = dx * ct - dz * st, vz = dx * st + dz * ct;
    const float cp = std::cos(phi), sp = std::sin(phi);
    out[0] = vx * cp - vz * sp;
    out[1] = q[1];
    out[2] = vx * sp + vz * cp;
    out[3] = 0.0f;
}

void blend_query_2d(const float q[3], const float remaining[2], float sx, float cx, float out[4]) {
    // Rounding can push a cosine just past 1, where acos returns NaN. acos covers only 0 to pi, so
    // the sign of the sine selects the side.
    float t = std::acos(std::clamp(cx, -1.0f, 1.0f));
    if (sx < 0.0f) t = -t;
    // A turn about y as a quaternion with w last, built from the half angle.
    const float rot[4] = {0.0f, std::sin(t * 0.5f), 0.0f, std::cos(t * 0.5f)};
    const float d[3] = {q[0] - remaining[0], q[1], q[2] - remaining[1]};
    QuatTransform::rotate(out, rot, d);
    out[3] = 0.0f;
}

// Needs keys sorted on the same axis. Outside the key range the end candidate takes the full
// weight, which also settles a list of one.
void blend_pick_1d(const BlendCandidateList& list, int32_t axis, const float values[4], BlendPick& out) {
    out.clear();
    const int32_t n = list.count;
    if (n <= 0) return;  // nothing to choose from
    const int32_t a = axis & 3;
    const float v = values[a];
    // Written as a negated >= so that a NaN value lands here and takes the first candidate.
    if (!(v >= list.items[0].key[a])) {
        out.id[0] = list.items[0].id;
        out.weight[0] = 1.0f;
        return;
    }
    if (v >= list.items[n - 1].key[a]) {
        out.id[0] = list.items[n - 1].id;
        out.weight[0] = 1.0f;
        return;
    }
    for (int32_t i = 1; i < n; ++i) {
        const float lo = list.items[i - 1].key[a], hi = list.items[i].key[a];
        // Earlier rounds have shown v >= lo, so v < hi means hi > lo and the division is never by
        // zero, even with duplicate keys. Keys 1 and 3 with v = 1.5 give f = 0.5 and weights 0.75
        // and 0.25.
        if (v < hi) {
            const float f = 1.0f / (hi - lo);
            out.id[0] = list.items[i - 1].id;
            out.id[1] = list.items[i].id;
            out.weight[0] = 1.0f - std::fabs(v - lo) * f;
            out.weight[1] = 1.0f - std::fabs(hi - v) * f;
            return;
        }
    }
}

void blend_pick_2d(const BlendCandidateList& list, int32_t axis1, int32_t axis2, const float values[4],
                   int32_t hull_mode, BlendPick& out) {
    // The early returns below rely on this: a failed build or hull search leaves ids of -1 and
    // zero weights.
    out.clear();
    const int32_t a1 = axis1 & 3, a2 = axis2 & 3;
    auto mesh = std::make_unique<TriMesh2D>();
    const int32_t n = std::min(list.count, static_cast<int32_t>(TriMesh2D::kMaxPoints));
    // Points go in by list order, so a triangle's vertex index is also the index of its candidate.
    // Candidates beyond kMaxPoints take no part.
    for (int32_t k = 0; k < n; ++k) mesh->append_point(list.items[k].key[a1], list.items[k].key[a2]);
    if (!mesh->build(n)) return;
    float q[2] = {values[a1], values[a2]};
    int32_t t = -1;
    // A first coordinate below the bound, or NaN, skips the search and goes to the hull. A found
    // triangle is also dropped if one of its vertices is numbered at or past point_count, since no
    // candidate stands behind it.
    if (q[0] >= mesh->bounds[0]) {
        t = mesh->locate(q);
        if (t >= 0)
            for (int j = 0; j < 3; ++j)
                if (mesh->triangles[t][j] >= mesh->point_count) t = -1;
    }
    if (t < 0) t = mesh->nearest_on_hull(q, hull_mode);
    if (t < 0) return;
    const int16_t* c = mesh->triangles[t];
    const TriPoint g = mesh->points[c[0]], h = mesh->points[c[1]], i = mesh->points[c[2]];
    const float e1x = h.x - g.x, e1y = h.y - g.y, e2x = i.x - g.x, e2y = i.y - g.y;
    const float rx = q[0] - g.x, ry = q[1] - g.y;
    const float nn = e1x * e1x + e1y * e1y, o = e1x * e2x + e1y * e2y, m = e2x * e2x + e2y * e2y;
    // Solves q - g = wh * e1 + wi * e2 by dot products; d is zero when the triangle is flat. For g
    // (0,0), h (2,0), i (0,2) and q (0.5,1): d = 16, s = 1, r = 2, so wh = 0.25, wi = 0.5 and wg =
    // 0.25.
    const float d = nn * m - o * o, r = rx * e2x + ry * e2y, s = rx * e1x + ry * e1y;
    // A flat triangle keeps these zeros, which gives vertex g the whole weight.
    float wh = kBarycentricFallback, wi = kBarycentricFallback;
    if (std::fabs(d) > kBarycentricEpsilon) {
        wh = (m * s - r * o) / d;
        wi = (r * nn - s * o) / d;
    }
    const float wg = 1.0f - wh - wi;
    const float w[3] = {wg, wh, wi};
    for (int j = 0; j < 3; ++j) {
        out.id[j] = list.items[c[j]].id;
        // Each weight is clamped by itself and the three are not rescaled afterwards.
        out.weight[j] = std::clamp(w[j], 0.0f, 1.0f);
    }
}

// Without a used sample the result is zero. The first used sample counts in full and its own
// weight is ignored: samples 2 and then 6 at weight 0.25 give 2 + 4 * 0.25 = 3, which c then
// scales.
void blend_displacement(const BlendDisplacementSamples& d, float c, float out[4]) {
    float f[4] = {0, 0, 0, 0};
    bool first = true;
    const int32_t n = d.count < 0 ? 0 : (d.count > 6 ? 6 : d.count);
    for (int32_t i = 0; i < n; ++i) {
        if (!d.used[i]) continue;
        for (int k = 0; k < 4; ++k) f[k] = first ? d.samples[i][k] : f[k] + (d.samples[i][k] - f[k]) * d.weights[i];
        first = false;
    }
    for (int k = 0; k < 4; ++k) out[k] = c * f[k];
}

namespace {

void fill_header(BlendCandidateSet& set, const float p[2], float sx, float cx, const float q[3], const float f[4],
                 bool planar_displacement) {
    set.query[0] = q[0];
    set.query[1] = q[1];
    set.query[2] = q[2];
    set.query[3] = 0.0f;
    // Turns the displacement from the object's frame into the world: facing (1, 0) takes f = (0,
    // 0, 2) to hx = 2, hz = 0. From p = (5, 1) that leaves remaining = (3, 1).
    const float hx = sx * f[2] + cx * f[0], hz = cx * f[2] - sx * f[0];
    set.remaining[0] = p[0] - hx;
    set.remaining[1] = p[1] - hz;
    set.facing[0] = sx;
    set.facing[1] = cx;
    if (planar_displacement) {
        set.displacement[0] = hx;
        set.displacement[1] = 0.0f;
        set.displacement[2] = hz;
        set.displacement[3] = 0.0f;
    } else {
        // Here the displacement is stored unturned and with its y; only `remaining` uses the
        // turned form.
        std::memcpy(set.displacement, f, sizeof set.displacement);
    }
}

}  // namespace

// The order is binding: the header supplies `remaining` for the query, the keys must exist before
// their mean is taken, and the query needs the phi of that mean. The chosen list is left turned
// and sorted.
void blend_evaluate_1d(int32_t axis, BlendPick& pick, const float p[2], float sx, float cx, const float q[3],
                       int32_t a, BlendCandidateSet& set, const float f[4], float c, const float s[3]) {
    fill_header(set, p, sx, cx, q, f, true);
    BlendCandidateList& list = set.lists[a & 1];
    blend_compute_keys(list, c, s);
    float phi = 0.0f;
    set.heading = blend_prepare_keys_1d(list, axis, &phi);
    float values[4];
    blend_query_1d(q, set.remaining, sx, cx, phi, values);
    blend_pick_1d(list, axis, values, pick);
}

// Keys are neither turned nor sorted here, so no phi is involved and set.heading keeps its earlier
// value.
void blend_evaluate_2d(int32_t axis1, int32_t axis2, int32_t hull_mode, BlendPick& pick, const float p[2], float sx,
                       float cx, const float q[3], int32_t a, BlendCandidateSet& set, const float f[4], float c,
                       const float s[3]) {
    fill_header(set, p, sx, cx, q, f, false);
    float values[4];
    blend_query_2d(q, set.remaining, sx, cx, values);
    BlendCandidateList& list = set.lists[a & 1];
    blend_compute_keys(list, c, s);
    blend_pick_2d(list, axis1, axis2, values, hull_mode, pick);
}
