#include "geometry/tri_mesh.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/delaunay_triangulator.h"

namespace {

// Below this magnitude an edge counts as parallel to the matched axis.
constexpr float kAxisThreshold = 1e-6f;
// Errors closer than this are ties, decided by the other axis.
constexpr double kMatchTolerance = 1e-4;

void empty_bounds(float* b) {
    b[0] = FLT_MAX;
    b[1] = -FLT_MAX;
    b[2] = FLT_MAX;
    b[3] = -FLT_MAX;
}

void widen(float* b, float x, float y) {
    if (x < b[0]) b[0] = x;
    if (x > b[1]) b[1] = x;
    if (y < b[2]) b[2] = y;
    if (y > b[3]) b[3] = y;
}

}  // namespace

void tri_weight_map_init(IntHashMap32& map) {
    map.init(-1, 0, static_cast<int32_t>(sizeof(TriWeight)));
    map.reserve(3);
}

void barycentric_weights_2d(const float* a, const float* b, const float* c, const float* p, float* w) {
    const float v0x = b[0] - a[0], v0y = b[1] - a[1];
    const float v1x = c[0] - a[0], v1y = c[1] - a[1];
    const float v2x = p[0] - a[0], v2y = p[1] - a[1];
    const float det = v0x * v1y - v1x * v0y;
    if (det == 0.0f) {
        w[0] = 1.0f;
        w[1] = w[2] = 0.0f;
        return;
    }
    const float inv = 1.0f / det;
    w[1] = (v2x * v1y - v1x * v2y) * inv;
    w[2] = (v0x * v2y - v2x * v0y) * inv;
    w[0] = 1.0f - w[1] - w[2];
}

TriMesh2D::TriMesh2D() {
    std::memset(points, 0, sizeof(points));
    empty_bounds(bounds);
    point_count = 0;
    triangle_count = 0;
    std::memset(incident_count, 0, sizeof(incident_count));
    edge_count = 0;
    hull_edge_count = hull_and_interior_count = 0;
    std::memset(hull_normal, 0, sizeof(hull_normal));
    empty_bounds(input_bounds);
}

bool TriMesh2D::append_point(float x, float y) {
    if (point_count >= kMaxPoints) return false;
    points[point_count].x = x;
    points[point_count].y = y;
    ++point_count;
    widen(input_bounds, x, y);
    return true;
}

namespace {
// Corner and edge indices name stored points and neighbours name triangles (or -1). Points of
// extreme range can make the triangulation fail without saying so; such a result is refused.
bool indices_valid(const TriangulationResultF32& r, int32_t points) {
    if (r.triangle_count < 0 || r.edge_count < 0) return false;
    for (int32_t i = 0; i < 3 * r.triangle_count; ++i)
        if (r.triangles[i] < 0 || r.triangles[i] >= points || r.neighbours[i] < -1 || r.neighbours[i] >= r.triangle_count)
            return false;
    for (int32_t i = 0; i < 2 * r.edge_count; ++i)
        if (r.edges[i] < 0 || r.edges[i] >= points) return false;
    return true;
}
}  // namespace

bool TriMesh2D::build(int32_t limit) {
    real_limit = static_cast<int16_t>(limit);
    triangle_count = 0;
    edge_count = hull_edge_count = hull_and_interior_count = 0;
    std::memset(incident_count, 0, sizeof(incident_count));
    TriangulationResultF32 r{};
    const bool ok = delaunay_triangulate_f32(&points[0].x, point_count, &r);
    // The record holds at most 128 triangles and 256 edges: a larger triangulation is refused
    // before anything is copied.
    if (!ok || r.triangle_count > kMaxTriangles || r.edge_count > kMaxEdges || !indices_valid(r, point_count)) {
        triangulation_free(&r);
        return false;
    }
    for (int i = 0; i < point_count && i < limit; ++i) widen(bounds, points[i].x, points[i].y);
    triangle_count = static_cast<int16_t>(r.triangle_count);
    for (int t = 0; t < triangle_count; ++t) {
        for (int j = 0; j < 3; ++j) {
            triangles[t][j] = static_cast<int16_t>(r.triangles[3 * t + j]);
            neighbours[t][j] = static_cast<int16_t>(r.neighbours[3 * t + j]);
        }
    }
    for (int t = 0; t < triangle_count; ++t)
        for (int j = 0; j < 3; ++j) {
            const int c = triangles[t][j];
            incident[c][incident_count[c]++] = static_cast<int16_t>(t);
        }
    const float cx = (bounds[0] + bounds[1]) * 0.5f, cy = (bounds[2] + bounds[3]) * 0.5f;
    std::vector<int16_t> interior, other;
    interior.reserve(r.edge_count * 2);
    other.reserve(r.edge_count * 2);
    int hull = 0;
    auto real_triangle = [&](int u) {
        return triangles[u][0] < limit && triangles[u][1] < limit && triangles[u][2] < limit;
    };
    for (int e = 0; e < r.edge_count; ++e) {
        const int a = r.edges[2 * e], b = r.edges[2 * e + 1];
        int shared = 0, last = -1;
        if (a < limit && b < limit && incident_count[a] > 0) {
            for (int i = 0; i < incident_count[a]; ++i) {
                const int u = incident[a][i];
                if (!real_triangle(u)) continue;
                for (int k = 0; k < incident_count[b]; ++k)
                    if (incident[b][k] == u) {
                        ++shared;
                        last = u;
                    }
            }
        }
        if (shared == 1) {
            edges[hull][0] = static_cast<int16_t>(a);
            edges[hull][1] = static_cast<int16_t>(b);
            hull_triangle[hull] = static_cast<int16_t>(last);
            const float dx = points[b].x - points[a].x, dy = points[b].y - points[a].y;
            const float len = std::sqrt(dx * dx + dy * dy);
            float nx = dy / len, ny = -dx / len;
            if ((cx - points[b].x) * nx + (cy - points[b].y) * ny > 0) {
                nx = -nx;
                ny = -ny;
            }
            hull_normal[hull] = {nx, ny};
            ++hull;
        } else {
            auto& group = shared > 1 ? interior : other;
            group.push_back(static_cast<int16_t>(a));
            group.push_back(static_cast<int16_t>(b));
        }
    }
    int n = hull;
    hull_edge_count = static_cast<int16_t>(hull);
    for (size_t i = 0; i < interior.size(); i += 2, ++n) {
        edges[n][0] = interior[i];
        edges[n][1] = interior[i + 1];
    }
    hull_and_interior_count = static_cast<int16_t>(n);
    for (size_t i = 0; i < other.size(); i += 2, ++n) {
        edges[n][0] = other[i];
        edges[n][1] = other[i + 1];
    }
    edge_count = static_cast<int16_t>(r.edge_count);
    triangulation_free(&r);
    return true;
}

int32_t TriMesh2D::locate(const float* p) const {
    if (p[0] > bounds[1] || p[1] < bounds[2] || p[1] > bounds[3] || triangle_count == 0) return -1;
    int t = 0;
    // Each step crosses an edge that has p strictly on its far side; a Delaunay walk ends, and
    // the bound only guards against a record changed behind the mesh's back.
    for (int steps = 0; steps < 4 * kMaxTriangles * kMaxTriangles; ++steps) {
        bool moved = false;
        for (int i = 0; i < 3; ++i) {
            const TriPoint& a = points[triangles[t][i]];
            const TriPoint& b = points[triangles[t][(i + 1) % 3]];
            if ((a.y - p[1]) * (b.x - p[0]) > (b.y - p[1]) * (a.x - p[0])) {
                const int next = neighbours[t][(i + 2) % 3];
                if (next < 0) return -1;
                t = next;
                moved = true;
                break;
            }
        }
        if (!moved) return t;
    }
    return -1;
}

int32_t TriMesh2D::locate_in_bounds(const float* p) const {
    if (p[0] < bounds[0]) return -1;
    return locate(p);
}

int32_t TriMesh2D::nearest_on_hull(float* p, int32_t mode) const {
    if (mode == kHullMatchY) return nearest_on_hull_a(p);
    if (mode == kHullMatchX) return nearest_on_hull_b(p);
    float best = INFINITY, qx = 0, qy = 0;
    int found = -1;
    for (int k = 0; k < hull_edge_count; ++k) {
        const TriPoint& a = points[edges[k][0]];
        const TriPoint& b = points[edges[k][1]];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float dd = dx * dx + dy * dy;
        float t = dd > 0 ? ((p[0] - a.x) * dx + (p[1] - a.y) * dy) / dd : 0.0f;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const float x = a.x + t * dx, y = a.y + t * dy;
        const float d2 = (x - p[0]) * (x - p[0]) + (y - p[1]) * (y - p[1]);
        if (d2 < best) {
            best = d2;
            qx = x;
            qy = y;
            found = k;
        }
    }
    if (found < 0) return -1;
    p[0] = qx;
    p[1] = qy;
    return hull_triangle[found];
}

namespace {

// The matching rules: axis 1 matches y first (x decides ties), axis 0 matches x first.
int32_t match_on_hull(const TriMesh2D& m, float* p, int axis) {
    const int other = 1 - axis;
    double best_main = INFINITY, best_other = INFINITY;
    float qx = 0, qy = 0;
    int found = -1;
    for (int k = 0; k < m.hull_edge_count; ++k) {
        const TriPoint& a = m.points[m.edges[k][0]];
        const TriPoint& b = m.points[m.edges[k][1]];
        const float d[2] = {b.x - a.x, b.y - a.y};
        const float av[2] = {a.x, a.y};
        float t;
        if (std::fabs(d[axis]) > kAxisThreshold) {
            t = (p[axis] - av[axis]) / d[axis];
        } else {
            const float dd = d[0] * d[0] + d[1] * d[1];
            t = dd > 0 ? ((p[0] - a.x) * d[0] + (p[1] - a.y) * d[1]) / dd : 0.0f;
        }
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const float q[2] = {a.x + t * d[0], a.y + t * d[1]};
        const double e_main = std::fabs(q[axis] - p[axis]);
        const double e_other = std::fabs(q[other] - p[other]);
        bool take;
        if (e_main >= best_main + kMatchTolerance) take = false;
        else if (e_main < best_main - kMatchTolerance) take = true;
        else take = e_other < best_other;
        if (take) {
            best_main = e_main;
            best_other = e_other;
            qx = q[0];
            qy = q[1];
            found = k;
        }
    }
    if (found < 0) return -1;
    p[0] = qx;
    p[1] = qy;
    return m.hull_triangle[found];
}

}  // namespace

int32_t TriMesh2D::nearest_on_hull_a(float* p) const { return match_on_hull(*this, p, 1); }
int32_t TriMesh2D::nearest_on_hull_b(float* p) const { return match_on_hull(*this, p, 0); }

int32_t TriMesh2D::accumulate_weights(const float* p, IntHashMap32& map, int32_t mode, float* used) const {
    float q[2] = {p[0], p[1]};
    int32_t t = p[0] >= bounds[0] ? locate(p) : -1;
    if (t < 0) t = nearest_on_hull(q, mode);
    if (t < 0) return -1;  // no triangle at all: nothing to weigh
    const float* a = &points[triangles[t][0]].x;
    const float* b = &points[triangles[t][1]].x;
    const float* c = &points[triangles[t][2]].x;
    float w[3];
    barycentric_weights_2d(a, b, c, q, w);
    for (int i = 0; i < 3; ++i) {
        const int32_t key = triangles[t][i];
        bool found = false;
        const int32_t slot = map.find_or_insert(&key, &found);
        if (slot < 0) continue;
        TriWeight* e = reinterpret_cast<TriWeight*>(map.slot(slot));
        e->key = key;
        e->weight = w[i];
    }
    used[0] = q[0];
    used[1] = q[1];
    return t;
}

int32_t TriMesh2D::weights_at(const float* p, int32_t* c0, int32_t* c1, int32_t* c2, float* w0, float* w1,
                              float* w2, int32_t mode, int32_t corner_limit) const {
    float q[2] = {p[0], p[1]};
    int32_t t = p[0] >= bounds[0] ? locate(p) : -1;
    if (t >= 0 && (triangles[t][0] >= corner_limit || triangles[t][1] >= corner_limit ||
                   triangles[t][2] >= corner_limit))
        t = -1;
    if (t < 0) t = nearest_on_hull(q, mode);
    if (t < 0) return -1;
    float w[3];
    barycentric_weights_2d(&points[triangles[t][0]].x, &points[triangles[t][1]].x, &points[triangles[t][2]].x, q, w);
    *c0 = triangles[t][0];
    *c1 = triangles[t][1];
    *c2 = triangles[t][2];
    *w0 = w[0];
    *w1 = w[1];
    *w2 = w[2];
    return t;
}
