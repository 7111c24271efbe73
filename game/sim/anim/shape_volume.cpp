/*
 * Builds a small tetrahedral mesh inside a definition's SetupRecord from the packed positions of
 * its bucket 4 parts, and reads such a mesh back. The build picks one of two paths by class, and
 * both set the transform first because map reads it when samples become points. Points must be
 * entered before tetrahedra, whose corners are checked against the point count, and faces come
 * last since they are derived from the tetrahedra. The record's lists are appended to and not
 * cleared here, and stored counts are clamped before they bound a loop.
 */
#include "game/sim/anim/shape_volume.h"

#include <cmath>
#include <cstring>

// Corners 1 to 4 ring one side and 5 to 8 the opposite one, with 5 next to 1. Two consecutive rows
// split one side along a diagonal: the first two share edge 1-3 of side 1-2-3-4. The winding
// varies between rows, so add_boundary_faces has to orient each face itself.
const uint8_t kShapeBoxTetrahedra[12][4] = {{0, 1, 2, 3}, {0, 1, 3, 4}, {0, 1, 2, 6}, {0, 1, 6, 5},
                                            {0, 2, 7, 6}, {0, 2, 3, 7}, {0, 3, 7, 8}, {0, 3, 4, 8},
                                            {0, 4, 8, 5}, {0, 4, 5, 1}, {0, 6, 7, 8}, {0, 8, 5, 6}};

namespace {
constexpr int32_t kTetRecordSize = 20;
constexpr float kUnitEpsilon = 1e-12f;

// Clamps a stored count to the smaller of the list's own capacity and the fixed room, so a bad
// count cannot send a loop past the items. A count of 30 with capacity 25 and room 21 gives 21; a
// negative count or capacity gives 0.
int32_t bounded(int32_t count, int32_t capacity, int32_t room) {
    const int32_t cap = capacity < room ? capacity : room;
    return count < 0 ? 0 : count > cap ? (cap < 0 ? 0 : cap) : count;
}
// A vector no longer than about a millionth becomes zero instead of being divided by a near-zero
// length, so a degenerate triangle yields a zero normal and not NaN.
Float4 unit(const Float4& v) {
    const float sq = dot3(v, v);
    return sq > kUnitEpsilon ? v * (1.0f / std::sqrt(sq)) : Float4{0, 0, 0, 0};
}
// rotate(q, v) = (q.v) q + w (w v + q x v) + q x (w v + q x v).
Float4 rotate(const float q[4], const Float4& v) {
    const Float4 u{q[0], q[1], q[2], 0.0f};
    const float w = q[3];
    const Float4 c = v * w + cross3(u, v);
    return u * dot3(u, v) + c * w + cross3(u, c);
}
Float4 decoded(uint32_t word) {
    float v[4];
    decode_anchor_word(word, v);
    return {v[0], v[1], v[2], 0.0f};
}
const PartBucket* sample_bucket(const ActionDef& def) { return def.bucket_count > 4 ? &def.buckets[4] : nullptr; }
// A result above zero also proves that bucket 4 exists, which is why callers index buckets[4]
// inside their loops without a test of their own.
int32_t sample_count(const ActionDef& def) {
    const PartBucket* b = sample_bucket(def);
    return b ? bounded(b->count, b->capacity, kPartBucketCapacity) : 0;
}
}  // namespace

uint32_t part_position_word(const ActionDefPart& part) {
    uint32_t w;
    // The word lies inside the part's raw bytes; memcpy reads it without the alignment and
    // aliasing trouble of a cast pointer.
    std::memcpy(&w, part.bytes + kPartPositionWord, 4);
    return w;
}
void set_part_position_word(ActionDefPart* part, uint32_t word) { std::memcpy(part->bytes + kPartPositionWord, &word, 4); }

int32_t SetupMesh::point_count(const SetupRecord& r) { return bounded(r.points.count, r.points.capacity, 21); }
int32_t SetupMesh::tetrahedron_count(const SetupRecord& r) { return bounded(r.list_e.count, r.list_e.capacity, 128); }
int32_t SetupMesh::face_count(const SetupRecord& r) { return bounded(r.list_a.count, r.list_a.capacity, 128); }
int32_t SetupMesh::edge_count(const SetupRecord& r) { return bounded(r.list_d.count, r.list_d.capacity, 128); }

Float4 SetupMesh::point(const SetupRecord& r, int32_t i) {
    Float4 p;
    std::memcpy(&p, r.point_items[i], sizeof p);
    return p;
}
void SetupMesh::corners(const SetupRecord& r, int32_t t, int32_t out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = r.list_e_items[t * kTetRecordSize + k];
}
TetMeshFace SetupMesh::face(const SetupRecord& r, int32_t i) {
    TetMeshFace f;
    std::memcpy(&f, r.list_a_items + i * 32, sizeof f);
    return f;
}

bool SetupMesh::add_point(SetupRecord* r, const Float4& p) {
    const int32_t n = point_count(*r);
    if (n >= 21 || n >= r->points.capacity) return false;
    std::memcpy(r->point_items[n], &p, sizeof p);
    r->points.count = n + 1;
    return true;
}

bool SetupMesh::add_tetrahedron(SetupRecord* r, int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t points = point_count(*r);
    const int32_t tets = tetrahedron_count(*r);
    if (tets >= 128 || tets >= r->list_e.capacity) return false;
    for (int32_t v : {a, b, c, d})
        if (v < 0 || v >= points) return false;
    const int32_t pairs[6][2] = {{a, b}, {a, c}, {a, d}, {b, c}, {b, d}, {c, d}};
    int32_t edges = edge_count(*r);
    uint8_t* e = r->list_d_items;
    auto present = [&](int32_t x, int32_t y, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            if ((e[2 * i] == x && e[2 * i + 1] == y) || (e[2 * i] == y && e[2 * i + 1] == x)) return true;
        return false;
    };
    // New edges are counted before a byte is written, which lets a refusal leave the record
    // unchanged. After {0, 1, 2, 3} has entered six edges, {0, 1, 3, 4} misses only 0-4, 1-4 and
    // 3-4, so it needs room for three more.
    int32_t missing = 0;
    for (int i = 0; i < 6; ++i) {
        bool seen = present(pairs[i][0], pairs[i][1], edges);
        // A repeated corner makes equal pairs within one tetrahedron; comparing with the earlier
        // pairs keeps such an edge from being counted twice.
        for (int j = 0; j < i && !seen; ++j)
            seen = (pairs[j][0] == pairs[i][0] && pairs[j][1] == pairs[i][1]) ||
                   (pairs[j][0] == pairs[i][1] && pairs[j][1] == pairs[i][0]);
        if (!seen) ++missing;
    }
    const int32_t edge_room = r->list_d.capacity < 128 ? r->list_d.capacity : 128;
    if (edges + missing > edge_room) return false;
    for (const auto& p : pairs) {
        // The count grows during this loop, so a pair written a moment ago is found too and the
        // total agrees with the one checked above.
        if (present(p[0], p[1], edges)) continue;
        e[2 * edges] = static_cast<uint8_t>(p[0]);
        e[2 * edges + 1] = static_cast<uint8_t>(p[1]);
        ++edges;
    }
    r->list_d.count = edges;
    uint8_t* t = r->list_e_items + tets * kTetRecordSize;
    // Only four of the twenty bytes are corners; clearing the rest keeps stale data out of the
    // record.
    std::memset(t, 0, kTetRecordSize);
    t[0] = static_cast<uint8_t>(a), t[1] = static_cast<uint8_t>(b), t[2] = static_cast<uint8_t>(c), t[3] = static_cast<uint8_t>(d);
    r->list_e.count = tets + 1;
    return true;
}

bool SetupMesh::add_face(SetupRecord* r, const TetMeshFace& f) {
    const int32_t n = face_count(*r);
    if (n >= 128 || n >= r->list_a.capacity) return false;
    std::memcpy(r->list_a_items + n * 32, &f, sizeof f);
    r->list_a.count = n + 1;
    return true;
}

void SetupMesh::load(const SetupRecord& r, TetMesh* mesh) {
    mesh->init();
    const int32_t points = point_count(r);
    for (int32_t i = 0; i < points; ++i) mesh->add_point(point(r, i));
    for (int32_t t = 0, n = tetrahedron_count(r); t < n; ++t) {
        int32_t c[4];
        corners(r, t, c);
        mesh->add_tetrahedron(c[0], c[1], c[2], c[3]);
    }
    for (int32_t i = 0, n = face_count(r); i < n; ++i) {
        const TetMeshFace f = face(r, i);
        // Faces go straight into the mesh array, not through a checking call, so one that names a
        // point outside the list is skipped here.
        if (f.q[0] < 0 || f.q[0] >= points || f.q[1] < 0 || f.q[1] >= points || f.q[2] < 0 || f.q[2] >= points) continue;
        mesh->faces[mesh->face_count++] = f;
    }
}

Float4 SetupMesh::map(const SetupRecord& r, const Float4& p) {
    const Float4 q = rotate(r.rotation, p);
    return {r.translation[0] + r.scale[0] * q.x, r.translation[1] + r.scale[1] * q.y, r.translation[2] + r.scale[2] * q.z, 0.0f};
}

// Undoes map in reverse order: translation, scale, rotation. The conjugate is the inverse only for
// a unit quaternion. An axis with scale 0 was flattened by map and cannot be recovered, so it
// becomes 0 before the rotation.
Float4 SetupMesh::unmap(const SetupRecord& r, const Float4& p) {
    auto div = [](float a, float s) { return s != 0.0f ? a / s : 0.0f; };
    const Float4 d{div(p.x - r.translation[0], r.scale[0]), div(p.y - r.translation[1], r.scale[1]),
                   div(p.z - r.translation[2], r.scale[2]), 0.0f};
    const float conj[4] = {-r.rotation[0], -r.rotation[1], -r.rotation[2], r.rotation[3]};
    return rotate(conj, d);
}

void ShapeBuilder::set_anchor_frame(ActionDef* def) {
    const Float4 a = decoded(def->anchor_word);
    // The inverse of {identity, a, 1}: rotation conjugate (identity), translation -a, scale 1.
    const float rotation[4] = {0, 0, 0, 1}, scale[4] = {1, 1, 1, 0};
    const float translation[4] = {-a.x, -a.y, -a.z, 0};
    std::memcpy(def->setup.rotation, rotation, 16);
    std::memcpy(def->setup.translation, translation, 16);
    std::memcpy(def->setup.scale, scale, 16);
}

void ShapeBuilder::add_item_points(ActionDef* def) {
    const int32_t n = sample_count(*def);
    for (int32_t i = 0; i < n; ++i) {
        const Float4 p = SetupMesh::map(def->setup, decoded(part_position_word(def->buckets[4].parts[i])));
        if (!SetupMesh::add_point(&def->setup, p)) return;
    }
}

bool ShapeBuilder::add_extruded_points(ActionDef* def) {
    const int32_t n = sample_count(*def);
    const Float4 d = decoded(def->anchor_word) - decoded(def->reference_word);
    const float len = length3(d);
    // The negated comparison also refuses a NaN length. Should two different words decode to one
    // position, build's word comparison lets them pass and this test prevents the division by
    // zero.
    if (!(len > 0.0f)) return false;  // no direction to extrude along
    if (SetupMesh::point_count(def->setup) + 2 * n > 21) return false;
    // The offset is added after map, neither rotated nor scaled, which relies on the identity
    // rotation and unit scale that set_anchor_frame has just stored.
    const Float4 t = d * (kExtrudeLength / len);
    // With the sign loop outside, sample i lands at base + i and its partner at base + n + i.
    // Three samples on an empty list give points 0 to 2 and 3 to 5, partners 0.5 apart.
    for (float sign : {1.0f, -1.0f})
        for (int32_t i = 0; i < n; ++i) {
            Float4 p = SetupMesh::map(def->setup, decoded(part_position_word(def->buckets[4].parts[i]))) + t * sign;
            p.w = 0.0f;
            SetupMesh::add_point(&def->setup, p);
        }
    return true;
}

void ShapeBuilder::tetrahedralize(ActionDef* def) {
    const int32_t n = SetupMesh::point_count(def->setup);
    TetMeshBuilder builder;
    for (int32_t i = 0; i < n; ++i) {
        const Float4 p = SetupMesh::point(def->setup, i);
        int32_t k = TetMeshBuilder::find_point(builder.points, p);
        if (k < 0) {
            if (!builder.add_point(p, 1)) return;
            k = builder.point_count() - 1;
        }
        builder.point_flags.as<uint8_t>(k) |= 1;
    }
    // On failure the block keeps its points and gains no tetrahedra.
    if (!builder.build(true)) return;
    for (int32_t t = 0; t < builder.tetrahedron_count(); ++t) {
        const int16_t* q = builder.tetrahedron(t).q;
        if (q[0] < 0 || q[1] < 0 || q[2] < 0 || q[3] < 0) continue;
        if (q[0] < n && q[1] < n && q[2] < n && q[3] < n) SetupMesh::add_tetrahedron(&def->setup, q[0], q[1], q[2], q[3]);
    }
}

void ShapeBuilder::add_boundary_faces(ActionDef* def) { add_boundary_faces(&def->setup); }

// Relies on corner 0 of each tetrahedron being the interior point, as in the box table, so that
// the opposite face lies on the surface.
void ShapeBuilder::add_boundary_faces(SetupRecord* block) {
    SetupRecord& r = *block;
    const int32_t points = SetupMesh::point_count(r);
    Float4 centre{0, 0, 0, 0};
    for (int32_t i = 0; i < points; ++i) centre = centre + SetupMesh::point(r, i);
    // The divisor is fixed, so this is the centroid only for exactly nine points.
    centre = centre * (1.0f / kCentreDivisor);
    for (int32_t t = 0, n = SetupMesh::tetrahedron_count(r); t < n; ++t) {
        int32_t c[4];
        SetupMesh::corners(r, t, c);
        const Float4 p1 = SetupMesh::point(r, c[1]);
        const Float4 e1 = unit(SetupMesh::point(r, c[3]) - p1);
        const Float4 e2 = unit(SetupMesh::point(r, c[2]) - p1);
        const Float4 normal = unit(cross3(e2, e1));
        // A negative s means the normal already points away from the centre. With the centre at
        // the origin and corners 1 to 3 at (0, 0, 1), (1, 0, 1) and (0, 1, 1), the normal is (0,
        // 0, 1), s is -1, and the plane is stored unflipped with distance 1.
        const float s = dot3(unit(centre - p1), normal);
        const Float4 stored = s >= 0.0f ? normal * -1.0f : normal;
        TetMeshFace f;
        f.plane[0] = stored.x, f.plane[1] = stored.y, f.plane[2] = stored.z, f.plane[3] = dot3(stored, p1);
        f.q[0] = static_cast<int16_t>(c[1]);
        // The swap goes with the sign, so in both cases the right-hand normal of the stored corner
        // order is opposite to the stored plane normal. Changing one without the other would break
        // that pairing.
        f.q[1] = static_cast<int16_t>(s >= 0.0f ? c[2] : c[3]);
        f.q[2] = static_cast<int16_t>(s >= 0.0f ? c[3] : c[2]);
        std::memset(f.link, 0xFF, sizeof f.link);  // the six fill bytes all ones
        f.pad = 0;
        if (!SetupMesh::add_face(&r, f)) return;
    }
}

void ShapeBuilder::build(const TunablesRecord& tuning, ActionDef* def) {
    const int32_t n = sample_count(*def);
    if (n == 0) return;
    switch (classify_by_masks(tuning, *def)) {
    case 1: {
        // Without a direction (anchor equal to the reference) there is nothing to extrude.
        const uint32_t same = def->anchor_word ^ def->reference_word;
        // Tested before set_anchor_frame, so a refusal here leaves the old transform in place. On
        // an empty list ten samples fit with 20 points, while eleven would need 22.
        if (same == 0 || SetupMesh::point_count(def->setup) + 2 * n > 21) return;
        set_anchor_frame(def);
        if (add_extruded_points(def)) tetrahedralize(def);
        return;
    }
    case 2:
        if (n != kShapeBoxPoints) return;  // the box layout needs its nine points
        set_anchor_frame(def);
        add_item_points(def);
        // The table's indices are absolute, so the samples must have landed at points 0 to 8,
        // which requires an empty point list on entry and the centre as the first sample.
        for (const auto& t : kShapeBoxTetrahedra) SetupMesh::add_tetrahedron(&def->setup, t[0], t[1], t[2], t[3]);
        add_boundary_faces(def);
        return;
    default:
        return;
    }
}
