/*
 * Turns a query point into normalised weights over mesh points. weights_at runs calculate_weights,
 * which clears the last result, has compute_weights find the triangles whose circles hold the
 * query, and applies the rule picked by the global. Both rules feed add_weight, so contributions
 * gather per point at any common scale until normalize_weights divides them by their sum. A 0 from
 * compute_weights means the rule met a degenerate position; the lists may then be half filled and
 * must be reset before another attempt. The weight lists, pending pieces and random state live in
 * the interpolator and are reused between queries.
 */
#include "geometry/natural_neighbour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "geometry/random.h"
#include "script/binding/heap.h"

// Read on every compute_weights call, so a change affects existing interpolators from their next
// query. With a value other than 0 or 1 a query ends without weights.
int32_t g_natural_neighbour_rule = 0;

namespace {

constexpr double kCoincidentWeight = 1e12;  // W: a query on a mesh point
// The L1 distance is divided by the triangle's circumradius: with a radius of 1000, a query nearer
// than 1e-6 to a corner counts as lying on it.
constexpr double kCloseness = 1e-9;         // T: relative L1 closeness of the Sibson rule
constexpr double kFarFactor = 1e8;          // F: a Voronoi vertex beyond this counts as infinite
constexpr double kFirstOffset = 1e-5;       // G: first offset, as a fraction of the mesh extent
constexpr int kOffsetRetries = 32;
const double kInvalid = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The zero fill makes pending_pieces null and all counts 0, which reset() and destroy() rely on.
// The capacity of 10 has to match the size of both list blocks. The constant seed makes a new
// interpolator draw the same offsets for the same sequence of queries.
NaturalNeighbourInterpolator* NaturalNeighbourInterpolator::create(DelaunayMesh2D* mesh) {
    auto* nn = static_cast<NaturalNeighbourInterpolator*>(engine_heap().allocate(sizeof(NaturalNeighbourInterpolator), 16));
    if (!nn) throw std::bad_alloc();
    std::memset(static_cast<void*>(nn), 0, sizeof(*nn));
    nn->mesh = mesh;
    nn->weight_capacity = 10;
    nn->weight_ids = static_cast<int32_t*>(engine_heap().allocate(sizeof(int32_t) * 10, 16));
    nn->weight_values = static_cast<double*>(engine_heap().allocate(sizeof(double) * 10, 16));
    if (!nn->weight_ids || !nn->weight_values) {
        engine_heap().free(nn->weight_ids);
        engine_heap().free(nn->weight_values);
        engine_heap().free(nn);
        throw std::bad_alloc();
    }
    std::memset(nn->weight_ids, 0, sizeof(int32_t) * 10);
    std::memset(nn->weight_values, 0, sizeof(double) * 10);
    nn->random_state = 1;
    return nn;
}

// pending_pieces comes from new and goes back through delete, while the lists and the object
// itself belong to the engine heap. The mesh is left for its owner to destroy.
void NaturalNeighbourInterpolator::destroy(NaturalNeighbourInterpolator* nn) {
    if (!nn) return;
    delete nn->pending_pieces;
    engine_heap().free(nn->weight_ids);
    engine_heap().free(nn->weight_values);
    engine_heap().free(nn);
}

// Adds to the entry already held for the id, or appends one. This keeps ids unique although
// several triangles contribute to the same corner.
void NaturalNeighbourInterpolator::add_weight(int32_t id, double value) {
    for (int32_t i = 0; i < weight_count; ++i)
        if (weight_ids[i] == id) {
            weight_values[i] += value;
            return;
        }
    if (weight_count == weight_capacity) {
        // Each list keeps its block until the larger one is had; std::bad_alloc leaves the
        // weights as they were (a list already grown only has room to spare).
        const int32_t grown = weight_capacity + 10;
        auto* ids = static_cast<int32_t*>(engine_heap().reallocate(weight_ids, sizeof(int32_t) * grown, 16));
        if (!ids) throw std::bad_alloc();
        weight_ids = ids;
        auto* values = static_cast<double*>(engine_heap().reallocate(weight_values, sizeof(double) * grown, 16));
        if (!values) throw std::bad_alloc();
        weight_values = values;
        weight_capacity = grown;
    }
    weight_ids[weight_count] = id;
    weight_values[weight_count] = value;
    ++weight_count;
}

// Weights of 3 and 1 become 0.75 and 0.25, so a factor or sign shared by all of them drops out.
// With an empty list nothing is divided.
void NaturalNeighbourInterpolator::normalize_weights() {
    double sum = 0;
    for (int32_t i = 0; i < weight_count; ++i) sum += weight_values[i];
    for (int32_t i = 0; i < weight_count; ++i) weight_values[i] /= sum;
}

// Keeps the list blocks, their capacity, query_count and random_state. It also writes the mesh's
// own circle_count, so a query changes the mesh object too.
void NaturalNeighbourInterpolator::reset() {
    circle_count = 0;
    weight_count = 0;
    delete pending_pieces;
    pending_pieces = nullptr;
    mesh->circle_count = 0;
}

// For each edge, v[i] becomes the circumcentre of the query and the edge opposite corner i;
// together with the triangle's own circumcentre o these bound the area each corner gives up. False
// means a corner's piece could not be formed.
bool NaturalNeighbourInterpolator::add_triangle_sibson(const double* q, int32_t t) {
    const int32_t* c = mesh->triangles + 3 * t;
    const DelaunayCircle& circle = mesh->circles[t];
    if (std::isnan(circle.radius)) return false;
    const double o[2] = {circle.x, circle.y};
    const double r = circle.radius;
    double v[3][2];
    for (int i = 0; i < 3; ++i) {
        const int32_t i1 = c[(i + 1) % 3], i2 = c[(i + 2) % 3];
        const double* p1 = mesh->points + 2 * i1;
        const double* p2 = mesh->points + 2 * i2;
        const double ex = p2[0] - p1[0], ey = p2[1] - p1[1];
        const double vx = q[0] - p1[0], vy = q[1] - p1[1];
        const double d = vy * ex - vx * ey;
        // Zero when the query is collinear with the edge, where no circumcentre exists. Unless it
        // sits on an end point, the vertex is marked NaN and the corner loop below deals with it.
        if (d == 0) {
            v[i][0] = v[i][1] = kInvalid;
            if ((std::fabs(p1[1] - q[1]) + std::fabs(p1[0] - q[0])) / r < kCloseness) {
                add_weight(i1, kCoincidentWeight);
                return true;
            }
            if ((std::fabs(p2[1] - q[1]) + std::fabs(p2[0] - q[0])) / r < kCloseness) {
                add_weight(i2, kCoincidentWeight);
                return true;
            }
            continue;
        }
        // Circumcentre relative to p1. With p1 = (0,0), p2 = (1,0) and q = (0,1): d = 1, s = 1,
        // giving (0.5, 0.5).
        const double s = ((ey - vy) * ey + (ex - vx) * ex) / d;
        const double ox = (s * vy + vx) / 2, oy = (vy - s * vx) / 2;
        if (std::hypot(ox, oy) > (std::fabs(vx) + std::fabs(ex) + std::fabs(ey) + std::fabs(vy)) * kFarFactor) {
            v[i][0] = v[i][1] = kInvalid;
        } else {
            v[i][0] = p1[0] + ox;
            v[i][1] = p1[1] + oy;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const double* c1 = v[(i + 1) % 3];
        const double* c2 = v[(i + 2) % 3];
        const bool bad1 = std::isnan(c1[0]), bad2 = std::isnan(c2[0]);
        if (!bad1 && !bad2) {
            // Signed: the pieces of one corner over several triangles overlap and cancel, so
            // taking magnitudes would count the overlap twice.
            add_weight(c[i], (c2[0] - o[0]) * (c1[1] - o[1]) - (c1[0] - o[0]) * (c2[1] - o[1]));
            continue;
        }
        if (bad1 && bad2) return false;  // nothing of this corner's piece can be closed
        // The missing vertex belongs to the edge from this corner to `other`, on whose line the
        // query lies. The triangle across that edge arrives at the same key, so the two halves
        // find each other in either order.
        const int32_t other = bad1 ? c[(i + 2) % 3] : c[(i + 1) % 3];
        const double* valid = bad1 ? c2 : c1;
        if (!pending_pieces) pending_pieces = new std::vector<Piece>();
        auto it = std::find_if(pending_pieces->begin(), pending_pieces->end(),
                               [&](const Piece& p) { return p.a == c[i] && p.b == other; });
        if (it != pending_pieces->end()) {
            double* x = it->v;
            // The second half is stored as o then valid, the reverse of the first, so the four
            // vertices run round the quadrilateral without crossing.
            x[4] = o[0];
            x[5] = o[1];
            x[6] = valid[0];
            x[7] = valid[1];
            // Shoelace sum, twice the area like the cross product above: a unit square gives 2.
            // Its sign depends on which triangle came first, hence the magnitude.
            const double a = std::fabs((x[0] + x[2]) * (x[1] - x[3]) + (x[2] + x[4]) * (x[3] - x[5]) +
                                       (x[4] + x[6]) * (x[5] - x[7]) + (x[6] + x[0]) * (x[7] - x[1]));
            pending_pieces->erase(it);
            add_weight(c[i], a);
        } else {
            Piece p{c[i], other, {valid[0], valid[1], o[0], o[1], 0, 0, 0, 0}};
            pending_pieces->push_back(p);
            add_weight(c[i], 0);
        }
    }
    return true;
}

// Returns the distinct corners as a ring clockwise around q, starting from the lowest id. Up to
// three ids stay in id order: any order of three is already a ring, and running it the other way
// only negates every weight, which normalising cancels.
std::vector<int32_t> NaturalNeighbourInterpolator::collect_neighbours(const double* q, int32_t count,
                                                                      const int32_t* circles) const {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < count; ++i)
        for (int j = 0; j < 3; ++j) ids.push_back(mesh->triangles[3 * circles[i] + j]);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.size() > 3) {
        const double* f = mesh->points + 2 * ids[0];
        const double dx = f[0] - q[0], dy = f[1] - q[1];
        auto clockwise_angle = [&](int32_t id) {
            const double* p = mesh->points + 2 * id;
            const double px = p[0] - q[0], py = p[1] - q[1];
            double a = std::atan2(-(dx * py - dy * px), dx * px + dy * py);
            if (a < 0) a += 6.283185307179586;
            return a;
        };
        std::sort(ids.begin() + 1, ids.end(),
                  [&](int32_t a, int32_t b) { return clockwise_angle(a) < clockwise_angle(b); });
    }
    return ids;
}

// Each weight is the sum of the cotangents of the angles at the next and previous neighbours that
// face the segment from q to v. For q at the centre of the square with corners (±1, ±1), h = -2
// and o = 2, so each corner gets 1 + 1 = 2, or 0.25 once normalised.
int NaturalNeighbourInterpolator::add_non_sibsonian(const double* q, const std::vector<int32_t>& ids) {
    const size_t k = ids.size();
    for (size_t i = 0; i < k; ++i) {
        const int32_t vi = ids[i], ni = ids[(i + 1) % k], pi = ids[(i + k - 1) % k];
        const double* v = mesh->points + 2 * vi;
        const double* n = mesh->points + 2 * ni;
        const double* p = mesh->points + 2 * pi;
        const double h = (v[0] - q[0]) * (n[1] - q[1]) - (v[1] - q[1]) * (n[0] - q[0]);
        // q is in line with v and n. On one of them, that point takes practically all the weight;
        // elsewhere on the line the division is impossible, and 0 sends the caller to offset
        // points.
        if (h == 0) {
            if (q[0] == v[0] && q[1] == v[1]) {
                add_weight(vi, kCoincidentWeight);
                return 1;
            }
            if (q[0] != n[0] || q[1] != n[1]) return 0;
            add_weight(ni, kCoincidentWeight);
            return 1;
        }
        const double o = (v[0] - q[0]) * (p[1] - q[1]) - (v[1] - q[1]) * (p[0] - q[0]);
        if (o == 0) {
            if (q[0] != p[0] || q[1] != p[1]) return 0;
            add_weight(pi, kCoincidentWeight);
            return 1;
        }
        add_weight(vi, ((v[0] - n[0]) * (n[0] - q[0]) + (v[1] - n[1]) * (n[1] - q[1])) / h -
                           ((v[0] - p[0]) * (p[0] - q[0]) + (v[1] - p[1]) * (p[1] - q[1])) / o);
    }
    return 1;
}

// Returns 1 when the lists can be used and 0 when the position is degenerate. q is overwritten if
// it had to be moved, and callers go on with the moved point.
int NaturalNeighbourInterpolator::compute_weights(double* q) {
    const int32_t* list = nullptr;
    int32_t n = mesh->find_circles(q, &list);
    if (n == 0) {
        // Outside: onto the nearest mesh edge, in single precision.
        const float qf[2] = {static_cast<float>(q[0]), static_cast<float>(q[1])};
        const int32_t count = mesh->point_count;
        const MeshEdgeNearest near = nearest_mesh_edge(*mesh, qf, [count](int32_t a, int32_t b) {
            return a >= 0 && b >= 0 && a < count && b < count;
        });
        q[0] = near.x;
        q[1] = near.y;
        n = mesh->find_circles(q, &list);
        // Still no circle after the move: this counts as success with an empty list, so
        // calculate_weights does not try offsets for it.
        if (n == 0) return 1;
    }
    circle_count = n;
    const std::vector<int32_t> circles(list, list + n);
    if (g_natural_neighbour_rule == 0) {
        bool ok = true;
        // The call stands before `&& ok` so that the remaining triangles are still processed after
        // one fails.
        for (int32_t t : circles) ok = add_triangle_sibson(q, t) && ok;
        // An open piece has seen one of its two triangles, as when q lies on a boundary edge, so
        // its area is unknown.
        if (pending_pieces && !pending_pieces->empty()) return 0;
        return ok ? 1 : 0;
    }
    if (g_natural_neighbour_rule == 1) return add_non_sibsonian(q, collect_neighbours(q, n, circles.data()));
    return 0;
}

void NaturalNeighbourInterpolator::calculate_weights(double* q) {
    reset();
    if (compute_weights(q)) {
        normalize_weights();
        return;
    }
    auto random_offset = [&](double* out) {
        out[0] = q[0] + lcg31_next_unit(random_state) * nudge[0];
        out[1] = q[1] + lcg31_next_unit(random_state) * nudge[1];
    };
    reset();
    // Bounds are ordered min x, max x, min y, max y. A mesh 2000 wide gives a first offset of 0.02
    // in x.
    nudge[0] = (mesh->bounds[1] - mesh->bounds[0]) * kFirstOffset;
    nudge[1] = (mesh->bounds[3] - mesh->bounds[2]) * kFirstOffset;
    double q1[2] = {q[0] + nudge[0], q[1] + nudge[1]};
    int tries = 0;
    while (!compute_weights(q1)) {
        reset();
        if (++tries > kOffsetRetries) return;  // no weights
        random_offset(q1);
    }
    normalize_weights();
    // Copied out because the second point's computation refills the same lists.
    const std::vector<int32_t> first_ids(weight_ids, weight_ids + weight_count);
    const std::vector<double> first_values(weight_values, weight_values + weight_count);
    reset();
    // Mirror image of q1 through q, so that the two sample points average to q. Random retries
    // give up this symmetry.
    double q2[2] = {2 * q[0] - q1[0], 2 * q[1] - q1[1]};
    tries = 0;
    while (!compute_weights(q2) || weight_count == 0) {
        reset();
        if (++tries > kOffsetRetries) return;
        random_offset(q2);
    }
    normalize_weights();
    // Each set sums to 1, so halving both keeps the total at 1. A point weighted 0.6 in one set
    // and 0.2 in the other ends at 0.4.
    for (int32_t i = 0; i < weight_count; ++i) weight_values[i] *= 0.5;
    for (size_t i = 0; i < first_ids.size(); ++i) add_weight(first_ids[i], 0.5 * first_values[i]);
}

// The returned pointers are the interpolator's own lists, so callers must not free them.
int32_t NaturalNeighbourInterpolator::weights_at(double* q, const int32_t** ids, const double** weights) {
    calculate_weights(q);
    if (g_triangulation_verbosity > 0) {
        if (query_count == 0) std::fprintf(stderr, "Natural-neighbour queries:\n");
        std::fprintf(stderr, "  query %d: %g %g\n", query_count, q[0], q[1]);
        std::fprintf(stderr, "  id weight (x, y)\n");
    }
    ++query_count;
    *ids = weight_ids;
    *weights = weight_values;
    return weight_count;
}
