/*
 * Turns points and optional segments into a triangle mesh with neighbours, circumcircles, edges
 * and a list of triangles for each point, and answers point queries on it. build copies the
 * triangulator's output but keeps the caller's point array by pointer, so that array must outlive
 * the mesh. locate walks across neighbours to a point; find_circles uses it for a starting
 * triangle, then spreads through the per-point lists to collect the circles that hold the point.
 * find_circles keeps its lists and marks in the mesh, so calls on one mesh must not overlap, and a
 * result lasts only until the next call.
 */
#include "geometry/delaunay_mesh.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "geometry/delaunay_triangulator.h"
#include "script/binding/heap.h"

// 0 keeps the triangulator quiet, 1 or more prints the mesh to stderr, and 2 or more also asks the
// triangulator for verbose output.
int32_t g_triangulation_verbosity = 0;

namespace {

template <typename T>
T* heap_array(int64_t n, bool zero = false) {
    T* p = static_cast<T*>(engine_heap().allocate(sizeof(T) * static_cast<size_t>(n > 0 ? n : 1), 16));
    if (zero) std::memset(p, 0, sizeof(T) * static_cast<size_t>(n > 0 ? n : 1));
    return p;
}

// Appends to a heap list, growing it by `step` entries when full.
void push_grow(int32_t*& list, int32_t& count, int32_t& capacity, int32_t value, int32_t step) {
    // A new list is null with count and capacity 0, so the first push allocates it; with step 50
    // the capacity runs 0, 50, 100. Growing may move the block, so older copies of the pointer
    // become stale.
    if (count == capacity) {
        list = static_cast<int32_t*>(
            engine_heap().reallocate(list, sizeof(int32_t) * static_cast<size_t>(capacity + step), 16));
        capacity += step;
    }
    list[count++] = value;
}

// Works relative to a; d is twice the signed area, so either winding gives the same circle. For a
// = (1,1), b = (5,1), c = (1,3): d = 8, t = 2, the offset is (2,1), the centre (3,2) and the
// radius sqrt(5). Three points on a line give d = 0 and a NaN circle.
void circumcircle(const double* a, const double* b, const double* c, DelaunayCircle& out) {
    const double bx = b[0] - a[0], by = b[1] - a[1];
    const double cx = c[0] - a[0], cy = c[1] - a[1];
    const double d = cy * bx - by * cx;
    if (d == 0.0) {
        out.x = out.y = out.radius = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double t = ((by - cy) * by + (bx - cx) * bx) / d;
    const double ox = (t * cy + cx) / 2, oy = (cy - t * cx) / 2;
    out.radius = std::hypot(ox, oy);
    out.x = a[0] + ox;
    out.y = a[1] + oy;
}

}  // namespace

// A point on the rim counts as held. The negated comparison also makes a NaN circle hold every
// point, since comparing with NaN is false.
bool DelaunayMesh2D::circle_holds(int32_t t, const double* p) const {
    const DelaunayCircle& c = circles[t];
    return !(std::hypot(c.x - p[0], c.y - p[1]) > c.radius);
}

DelaunayMesh2D* DelaunayMesh2D::build(int32_t n, const double* pts, int32_t segment_count, const int32_t* segments) {
    if (n <= 0 || !pts) return nullptr;
    auto* m = static_cast<DelaunayMesh2D*>(engine_heap().allocate(sizeof(DelaunayMesh2D), 16));
    if (!m) throw std::bad_alloc();  // nothing is held yet
    std::memset(m, 0, sizeof(DelaunayMesh2D));
    // The bounds are min x, max x, min y, max y and start inverted, so the first point sets all
    // four.
    m->bounds[0] = m->bounds[2] = DBL_MAX;
    m->bounds[1] = m->bounds[3] = -DBL_MAX;
    m->last_triangle = -1;

    TriangulationData in{};
    in.points = heap_array<double>(2ll * n);
    std::memcpy(in.points, pts, sizeof(double) * 2 * static_cast<size_t>(n));
    in.point_count = n;
    if (segment_count > 0 && segments) {
        in.segments = heap_array<int32_t>(2ll * segment_count);
        std::memcpy(in.segments, segments, sizeof(int32_t) * 2 * static_cast<size_t>(segment_count));
        in.segment_count = segment_count;
    }
    // Zero-based numbering, neighbours and edges; never quadratic elements or Voronoi output.
    char switches[64] = "zenB";
    if (g_triangulation_verbosity == 0) std::strcat(switches, "Q");
    if (g_triangulation_verbosity >= 2) std::strcat(switches, "VV");
    // Segments are only passed on with this switch. At verbosity 0 with segments the string
    // becomes "zenBQp".
    if (in.segment_count > 0) std::strcat(switches, "p");
    TriangulationData out{};
    if (g_triangulation_verbosity > 0) std::fflush(stderr);
    const bool ok = delaunay_triangulate_f64(switches, &in, &out);
    if (g_triangulation_verbosity > 0) std::fflush(stderr);
    engine_heap().free(in.points);
    engine_heap().free(in.segments);
    if (!ok) {
        // Freeing the record alone is enough, because no array has been attached to it yet.
        engine_heap().free(m);
        return nullptr;
    }
    m->point_count = n;
    m->points = pts;
    for (int32_t i = 0; i < n; ++i) {
        const double x = pts[2 * i], y = pts[2 * i + 1];
        if (x < m->bounds[0]) m->bounds[0] = x;
        if (x > m->bounds[1]) m->bounds[1] = x;
        if (y < m->bounds[2]) m->bounds[2] = y;
        if (y > m->bounds[3]) m->bounds[3] = y;
    }
    if (g_triangulation_verbosity > 0) {
        std::fprintf(stderr, "Delaunay mesh points:\n");
        for (int32_t i = 0; i < n; ++i) std::fprintf(stderr, "  %d: %g %g\n", i, pts[2 * i], pts[2 * i + 1]);
    }
    m->triangle_count = out.triangle_count;
    if (m->triangle_count > 0) {
        const int32_t t = m->triangle_count;
        m->triangles = heap_array<int32_t>(3ll * t);
        m->neighbours = heap_array<int32_t>(3ll * t);
        m->circles = heap_array<DelaunayCircle>(t);
        m->incident_count = heap_array<int32_t>(n, true);
        m->incident = heap_array<int32_t*>(n, true);
        m->visited = heap_array<int32_t>(t, true);
        if (g_triangulation_verbosity > 0) std::fprintf(stderr, "Delaunay mesh triangles:\n");
        for (int32_t i = 0; i < t; ++i) {
            for (int j = 0; j < 3; ++j) {
                m->triangles[3 * i + j] = out.triangles[3 * i + j];
                m->neighbours[3 * i + j] = out.neighbours[3 * i + j];
            }
            const int32_t* c = m->triangles + 3 * i;
            circumcircle(pts + 2 * c[0], pts + 2 * c[1], pts + 2 * c[2], m->circles[i]);
            if (g_triangulation_verbosity > 0) std::fprintf(stderr, "  %d: %d %d %d\n", i, c[0], c[1], c[2]);
        }
        // Three passes build the per-point lists: count the uses, allocate exact sizes and reset
        // the counts, then fill with the counts as cursors. Triangles (0,1,2) and (1,3,2) give
        // counts 1, 2, 2, 1 and the list {0, 1} for point 1. A point in no triangle keeps a null
        // list and count 0.
        for (int32_t i = 0; i < 3 * t; ++i) ++m->incident_count[m->triangles[i]];
        for (int32_t p = 0; p < n; ++p) {
            if (m->incident_count[p] > 0) m->incident[p] = heap_array<int32_t>(m->incident_count[p]);
            m->incident_count[p] = 0;
        }
        for (int32_t i = 0; i < t; ++i)
            for (int j = 0; j < 3; ++j) {
                const int32_t p = m->triangles[3 * i + j];
                m->incident[p][m->incident_count[p]++] = i;
            }
    }
    if (out.edges && out.edge_count > 0) {
        m->edge_count = out.edge_count;
        m->edges = heap_array<int32_t>(2ll * out.edge_count);
        std::memcpy(m->edges, out.edges, sizeof(int32_t) * 2 * static_cast<size_t>(out.edge_count));
    }
    triangulation_free(&out);
    return m;
}

// The per-point lists go before the array that holds them. The points are not freed, as they
// belong to the caller of build.
void DelaunayMesh2D::destroy(DelaunayMesh2D* m) {
    if (!m) return;
    Heap& heap = engine_heap();
    if (m->incident)
        for (int32_t p = 0; p < m->point_count; ++p) heap.free(m->incident[p]);
    heap.free(m->incident);
    heap.free(m->edges);
    heap.free(m->incident_count);
    heap.free(m->visited);
    heap.free(m->circles);
    heap.free(m->neighbours);
    heap.free(m->triangles);
    heap.free(m->visited_log);
    heap.free(m->search_stack);
    heap.free(m->circle_list);
    heap.free(m);
}

// Callers check the left bound themselves before calling. A start outside the triangle range falls
// back to triangle 0; a start near p only shortens the walk.
int32_t DelaunayMesh2D::locate(const double* p, int32_t start) const {
    if (triangle_count == 0 || p[0] > bounds[1] || p[1] < bounds[2] || p[1] > bounds[3]) return -1;
    int32_t t = start < 0 || start >= triangle_count ? 0 : start;
    // Each step crosses an edge with p strictly beyond it; the bound only guards a corrupted mesh.
    for (int64_t steps = 0; steps < 4ll * triangle_count * triangle_count + 16; ++steps) {
        bool moved = false;
        for (int i = 0; i < 3; ++i) {
            const double* a = points + 2 * triangles[3 * t + i];
            const double* b = points + 2 * triangles[3 * t + (i + 1) % 3];
            // True when p lies strictly right of a to b, which is outside for counterclockwise
            // corners: a = (0,0), b = (1,0), p = (0.5,-1) gives 0.5 > -0.5. A point exactly on an
            // edge does not cross it, so the walk cannot swing between the two triangles sharing
            // it.
            if ((a[1] - p[1]) * (b[0] - p[0]) > (b[1] - p[1]) * (a[0] - p[0])) {
                // Neighbour k lies opposite corner k, and the edge from corner i to i + 1 is
                // opposite corner i + 2.
                const int32_t next = neighbours[3 * t + (i + 2) % 3];
                if (next < 0) return next;
                t = next;
                moved = true;
                break;
            }
        }
        if (!moved) return t;
    }
    return -1;
}

int32_t DelaunayMesh2D::find_circles(const double* p, const int32_t** list) {
    // Up to 20 triangles are simply all tested, with no start triangle and no marks.
    if (triangle_count <= 20) {
        circle_count = 0;
        for (int32_t t = 0; t < triangle_count; ++t)
            if (circle_holds(t, p)) push_grow(circle_list, circle_count, circle_capacity, t, 50);
        *list = circle_list;
        return circle_count;
    }
    int32_t s = -1;
    bool untested = false;
    // The start is sought from cheap to costly: the last start, the walk, the previous result,
    // then every triangle. circle_list still holds the previous result here, so circle_count may
    // only be reset after this search.
    if (last_triangle >= 0 && circle_holds(last_triangle, p)) {
        s = last_triangle;
    } else {
        s = p[0] < bounds[0] ? -1 : locate(p, last_triangle);
        last_triangle = s;
        if (s >= 0) {
            // The triangle found by the walk is taken without a circle test. If rounding rejected
            // it, the spread would stop at once and return nothing.
            untested = true;
        } else {
            for (int32_t i = 0; i < circle_count && s < 0; ++i)
                if (circle_holds(circle_list[i], p)) s = circle_list[i];
            for (int32_t t = 0; t < triangle_count && s < 0; ++t)
                if (circle_holds(t, p)) s = t;
            if (s < 0) {
                circle_count = 0;
                *list = nullptr;
                return 0;
            }
            last_triangle = s;
        }
    }
    circle_count = 0;
    search_stack_count = 0;
    push_grow(search_stack, search_stack_count, search_stack_capacity, s, 50);
    visited[s] = 1;
    push_grow(visited_log, visited_log_count, visited_log_capacity, s, 100);
    while (search_stack_count > 0) {
        const int32_t t = search_stack[--search_stack_count];
        // A rejected triangle does not pass the search on, so it spreads only through triangles
        // whose circles hold p.
        if (!((untested && t == s) || circle_holds(t, p))) continue;
        push_grow(circle_list, circle_count, circle_capacity, t, 50);
        for (int j = 0; j < 3; ++j) {
            const int32_t c = triangles[3 * t + j];
            for (int32_t k = 0; k < incident_count[c]; ++k) {
                const int32_t u = incident[c][k];
                if (visited[u]) continue;
                // Marked when pushed rather than when popped, so a triangle reached through
                // several corners is stacked once.
                visited[u] = 1;
                push_grow(search_stack, search_stack_count, search_stack_capacity, u, 50);
                push_grow(visited_log, visited_log_count, visited_log_capacity, u, 100);
            }
        }
    }
    // Clears just the marks this call set, without a pass over the whole mesh. A mark left behind
    // would hide that triangle from the next call.
    for (int32_t i = 0; i < visited_log_count; ++i) visited[visited_log[i]] = 0;
    visited_log_count = 0;
    *list = circle_list;
    return circle_count;
}
