// The tetrahedron builder and the tetrahedral mesh.
#include "geometry/tet_mesh.h"

#include <cmath>
#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"

namespace {

// Face k of a tetrahedron: corner indices into q, in the order of the data model.
constexpr int kFaceCorners[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};

// Squared distance over x, y and z, so a limit compared with it is a squared length too.
float dist2(const Float4& a, const Float4& b) {
    const Float4 d = a - b;
    return dot3(d, d);
}

// A face known by its point indices in ascending order, so the same triangle compares equal
// whichever tetrahedron it came from and whatever corner order that one uses.
struct SortedFace {
    int16_t q[3];
    bool operator==(const SortedFace& o) const { return q[0] == o.q[0] && q[1] == o.q[1] && q[2] == o.q[2]; }
};
SortedFace sorted_face(const int16_t* q, int k) {
    int16_t a = q[kFaceCorners[k][0]], b = q[kFaceCorners[k][1]], c = q[kFaceCorners[k][2]];
    // Three compare-and-swap steps sort any order. For (5, 7, 2) the first does nothing, the
    // second gives (5, 2, 7) and the third (2, 5, 7).
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
    return {{a, b, c}};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Builder.

TetMeshBuilder::TetMeshBuilder() {
    bounds[0] = bounds[1] = {0, 0, 0, 0};
    tetrahedra.init(-1);
    points.init(-1);
    point_flags.init(-1);
    faces.init(-1);
}

// Also needed after build has thrown, since insert_point releases only its own cavity list.
void TetMeshBuilder::destroy() {
    tetrahedra.release();
    points.release();
    point_flags.release();
    faces.release();
}

// Gives the lowest index within the tolerance, or -1 when no point is that close.
int32_t TetMeshBuilder::find_point(const DynArray<sizeof(Float4)>& array, const Float4& p) {
    for (int32_t i = 0; i < array.count; ++i)
        if (dist2(array.as<Float4>(i), p) < kTetCoincidenceTolerance) return i;
    return -1;
}

bool TetMeshBuilder::add_point(const Float4& p, uint8_t flag) {
    if (!points.push(p)) return false;
    // The two arrays must stay equally long, because build looks up flags by point index; a failed
    // second push therefore takes back the first.
    if (!point_flags.push(flag)) {
        --points.count;
        return false;
    }
    return true;
}

bool TetMeshBuilder::set_tetrahedron(BuilderTetrahedron& t, int32_t a, int32_t b, int32_t c, int32_t d,
                                     const Float4* p) {
    const Float4 e1 = p[b] - p[a], e2 = p[c] - p[a], e3 = p[d] - p[a];
    const Float4 c23 = cross3(e2, e3), c31 = cross3(e3, e1), c12 = cross3(e1, e2);
    // Twelve times the signed volume. The test below refuses flat corner sets before anything is
    // written to t, and it keeps zero out of the reciprocal.
    const float D = 2.0f * dot3(e1, c23);
    if (std::fabs(D) < kTetDegenerateThreshold) return false;
    t.q[0] = static_cast<int16_t>(a);
    t.q[1] = static_cast<int16_t>(b);
    t.q[2] = static_cast<int16_t>(c);
    t.q[3] = static_cast<int16_t>(d);
    for (int16_t& f : t.face) f = -1;
    const float r = reciprocal_refined(D, 1);
    // The way from corner a to the centre of the sphere through all four corners. For edges (1, 0,
    // 0), (0, 1, 0), (0, 0, 1), D is 2, the offset is (0.5, 0.5, 0.5) and the squared radius 0.75.
    const Float4 offset = (c23 * dot3(e1, e1) + c31 * dot3(e2, e2) + c12 * dot3(e3, e3)) * r;
    t.centre = p[a] + offset;
    t.centre.w = 0.0f;
    t.radius2 = dot3(offset, offset);
    const Float4 g = (p[a] + p[b] + p[c] + p[d]) * 0.25f;
    for (int k = 0; k < 4; ++k) {
        const Float4& A = p[t.q[kFaceCorners[k][0]]];
        const Float4& B = p[t.q[kFaceCorners[k][1]]];
        const Float4& C = p[t.q[kFaceCorners[k][2]]];
        Float4 n = cross3(B - A, C - A);
        // The volume test above has ruled out faces without area, so the length is not zero.
        n = n * (1.0f / length3(n));
        float o = dot3(n, A);
        // The centroid g lies inside, so a normal with g in front of it is turned round together
        // with its offset. insert_point depends on outward normals: it reads a positive distance
        // as outside.
        if (dot3(n, g) - o > 0.0f) {
            n = Float4{0, 0, 0, 0} - n;
            o = -o;
        }
        t.normal[k] = n;
        t.offset[k] = o;
    }
    return true;
}

bool TetMeshBuilder::add_tetrahedron(int32_t a, int32_t b, int32_t c, int32_t d) {
    auto* t = static_cast<BuilderTetrahedron*>(tetrahedra.insert_at(tetrahedra.count));
    if (!t) return false;
    std::memset(t, 0, sizeof(*t));
    t->radius2 = -1.0f;
    // A flat tetrahedron gives its slot back, so the array is as before. False therefore means
    // either no memory or no volume. The indices are not checked here and must name existing
    // points.
    if (!set_tetrahedron(*t, a, b, c, d, &points.as<Float4>(0))) {
        --tetrahedra.count;
        return false;
    }
    return true;
}

void TetMeshBuilder::add_bounding_box(const Float4 box[2]) {
    const Float4& lo = box[0];
    const Float4& hi = box[1];
    const Float4 corners[8] = {{lo.x, lo.y, lo.z, 0}, {hi.x, lo.y, lo.z, 0}, {hi.x, lo.y, hi.z, 0},
                               {lo.x, lo.y, hi.z, 0}, {lo.x, hi.y, lo.z, 0}, {hi.x, hi.y, lo.z, 0},
                               {hi.x, hi.y, hi.z, 0}, {lo.x, hi.y, hi.z, 0}};
    int32_t k[8];
    for (int i = 0; i < 8; ++i) {
        // A point that already sits on a box corner is reused with its own flag. New corners get
        // flag 0, which later keeps the tetrahedra that touch them from counting as interior.
        k[i] = find_point(points, corners[i]);
        if (k[i] < 0) {
            k[i] = points.count;
            add_point(corners[i], 0);
        }
    }
    // Five tetrahedra fill the box: one in the middle on corners 1, 3, 4 and 6, and one cut off at
    // each of corners 0, 2, 5 and 7. Neighbours share whole faces, so insertion starts from a box
    // without gaps.
    add_tetrahedron(k[4], k[3], k[0], k[1]);
    add_tetrahedron(k[4], k[1], k[5], k[6]);
    add_tetrahedron(k[3], k[4], k[1], k[6]);
    add_tetrahedron(k[3], k[1], k[6], k[2]);
    add_tetrahedron(k[3], k[4], k[6], k[7]);
}

// Removes the tetrahedra that hold point i, collects the outline of the hole in cavity and joins
// each outline face to the point. A point inside one tetrahedron replaces it with four; one on a
// face between two replaces both with six.
void TetMeshBuilder::insert_point(int32_t i) {
    const Float4 x = points.as<Float4>(i);
    DynArray<sizeof(SortedFace)> cavity;
    cavity.init(-1);
    // Runs downward because a removal moves the last tetrahedron into slot t. That one has been
    // tested already, so none is skipped.
    for (int32_t t = tetrahedra.count - 1; t >= 0; --t) {
        const BuilderTetrahedron& tet = tetrahedra.as<BuilderTetrahedron>(t);
        // A quick rejection by the sphere through the corners; the face planes below must also
        // pass before a tetrahedron is removed.
        if (dist2(x, tet.centre) > tet.radius2 * (1.0f + kTetFaceTolerance)) continue;
        bool outside = false;
        // The normals are unit length and point outward, so this is the distance beyond the face.
        // The tolerance lets a point on a shared face count as inside both neighbours.
        for (int k = 0; k < 4 && !outside; ++k) outside = dot3(tet.normal[k], x) - tet.offset[k] > kTetFaceTolerance;
        if (outside) continue;
        for (int k = 0; k < 4; ++k) {
            const SortedFace f = sorted_face(tet.q, k);
            int32_t found = -1;
            for (int32_t j = 0; j < cavity.count && found < 0; ++j)
                if (cavity.as<SortedFace>(j) == f) found = j;
            // A face met a second time lies between two removed tetrahedra, inside the hole, so it
            // is dropped. Faces met once remain and form the outline. The last entry fills the
            // gap, so the order is not kept.
            if (found >= 0) {
                cavity.as<SortedFace>(found) = cavity.as<SortedFace>(cavity.count - 1);
                --cavity.count;
            } else if (!cavity.push(f)) {
                // The build fails as every allocation that cannot be had: the builder's owner
                // gives back the rest.
                cavity.release();
                throw std::bad_alloc();
            }
        }
        // memcpy must not copy a slot onto itself, hence the test.
        if (t != tetrahedra.count - 1)
            std::memcpy(tetrahedra.at(t), tetrahedra.at(tetrahedra.count - 1), sizeof(BuilderTetrahedron));
        --tetrahedra.count;
    }
    for (int32_t j = 0; j < cavity.count; ++j) {
        const SortedFace& f = cavity.as<SortedFace>(j);
        // An outline face whose plane contains the new point would give a flat tetrahedron, which
        // add_tetrahedron refuses. This happens when the point coincides with an existing corner.
        add_tetrahedron(f.q[0], f.q[1], f.q[2], i);
    }
    cavity.release();
}

bool TetMeshBuilder::build(bool compute_bounds) {
    // Taken before the box is added, so corners appended by add_bounding_box are not inserted
    // again below.
    const int32_t n = points.count;
    if (n <= 0 || n > kTetBuilderMaxPoints) return false;
    // Without computed bounds, points 0 to 7 must be the box corners, already joined into
    // tetrahedra. Calling add_bounding_box on an empty builder, with a box of eight distinct
    // corners, sets this up.
    int32_t first = 8;
    if (compute_bounds) {
        Float4 lo = points.as<Float4>(0), hi = lo;
        for (int32_t i = 1; i < n; ++i) {
            lo = min4(lo, points.as<Float4>(i));
            hi = max4(hi, points.as<Float4>(i));
        }
        lo.w = hi.w = 0.0f;
        bounds[0] = lo;
        bounds[1] = hi;
        add_bounding_box(bounds);
        first = 0;
    }
    for (int32_t i = first; i < n; ++i) insert_point(i);

    for (int32_t t = 0; t < tetrahedra.count; ++t) {
        BuilderTetrahedron& tet = tetrahedra.as<BuilderTetrahedron>(t);
        const Float4* p = &points.as<Float4>(0);
        const Float4 e1 = p[tet.q[1]] - p[tet.q[0]], e2 = p[tet.q[2]] - p[tet.q[0]], e3 = p[tet.q[3]] - p[tet.q[0]];
        const Float4 c23 = cross3(e2, e3), c31 = cross3(e3, e1), c12 = cross3(e1, e2);
        // The plain triple product, half of D in set_tetrahedron, since this scales an inverse
        // matrix and not a sphere centre.
        const float r = reciprocal_refined(dot3(e1, c23), 2);
        // The inverse of the matrix whose columns are e1, e2 and e3, stored by column so that
        // locate can multiply with three scaled sums. An offset equal to e1 gives (1, 0, 0), the
        // full weight on corner 1.
        tet.inverse[0] = Float4{c23.x, c31.x, c12.x, 0} * r;
        tet.inverse[1] = Float4{c23.y, c31.y, c12.y, 0} * r;
        tet.inverse[2] = Float4{c23.z, c31.z, c12.z, 0} * r;
        const uint8_t* flags = point_flags.at(0);
        // Interior only if all four corners carry a flag.
        tet.interior = (flags[tet.q[0]] && flags[tet.q[1]] && flags[tet.q[2]] && flags[tet.q[3]]) ? 1 : 0;
    }

    faces.count = 0;
    // Four per tetrahedron is the upper limit; a shared face is stored once.
    faces.reserve(tetrahedra.count * 4);
    // Links both ways: a face lists its tetrahedra and a tetrahedron its four faces. This has to
    // wait until all points are in, since insert_point moves tetrahedra to other indices.
    for (int32_t t = 0; t < tetrahedra.count; ++t) {
        BuilderTetrahedron& tet = tetrahedra.as<BuilderTetrahedron>(t);
        for (int k = 0; k < 4; ++k) {
            const SortedFace f = sorted_face(tet.q, k);
            int32_t index = -1;
            for (int32_t j = 0; j < faces.count && index < 0; ++j) {
                const BuilderFace& bf = faces.as<BuilderFace>(j);
                if (bf.q[0] == f.q[0] && bf.q[1] == f.q[1] && bf.q[2] == f.q[2]) index = j;
            }
            if (index < 0) {
                BuilderFace fresh{};
                fresh.vertex_count = 3;
                std::memcpy(fresh.q, f.q, sizeof(fresh.q));
                fresh.capacity = kBuilderFaceListCapacity;
                if (!faces.push(fresh)) throw std::bad_alloc();
                index = faces.count - 1;
            }
            // Fetched by index only now, because the push above can move the array.
            BuilderFace& bf = faces.as<BuilderFace>(index);
            // A full list takes no further tetrahedra (a face has two in a valid mesh).
            if (bf.count < bf.capacity) bf.tetrahedra[bf.count++] = static_cast<int16_t>(t);
            // face[k] belongs to the corners in kFaceCorners[k], like normal[k] and offset[k].
            tet.face[k] = static_cast<int16_t>(index);
        }
    }
    return true;
}

// Needs the inverse matrices that build prepares. False has two meanings: no tetrahedron holds x,
// and tetrahedron stays -1, or one does but is not interior, and its index and weights are filled
// in all the same.
bool TetMeshBuilder::locate(const Float4& x, TetLocation* out) const {
    out->tetrahedron = -1;
    out->examined = 0;
    out->tests = 0;
    for (int32_t t = 0; t < tetrahedra.count; ++t) {
        const BuilderTetrahedron& tet = tetrahedra.as<BuilderTetrahedron>(t);
        ++out->examined;
        if (dist2(x, tet.centre) > tet.radius2) continue;
        ++out->tests;
        const Float4 v = x - points.as<Float4>(tet.q[0]);
        const Float4 l = tet.inverse[0] * v.x + tet.inverse[1] * v.y + tet.inverse[2] * v.z;
        // The four weights add up to 1, so corner 0 gets the rest. With corner 0 at the origin and
        // unit edges along the axes, (0.2, 0.3, 0.1) gives 0.4, 0.2, 0.3, 0.1.
        const float l0 = ((1.0f - l.x) - l.y) - l.z;
        // Zero counts as inside, so on a shared face the lower index wins.
        if (l0 >= 0.0f && l.x >= 0.0f && l.y >= 0.0f && l.z >= 0.0f) {
            std::memcpy(out->q, tet.q, sizeof(out->q));
            out->weight[0] = l0;
            out->weight[1] = l.x;
            out->weight[2] = l.y;
            out->weight[3] = l.z;
            out->tetrahedron = static_cast<int16_t>(t);
            return tet.interior != 0;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Weight tables and the mesh.

void tet_weight_table_init(IntHashMap40& table) {
    table.init(-1, 0, static_cast<int32_t>(sizeof(TetWeight)));
    // Room for the four corners that one call of accumulate_weights enters.
    table.reserve(4);
}

float tet_weight_of(const IntHashMap40& table, int32_t key) {
    const int32_t i = table.find(key);
    // An index at or past the capacity means the key is absent, and its weight reads as 0.
    return i < table.capacity() ? reinterpret_cast<const TetWeight*>(table.slot(i))->weight : 0.0f;
}

float mat4_determinant(const Float4 r[4]) {
    // Expansion by 2x2 minors of the first two and last two rows.
    const float s0 = r[0].x * r[1].y - r[1].x * r[0].y, s1 = r[0].x * r[1].z - r[1].x * r[0].z;
    const float s2 = r[0].x * r[1].w - r[1].x * r[0].w, s3 = r[0].y * r[1].z - r[1].y * r[0].z;
    const float s4 = r[0].y * r[1].w - r[1].y * r[0].w, s5 = r[0].z * r[1].w - r[1].z * r[0].w;
    const float c5 = r[2].z * r[3].w - r[3].z * r[2].w, c4 = r[2].y * r[3].w - r[3].y * r[2].w;
    const float c3 = r[2].y * r[3].z - r[3].y * r[2].z, c2 = r[2].x * r[3].w - r[3].x * r[2].w;
    const float c1 = r[2].x * r[3].z - r[3].x * r[2].z, c0 = r[2].x * r[3].y - r[3].x * r[2].y;
    // Each product pairs two columns of the upper rows with the other two of the lower rows: s0
    // uses x and y, c5 uses z and w. For the identity only s0 * c5 is nonzero, giving 1.
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

bool segment_triangle_intersect(const Float4& p, const Float4& q, const Float4& a, const Float4& b, const Float4& c,
                                Float4* out, float* fraction) {
    constexpr float kEdge = 1e-6f;
    const Float4 d = q - p, e1 = b - a, e2 = c - a;
    const Float4 h = cross3(d, e2);
    const float det = dot3(e1, h);
    // Near zero when the segment runs parallel to the triangle, or when either has no extent.
    // Taking the absolute value lets hits from both sides count.
    if (std::fabs(det) < 1e-12f) return false;
    const float inv = 1.0f / det;
    const Float4 s = p - a;
    const float u = dot3(s, h) * inv;
    // The slack on u, v and t keeps a segment through an edge shared by two triangles from
    // slipping between them. The fraction can thus fall just outside 0 to 1.
    if (u < -kEdge || u > 1.0f + kEdge) return false;
    const Float4 qv = cross3(s, e1);
    const float v = dot3(d, qv) * inv;
    if (v < -kEdge || u + v > 1.0f + kEdge) return false;
    const float t = dot3(e2, qv) * inv;
    if (t < -kEdge || t > 1.0f + kEdge) return false;
    *out = p + d * t;
    out->w = 0.0f;
    if (fraction) *fraction = t;
    return true;
}

bool mesh_segment_cast(const Float4& a, const Float4& b, const TetMeshFace* const* faces, int32_t count,
                       const Float4* points, TetMeshHit* hit) {
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
        const TetMeshFace& f = *faces[i];
        Float4 at;
        float t = 0.0f;
        if (!segment_triangle_intersect(a, b, points[f.q[0]], points[f.q[1]], points[f.q[2]], &at, &t)) continue;
        // hit->fraction holds nothing of use until the first hit, so found is tested first. With
        // equal fractions the earlier face stays.
        if (!found || t < hit->fraction) {
            hit->position = at;
            hit->fraction = t;
            // An index into the list passed in, not into a mesh; the two agree in raycast, which
            // lists the faces in order.
            hit->face = i;
            found = true;
        }
    }
    return found;
}

void TetMesh::init() {
    face_count = point_count = edge_count = tetrahedron_count = 0;
    face_capacity = kFaceCapacity;
    point_capacity = kPointCapacity;
    edge_capacity = kEdgeCapacity;
    tetrahedron_capacity = kTetrahedronCapacity;
    for (auto& t : tetrahedra) t.init();
}

bool TetMesh::add_point(const Float4& p) {
    if (point_count >= point_capacity) return false;
    points[point_count++] = p;
    return true;
}

// An edge has no direction: (7, 3) counts as (3, 7), and one already present is a success that
// adds nothing.
bool TetMesh::add_edge(int32_t a, int32_t b) {
    for (int32_t i = 0; i < edge_count; ++i)
        if ((edges[i][0] == a && edges[i][1] == b) || (edges[i][0] == b && edges[i][1] == a)) return true;
    if (edge_count >= edge_capacity) return false;
    // Indices are stored in one byte and not checked here, so a and b must be existing points in
    // the range 0 to 255.
    edges[edge_count][0] = static_cast<uint8_t>(a);
    edges[edge_count][1] = static_cast<uint8_t>(b);
    ++edge_count;
    return true;
}

bool TetMesh::add_tetrahedron(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (tetrahedron_count >= tetrahedron_capacity) return false;
    for (int32_t v : {a, b, c, d})
        if (v < 0 || v >= point_count) return false;
    // The new edges must all fit before any is added.
    const int32_t pairs[6][2] = {{a, b}, {a, c}, {a, d}, {b, c}, {b, d}, {c, d}};
    int32_t missing = 0;
    for (const auto& e : pairs) {
        bool present = false;
        for (int32_t i = 0; i < edge_count && !present; ++i)
            present = (edges[i][0] == e[0] && edges[i][1] == e[1]) || (edges[i][0] == e[1] && edges[i][1] == e[0]);
        // A repeated corner brings up the same pair twice, as (1, 2) does for 1, 1, 2, 3. It
        // counts once, because add_edge stores it once.
        for (const auto* f = pairs; f < &e && !present; ++f)
            present = ((*f)[0] == e[0] && (*f)[1] == e[1]) || ((*f)[0] == e[1] && (*f)[1] == e[0]);
        if (!present) ++missing;
    }
    if (edge_count + missing > edge_capacity) return false;
    // The room was checked above, so these calls cannot fail and their results are not needed.
    for (const auto& e : pairs) add_edge(e[0], e[1]);
    FixedArray<1, 4>& t = tetrahedra[tetrahedron_count++];
    t.init();
    for (int32_t v : {a, b, c, d}) {
        const uint8_t byte = static_cast<uint8_t>(v);
        t.push_back(&byte);
    }
    return true;
}

bool TetMesh::add_face(int32_t a, int32_t b, int32_t c) {
    if (face_count >= face_capacity) return false;
    for (int32_t v : {a, b, c})
        if (v < 0 || v >= point_count) return false;
    TetMeshFace& f = faces[face_count++];
    // The corner order decides which way the normal points; swapping b and c turns it round.
    Float4 n = cross3(points[b] - points[a], points[c] - points[a]);
    const float len = length3(n);
    // A triangle without area keeps a zero normal and is still added.
    if (len > 0.0f) n = n * (1.0f / len);
    f.plane[0] = n.x;
    f.plane[1] = n.y;
    f.plane[2] = n.z;
    f.plane[3] = -dot3(n, points[a]);
    f.q[0] = static_cast<int16_t>(a);
    f.q[1] = static_cast<int16_t>(b);
    f.q[2] = static_cast<int16_t>(c);
    f.link[0] = f.link[1] = f.link[2] = -1;
    f.pad = 0;
    return true;
}

namespace {
// d[0] belongs to the tetrahedron itself and d[k + 1] to the one with corner k replaced by the
// point.
struct Determinants {
    float d[5];
};
// d[k + 1] / d[0] is the weight of corner k at x. If x is corner 2, d[3] equals d[0] and the other
// three have two equal rows, so they are 0.
Determinants tet_determinants(const TetMesh& mesh, int32_t t, const Float4& x) {
    const uint8_t* q = mesh.corners(t);
    Float4 p[4];
    for (int k = 0; k < 4; ++k) {
        p[k] = mesh.points[q[k]];
        // The determinant gives a volume only with 1 in the fourth column, whatever w the stored
        // point has.
        p[k].w = 1.0f;
    }
    const Float4 xe{x.x, x.y, x.z, 1.0f};
    Determinants r;
    r.d[0] = mat4_determinant(p);
    for (int k = 0; k < 4; ++k) {
        Float4 rows[4] = {p[0], p[1], p[2], p[3]};
        rows[k] = xe;
        r.d[k + 1] = mat4_determinant(rows);
    }
    return r;
}
}  // namespace

bool TetMesh::contains(int32_t t, const Float4& x) const {
    const Determinants r = tet_determinants(*this, t, x);
    if (r.d[0] == 0.0f) return false;
    bool negative = true, positive = true;
    // The sign of d[0] depends on the corner order, so all negative and all positive both mean
    // inside. A point exactly on a face yields a 0 and is not contained.
    for (float v : r.d) {
        negative = negative && v < 0.0f;
        positive = positive && v > 0.0f;
    }
    return negative || positive;
}

void TetMesh::accumulate_weights(int32_t t, const Float4& x, IntHashMap40& table) const {
    const Determinants r = tet_determinants(*this, t, x);
    // The tetrahedron must have volume, as d[0] is the divisor.
    const float inv = 1.0f / r.d[0];
    const uint8_t* q = corners(t);
    for (int k = 0; k < 4; ++k) {
        bool found = false;
        const int32_t key = q[k];
        const int32_t slot = table.find_or_insert(&key, &found);
        if (slot < 0) continue;
        auto* entry = reinterpret_cast<TetWeight*>(table.slot(slot));
        if (!found) entry->key = key;
        // Replaces the weight stored for this corner; nothing is summed. Entries for other corners
        // stay, so begin with an empty table to get the weights of one point.
        entry->weight = r.d[k + 1] * inv;
    }
}

bool TetMesh::weights_at(const Float4& x, IntHashMap40& table, Float4* out) const {
    int32_t nearest = -1;
    float best = kTetNearestSentinel;
    for (int32_t t = 0; t < tetrahedron_count; ++t) {
        if (contains(t, x)) {
            *out = x;
            accumulate_weights(t, x, table);
            return true;
        }
        const uint8_t* q = corners(t);
        const Float4 g = (points[q[0]] + points[q[1]] + points[q[2]] + points[q[3]]) * 0.25f;
        const float d = dist2(g, x);
        // Ranks by squared distance to the centroid, in case no tetrahedron contains x. Distances
        // at or above the sentinel are not chosen.
        if (d < best) {
            best = d;
            nearest = t;
        }
    }
    // Outside the mesh the weights are those of the point projected onto the nearest tetrahedron,
    // which must be in *out before they are computed. False can therefore still come with a filled
    // table; if the projection fails, neither out nor the table is written.
    if (nearest >= 0 && project_to_surface(nearest, x, out)) accumulate_weights(nearest, *out, table);
    return false;
}

bool TetMesh::project_to_surface(int32_t t, const Float4& x, Float4* out) const {
    const uint8_t* q = corners(t);
    const Float4 g = (points[q[0]] + points[q[1]] + points[q[2]] + points[q[3]]) * 0.25f;
    for (int k = 0; k < 4; ++k)
        if (segment_triangle_intersect(x, g, points[q[k]], points[q[(k + 1) % 4]], points[q[(k + 2) % 4]], out))
            return true;
    return false;
}

bool TetMesh::raycast(const QuatTransform& transform, const Float4& a, const Float4& b, TetMeshHit* hit) const {
    QuatTransform inv;
    // Moving the segment's two ends into mesh space spares transforming every point of the mesh.
    QuatTransform::inverse(inv, transform);
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    float la[3], lb[3];
    inv.apply(la, pa);
    inv.apply(lb, pb);
    const TetMeshFace* list[kFaceCapacity];
    const int32_t n = face_count < kFaceCapacity ? face_count : kFaceCapacity;
    for (int32_t i = 0; i < n; ++i) list[i] = &faces[i];
    // hit->position is in mesh space, not in the space of a and b. The fraction holds in both, so
    // a + (b - a) * fraction is the hit in the caller's space.
    return mesh_segment_cast({la[0], la[1], la[2], 0}, {lb[0], lb[1], lb[2], 0}, list, n, points, hit);
}
