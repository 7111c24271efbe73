// The culling world: filing objects in the layer stack, frustum and segment queries, re-sizing
// and the text dump.
#include "render/culling_world.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/os/files.h"
#include "script/binding/fatal_error.h"
#include "render/render_views.h"
#include "script/binding/vector_math.h"

namespace {

// Determinants closer to zero than this leave the camera matrix uninverted.
constexpr double kSingularWindow = 1e-30;
// Segment direction components below this are left out of the box entry test.
constexpr float kSegmentAxisEpsilon = 1e-6f;
// Extents after a rebuild are widened by this fraction, so that the outermost centres lie inside
// the last cell instead of on the grid's far face.
constexpr float kRebuildMargin = 1.0f / 1024.0f;
constexpr const char* kDumpSeparator = ", ";
// The object set's empty key: no object lives at the all-ones address.
constexpr uintptr_t kEmptySetKey = ~static_cast<uintptr_t>(0);

// Appends to one of the world's lists; they grow by doubling, so only a heap that is out of
// memory refuses: std::bad_alloc, the list as it was.
void append(PointerArray& array, void* p) {
    if (!array.push_back(p)) throw std::bad_alloc();
}

// Room for n more entries at the end of a list (the capacity at least doubled when it grows), so a
// query's inner loops write their entries without a check each; returns the first free slot.
void** room_for(PointerArray& array, int64_t n) {
    // Computed in 64 bits so that a huge request cannot wrap. With 10 entries, capacity 12 and n =
    // 5, 15 are needed and 24 are reserved. The count is left alone: the caller adds what it has
    // written.
    const int64_t needed = array.count + n;
    if (needed > array.capacity) {
        const int64_t doubled = std::max<int64_t>(static_cast<int64_t>(array.capacity) * 2, 1);
        if (needed > INT32_MAX || !array.reserve(static_cast<int32_t>(std::min<int64_t>(std::max(needed, doubled), INT32_MAX))))
            throw std::bad_alloc();
    }
    return reinterpret_cast<void**>(array.at(array.count));
}

void sub3(const float a[3], const float b[3], float out[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

// The cell coordinate of a value on one axis: the fraction dropped toward zero, so a value up to
// one cell before the grid's start still lands in cell 0. -1 outside [0, n) or for NaN.
int32_t axis_cell(float value, float offset, float k, int32_t n) {
    const float f = std::trunc((value + offset) * k);
    // The comparisons are negated so that NaN fails them. With offset 50, k 0.1 and n 10, the
    // value -55 gives -0.5, truncated to cell 0, while -61 gives -1 and is refused.
    if (!(f >= 0.0f) || !(f < static_cast<float>(n))) return -1;
    return static_cast<int32_t>(f);
}

// trunc((value + offset) * k) + delta clamped to [0, n - 1]; NaN gives `fallback`.
int32_t clamped_axis_cell(float value, float offset, float k, int32_t n, float delta, int32_t fallback) {
    const float f = std::trunc((value + offset) * k) + delta;
    if (std::isnan(f)) return fallback;
    // Both limits are tested while the value is still a float, because converting a float outside
    // the integer range is undefined. With n = 10 and delta 1, a value in cell 9 becomes 10 and is
    // clamped back to 9.
    if (f <= 0.0f) return 0;
    if (f >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<int32_t>(f);
}

// Rounds the division up, with at least one cell: extent 100 with cells of 30 gives 3, and since
// 100 > 90 a fourth is added. The same comparison makes good a quotient that the rounded
// reciprocal left just below a whole number.
int32_t cells_along(float extent, float cell_size) {
    const float n = std::trunc(extent * (1.0f / cell_size));
    int64_t count = static_cast<int64_t>(n);
    if (extent > n * cell_size) ++count;
    return static_cast<int32_t>(std::max<int64_t>(count, 1));
}

// Exact comparison with ones on the diagonal (indices 0, 5, 10 and 15) and zeros elsewhere.
bool is_identity(const ViewMatrix& m) {
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != ((i % 5) == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

// Gaussian elimination with row pivoting, in double precision so that small determinants can still
// be compared with the singular window. The result is the product of the pivots, its sign turned
// at each row swap.
double determinant(const float* m) {
    double a[4][4];
    for (int i = 0; i < 16; ++i) a[i / 4][i % 4] = m[i];
    double det = 1.0;
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // The pivot is the largest remaining value of its column, so zero here means the whole
        // rest of the column is zero and the matrix is singular.
        if (a[pivot][c] == 0.0) return 0.0;
        if (pivot != c) {
            std::swap(a[pivot], a[c]);
            det = -det;
        }
        det *= a[c][c];
        for (int r = c + 1; r < 4; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int j = c; j < 4; ++j) a[r][j] -= f * a[c][j];
        }
    }
    return det;
}

// The eight frustum corners of a clip transform: far face (-1,-1) (1,-1) (-1,1) (1,1), then the
// near face in the same order, mapped back through the inverse.
void frustum_corners(const float matrix[16], bool opengl_depth, float corners[8][3]) {
    ViewMatrix m;
    std::memcpy(m.m, matrix, sizeof(m.m));
    // Starts as the matrix itself, which is what the corners are mapped through when no usable
    // inverse exists.
    ViewMatrix inv = m;
    if (std::fabs(determinant(matrix)) > kSingularWindow) {
        inv = ViewMatrix::inverse(m);
        // An identity result for a matrix that is not the identity is taken as no inverse.
        if (is_identity(inv) && !is_identity(m)) inv = m;
    }
    const float near_z = opengl_depth ? -1.0f : 0.0f;
    for (int c = 0; c < 8; ++c) {
        // The bits of c choose the corner: bit 0 is x, bit 1 is y, and 4 and above is the near
        // face. Corner 5 is therefore (1, -1, near). The plane table in cull_frustum and
        // split_frustum depend on this numbering.
        const float v[4] = {(c & 1) ? 1.0f : -1.0f, (c & 2) ? 1.0f : -1.0f, c < 4 ? 1.0f : near_z, 1.0f};
        float p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = inv.m[4 * i] * v[0] + inv.m[4 * i + 1] * v[1] + inv.m[4 * i + 2] * v[2] + inv.m[4 * i + 3] * v[3];
        // The perspective divide brings the homogeneous point back to world space.
        for (int i = 0; i < 3; ++i) corners[c][i] = p[i] / p[3];
    }
}

// One piece of the split frustum: its x, y and depth indices, its eight corners and the
// axis-aligned box around them, which is what collect_cells is given.
struct SubFrustum {
    int32_t a, b, s;
    float corners[8][3];
    float min[3], max[3];
};

// The 2 x 2 x 3 sub-frusta in query order (near slice first, then y, then x).
void split_frustum(const float c[8][3], SubFrustum out[12]) {
    // Blends the eight corners. A u of 1 gives the x = -1 side, a v of 1 the y = -1 side and a t
    // of 1 the far face, so (0, 0, 0) is corner 7 and (1, 1, 1) is corner 0.
    auto point = [&](float u, float v, float t, float p[3]) {
        for (int i = 0; i < 3; ++i) {
            const float e0 = (1 - u) * c[1][i] + u * c[0][i];
            const float e1 = (1 - u) * c[3][i] + u * c[2][i];
            const float e2 = (1 - u) * c[5][i] + u * c[4][i];
            const float e3 = (1 - u) * c[7][i] + u * c[6][i];
            p[i] = t * ((1 - v) * e1 + v * e0) + (1 - t) * ((1 - v) * e3 + v * e2);
        }
    };
    int n = 0;
    for (int s = 0; s < 3; ++s)
        for (int b = 0; b < 2; ++b)
            for (int a = 0; a < 2; ++a) {
                SubFrustum& f = out[n++];
                f.a = a;
                f.b = b;
                f.s = s;
                for (int k = 0; k < 8; ++k) {
                    // The bits of k step to the far side of the piece on each axis. For a = 1, b =
                    // 0, s = 2 and k = 5 this gives u = 1, v = 0 and t = 1, which is frustum
                    // corner 2.
                    const float u = (a + (k & 1)) * 0.5f;
                    const float v = (b + ((k >> 1) & 1)) * 0.5f;
                    const float t = (s + (k >> 2)) / 3.0f;
                    point(u, v, t, f.corners[k]);
                }
                for (int i = 0; i < 3; ++i) {
                    // The box starts inside out, so the first corner sets both bounds.
                    f.min[i] = FLT_MAX;
                    f.max[i] = -FLT_MAX;
                }
                for (int k = 0; k < 8; ++k)
                    for (int i = 0; i < 3; ++i) {
                        f.min[i] = std::min(f.min[i], f.corners[k][i]);
                        f.max[i] = std::max(f.max[i], f.corners[k][i]);
                    }
            }
}

}  // namespace

// ---- objects -------------------------------------------------------------------------------

float* CullingObject::get_position(float out[3]) const {
    std::memcpy(out, current_.position, sizeof(current_.position));
    return out;
}

// Writes the current state, then refiles. A setter has to end in refile(), or the object stays in
// the cell of its old position and queries miss it.
void CullingObject::set_position(const float position[3]) {
    std::memcpy(current_.position, position, sizeof(current_.position));
    refile();
}

// The size is left as it was; the radius becomes 0 and the object moves to the world's
// always-visible list.
void CullingObject::set_shape_all() {
    current_.shape = kCullingShapeAll;
    update_radius();
    refile();
}

// The radius is kept in size[0]. It must reach current_.radius before refile(), which chooses the
// layer by it.
void CullingObject::set_shape_sphere(float radius) {
    current_.size[0] = radius;
    current_.shape = kCullingShapeSphere;
    update_radius();
    refile();
}

// The sizes are full edge lengths; the queries halve them.
void CullingObject::set_shape_cuboid(const float size[3]) {
    std::memcpy(current_.size, size, sizeof(current_.size));
    current_.shape = kCullingShapeCuboid;
    update_radius();
    refile();
}

// Derives the bounding radius from the shape. A cuboid takes half its diagonal: sizes 2, 3 and 6
// give sqrt(49) / 2 = 3.5. Points and always-visible objects get 0.
void CullingObject::update_radius() {
    current_.radius = 0.0f;
    if (current_.shape == kCullingShapeSphere) {
        current_.radius = current_.size[0];
    } else if (current_.shape == kCullingShapeCuboid) {
        const float* s = current_.size;
        current_.radius = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) * 0.5f;
    }
}

// Moves a filed object to the place its new state asks for. Removal finds the old place through
// filed_ and insertion uses current_, so filed_ may be brought up to date only after both. An
// object in no world just has its state copied.
void CullingObject::refile() {
    if (CullingWorld* w = world_) {
        w->remove_from_grid(this);
        w->insert_into_grid(this);
    }
    filed_ = current_;
}

// ---- cells and layers ----------------------------------------------------------------------

CullingCell::CullingCell(CullingCell&& other) noexcept
    : objects(other.objects),
      spheres(std::move(other.spheres)),
      visited(other.visited),
      reach(other.reach),
      has_box(other.has_box) {
    std::memcpy(box_centre, other.box_centre, sizeof box_centre);
    std::memcpy(box_half, other.box_half, sizeof box_half);
    // The pointer array was taken over field by field, so the source is emptied to leave one
    // holder of its storage.
    other.objects.init(objects.grow_step);
}

// Adds the object at the end and records its slot in index_. Slot k owns floats 4k to 4k + 3 of
// the sphere list (centre, then radius), which the frustum query reads without touching the
// objects.
void CullingCell::append(CullingObject* object) {
    // The sphere first, then the object: a list that cannot grow throws std::bad_alloc with the
    // two lists still in step.
    const CullingShape& s = object->current_;
    spheres.insert(spheres.end(), {s.position[0], s.position[1], s.position[2], s.radius});
    if (!objects.push_back(object)) {
        spheres.resize(spheres.size() - 4);
        throw std::bad_alloc();
    }
    object->index_ = objects.count - 1;
    // NaN radii make the reach NaN, which never rejects the cell.
    if (!(s.radius <= reach)) reach = s.radius;
}

// Fills the gap with the last entry, so removal is quick but does not keep the order. With five
// objects, removing slot 1 moves object 4 and its floats 16 to 19 into slot 1 and floats 4 to 7.
// False means the object is not in this cell.
bool CullingCell::remove(CullingObject* object) {
    int32_t i = object->index_;
    const int32_t m = objects.count;
    // The index names the object's slot; a stale one is looked up rather than trusted, so another
    // object's slot is never overwritten.
    if (i < 0 || i >= m || this->object(i) != object) {
        // The fallback is a linear search of the cell.
        i = 0;
        while (i < m && this->object(i) != object) ++i;
        if (i == m) return false;
    }
    if (i != m - 1) {
        CullingObject* last = this->object(m - 1);
        objects.pointer(i) = last;
        last->index_ = i;
        std::memcpy(&spheres[static_cast<size_t>(i) * 4], &spheres[static_cast<size_t>(m - 1) * 4], 4 * sizeof(float));
    }
    objects.count = m - 1;
    spheres.resize(spheres.size() - 4);
    // The reach is lowered only when the cell empties. Until then it may be larger than the radii
    // left, which costs a few extra sphere tests but never rejects a visible object.
    if (objects.count == 0) reach = 0.0f;
    object->index_ = -1;
    return true;
}

// Makes a grid centred on the origin: the offset of half the extent moves world coordinates to
// start at 0. The cells' boxes are fixed here, since they depend on the grid and not on the
// objects filed.
CullingLayer::CullingLayer(const float extent[3], float size) : cell_size(size) {
    int64_t total = 1;
    for (int a = 0; a < 3; ++a) {
        cells_per_axis[a] = cells_along(extent[a], size);
        offset[a] = extent[a] * 0.5f;
        total *= cells_per_axis[a];
    }
    cells.resize(static_cast<size_t>(total));
    // Centres filed in cell i of an axis lie in [i s, (i + 1) s) past the grid's start; cell 0 also
    // takes those up to one cell before it. A small margin covers rounding.
    const float margin = size * (1.0f / 64.0f);
    // The loops run x fastest, then y, then z. This must match the index formula of cell_of, or
    // the boxes would belong to other cells.
    size_t n = 0;
    for (int32_t z = 0; z < cells_per_axis[2]; ++z)
        for (int32_t y = 0; y < cells_per_axis[1]; ++y)
            for (int32_t x = 0; x < cells_per_axis[0]; ++x, ++n) {
                CullingCell& c = cells[n];
                const int32_t at[3] = {x, y, z};
                for (int a = 0; a < 3; ++a) {
                    // With extent 100 and cells of 10, cell 0 spans -60 to -40 and the margin of
                    // 0.15625 widens it to -60.15625 and -39.84375, which gives centre -50 and
                    // half size 10.15625.
                    const float lo = (at[a] == 0 ? -1.0f : static_cast<float>(at[a])) * size - offset[a] - margin;
                    const float hi = static_cast<float>(at[a] + 1) * size - offset[a] + margin;
                    c.box_centre[a] = (lo + hi) * 0.5f;
                    c.box_half[a] = (hi - lo) * 0.5f;
                }
                c.has_box = true;
            }
}

// The linear index of the cell holding a point, or -1 when any axis lies outside the grid. In a 10
// x 10 x 10 grid, cell (3, 2, 1) has index 3 + 10 * (2 + 10 * 1) = 123.
int64_t CullingLayer::cell_of(const float p[3]) const {
    const float k = 1.0f / cell_size;
    const int32_t ix = axis_cell(p[0], offset[0], k, cells_per_axis[0]);
    const int32_t iy = axis_cell(p[1], offset[1], k, cells_per_axis[1]);
    const int32_t iz = axis_cell(p[2], offset[2], k, cells_per_axis[2]);
    if (ix < 0 || iy < 0 || iz < 0) return -1;
    const int64_t index = ix + static_cast<int64_t>(cells_per_axis[0]) * (iy + static_cast<int64_t>(cells_per_axis[1]) * iz);
    return index < static_cast<int64_t>(cells.size()) ? index : -1;
}

// Files by the current position. False means the position is outside the grid and nothing was
// stored; the world then uses its overflow list.
bool CullingLayer::insert(CullingObject* object) {
    const int64_t index = cell_of(object->current_.position);
    if (index < 0) return false;
    cells[static_cast<size_t>(index)].append(object);
    ++object_count;
    return true;
}

// Looks in the cell of the filed position, the one insert chose. The result tells whether that
// position lies in the grid, not whether the object was found: false sends the world to the
// overflow list, and object_count falls only on a real removal.
bool CullingLayer::remove(CullingObject* object) {
    const int64_t index = cell_of(object->filed_.position);
    if (index < 0) return false;
    if (cells[static_cast<size_t>(index)].remove(object)) --object_count;
    return true;
}

// Adds to scratch the cells that can hold objects touching the box. The range is one cell wider on
// each side because objects are filed by their centres: below the first layer no radius exceeds
// the cell size, and the first layer has one cell per axis. A box over cells 4 to 6 thus visits 3
// to 7, within the grid. A NaN bound opens its side fully.
void CullingLayer::collect_cells(const float max[3], const float min[3], PointerArray& scratch) {
    const float k = 1.0f / cell_size;
    int32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        const int32_t n = cells_per_axis[a];
        lo[a] = clamped_axis_cell(min[a], offset[a], k, n, -1.0f, 0);
        hi[a] = clamped_axis_cell(max[a], offset[a], k, n, 1.0f, n - 1);
    }
    // Reserves for the whole range at once. Cells already visited are skipped, so fewer may be
    // written, and the count grows by that number at the end.
    void** out = room_for(scratch, static_cast<int64_t>(hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1));
    int32_t added = 0;
    for (int32_t z = lo[2]; z <= hi[2]; ++z)
        for (int32_t y = lo[1]; y <= hi[1]; ++y)
            for (int32_t x = lo[0]; x <= hi[0]; ++x) {
                CullingCell& cell =
                    cells[static_cast<size_t>(x + static_cast<int64_t>(cells_per_axis[0]) *
                                                      (y + static_cast<int64_t>(cells_per_axis[1]) * z))];
                // The boxes of one query overlap. Without this mark a cell would be collected
                // several times and its objects would appear more than once in the results.
                if (cell.visited) continue;
                cell.visited = 1;
                out[added++] = &cell;
            }
    scratch.count += added;
}

// ---- the world -----------------------------------------------------------------------------

CullingWorld::CullingWorld(float ex, float ey, float ez, int32_t layer_count)
    : requested_layers_(std::max(layer_count, 1)) {
    // The lists must be initialised before build_layers, which releases and replaces layers_.
    layers_.init(-1);
    results_.init(-1);
    scratch_.init(-1);
    set_.init(16, kEmptySetKey, -1);
    try {
        build_layers(ex, ey, ez);
    } catch (const std::bad_alloc&) {
        set_.release();  // the destructor does not run for a world that was never made
        throw;
    }
}

CullingWorld::~CullingWorld() {
    // The cells go first, so the objects below need no removal one by one; only their back
    // pointers are reset.
    delete_layers();
    for (int32_t i = 0; i < set_.capacity; ++i) {
        if (!set_.is_live(i)) continue;
        CullingObject* object = set_object(i);
        set_.set_key(i, kEmptySetKey);
        // An object that has since been filed in another world keeps that filing.
        if (object->world_ == this) {
            object->world_ = nullptr;
            object->index_ = -1;
        }
        // Gives back the reference add_object took. It comes last because it may destroy the
        // object.
        object->release();
    }
    set_.release();
    scratch_.release();
    results_.release();
    layers_.release();
}

// Deletes the layers but keeps the array's storage. Nothing may be filed until build_layers has
// filled it again.
void CullingWorld::delete_layers() {
    for (int32_t i = 0; i < layers_.count; ++i) delete layer_at(i);
    layers_.count = 0;
}

// The set's key is the object's address.
CullingObject* CullingWorld::set_object(int32_t slot) const {
    return reinterpret_cast<CullingObject*>(set_.key_at(slot));
}

// The new layers are made before the old ones go: layers that cannot be had throw std::bad_alloc
// with the world's layers (never none) and extents as they were.
void CullingWorld::build_layers(float ex, float ey, float ez) {
    const float in[3] = {ex, ey, ez};
    float extent[3];
    for (int a = 0; a < 3; ++a) extent[a] = in[a] >= kMinExtent ? in[a] : kMinExtent;  // NaN too
    const float largest = std::max({extent[0], extent[1], extent[2]});
    PointerArray fresh;
    fresh.init(-1);
    if (!fresh.reserve(requested_layers_)) throw std::bad_alloc();
    try {
        int64_t cells = 0;
        for (int32_t i = 0; i < requested_layers_; ++i) {
            // Each layer halves the cell size: a largest extent of 800 gives 800, 400, 200 and so
            // on. layer_for_radius relies on layer i having cells of largest / 2^i.
            const float size = static_cast<float>(largest * std::pow(2.0, -static_cast<double>(i)));
            int64_t n = 1;
            for (int a = 0; a < 3; ++a) n *= cells_along(extent[a], size);
            // The first layer is made whatever it costs, so the world has at least one. The count
            // grows up to eightfold per layer (1, 8, 64 for a cube), and building stops at the
            // first layer over the budget, so that no size is left out in between.
            if (i > 0 && cells + n > kCellBudget) break;
            cells += n;
            auto* layer = new CullingLayer(extent, size);
            fresh.pointer(fresh.count++) = layer;  // the room is reserved
        }
    } catch (const std::bad_alloc&) {
        for (int32_t i = 0; i < fresh.count; ++i) delete static_cast<CullingLayer*>(fresh.pointer(i));
        fresh.release();
        throw;
    }
    delete_layers();
    layers_.release();
    // The storage of fresh passes to layers_, so it is not released here.
    layers_ = fresh;
    for (int a = 0; a < 3; ++a) extent_[a] = extent[a];
    largest_extent_ = largest;
    // insert_into_grid and remove_from_grid compare radii with this value. Changing it while
    // objects are filed would make removal look in the wrong place, which is why rebuild() files
    // them all anew.
    smallest_cell_size_ = finest_layer()->cell_size;
}

// Takes n, the number of diameters that fit the largest extent, rounded up, and returns the layer
// i with 2^i <= n < 2^(i+1). With extent 800 and radius 60, 800 / 120 is rounded up to 7, which
// gives layer 2 with cells of 200. An infinite radius makes n 0 and returns -1. Callers pass radii
// above the smallest cell size, so the diameter is not zero.
int32_t CullingWorld::layer_for_radius(float radius) const {
    const double diameter = 2.0 * static_cast<double>(radius);
    const double q = std::trunc(static_cast<double>(largest_extent_) / diameter);
    const double n = largest_extent_ > q * diameter ? q + 1.0 : q;
    double g = 1.0;
    for (int32_t i = 0; i < layer_count(); ++i, g *= 2.0)
        if (g <= n && n < 2.0 * g) return i;
    return -1;
}

// Files an object that is in no list, by its current state: always-visible ones in all_, large
// ones in the layer of their radius, points and small ones in the finest layer. What the grid
// cannot take goes to overflow_, which the queries walk as a whole.
void CullingWorld::insert_into_grid(CullingObject* object) {
    const CullingShape& s = object->current_;
    object->world_ = this;
    if (s.shape == kCullingShapeAll) {
        all_.append(object);
        return;
    }
    // A NaN radius fails this comparison and goes on to the finest layer.
    if (s.shape != kCullingShapePoint && s.radius > smallest_cell_size_) {
        const int32_t li = layer_for_radius(s.radius);
        if (li >= 0 && layer_at(li)->insert(object)) return;
        overflow_.append(object);
        return;
    }
    if (!finest_layer()->insert(object)) overflow_.append(object);
}

// Repeats the decisions of insert_into_grid on the filed state. The two must change together: if
// they chose differently, the object would stay behind in its old list. The cell's own search
// covers a stale index, but not a wrong cell.
void CullingWorld::remove_from_grid(CullingObject* object) {
    const CullingShape& s = object->filed_;
    if (s.shape == kCullingShapeAll) {
        all_.remove(object);
    } else if (s.shape != kCullingShapePoint && s.radius > smallest_cell_size_) {
        const int32_t li = layer_for_radius(s.radius);
        if (li < 0 || !layer_at(li)->remove(object)) overflow_.remove(object);
    } else if (!finest_layer()->remove(object)) {
        overflow_.remove(object);
    }
    object->world_ = nullptr;
}

// Takes one reference for the set, given back by remove_object or the destructor. Null is ignored.
void CullingWorld::add_object(CullingObject* object) {
    if (!object) return;
    bool found = false;
    const uintptr_t key = reinterpret_cast<uintptr_t>(object);
    const int32_t slot = set_.find_or_insert(key, &found);
    // An object already in the set keeps its one reference and its one filing.
    if (found) return;
    set_.set_key(slot, key);
    std::memset(set_.slot(slot) + sizeof key, 0, 8);
    object->add_ref();
    // An object still filed in another world leaves it first, so it sits in exactly one list.
    if (object->world_) object->world_->remove_from_grid(object);
    insert_into_grid(object);
}

// Ignores null and objects that are not in the set. The reference is dropped last, since the
// object may not outlive it.
void CullingWorld::remove_object(CullingObject* object) {
    if (!object) return;
    const int32_t slot = set_.find(reinterpret_cast<uintptr_t>(object));
    if (slot < 0) return;
    set_.erase_at(slot);
    // An object since filed in another world is left in that world's lists.
    if (object->world_ == this) remove_from_grid(object);
    object->release();
}

// Clears the marks of every collected cell, overflow_ and all_ included, as they are in scratch_
// too. A mark left set would make collect_cells skip that cell in the next query.
void CullingWorld::finish_query() {
    for (int32_t i = 0; i < scratch_.count; ++i) static_cast<CullingCell*>(scratch_.pointer(i))->visited = 0;
    scratch_.count = 0;
}

// Replaces the results with the objects whose spheres are not wholly outside any frustum plane. It
// builds outward planes from the corners, collects candidate cells through twelve boxes, drops
// whole cells by their boxes, then tests the spheres one by one. The test is conservative: a
// sphere near an edge of the frustum may be kept although it lies just outside.
void CullingWorld::cull_frustum(const float m[16], bool opengl_depth) {
    const QueryEnd end{this};
    results_.count = 0;
    // A matrix with an infinite depth term, or with zero or NaN x or y scales, gives no planes.
    // The query then returns just the always-visible objects.
    const bool degenerate =
        std::isinf(m[10]) || m[0] == 0.0f || std::isnan(m[0]) || m[5] == 0.0f || std::isnan(m[5]);
    float plane_n[6][3];
    float plane_d[6];  // n . A
#if defined(__SSE2__)
    // The planes are held by component, in two groups of four, so that one instruction tests four
    // planes.
    struct {
        __m128 x[2], y[2], z[2], d[2];
        __m128 ax[2], ay[2], az[2];  // magnitudes of the normals' components
    } lanes{};
#endif
    if (!degenerate) {
        float c[8][3];
        frustum_corners(m, opengl_depth, c);
        struct PlaneDef {
            int p, q, r, a;  // n = (c[p] - c[r]) x (c[q] - c[r]), through c[a]
        };
        // Each row names three corners of one face: x = 1, x = -1, y = 1, y = -1, then near and
        // far. They follow the corner numbering of frustum_corners.
        static constexpr PlaneDef kPlanes[6] = {{1, 7, 5, 5}, {6, 0, 4, 4}, {7, 2, 6, 6},
                                                {0, 5, 4, 4}, {5, 6, 4, 4}, {2, 1, 0, 0}};
        for (int i = 0; i < 6; ++i) {
            float e1[3], e2[3];
            sub3(c[kPlanes[i].p], c[kPlanes[i].r], e1);
            sub3(c[kPlanes[i].q], c[kPlanes[i].r], e2);
            vec3_cross(plane_n[i], e1, e2);
            const float len = std::sqrt(vec3_dot(plane_n[i], plane_n[i]));
            // A face that has collapsed to a line or point keeps a zero normal. Its distance is
            // then 0 too, and it rejects no sphere whose radius is 0 or more.
            if (len > 0.0f)
                for (float& v : plane_n[i]) v /= len;
            // With a unit normal, n . p minus this value is the signed distance from the plane, so
            // it can be compared with a radius directly.
            plane_d[i] = vec3_dot(plane_n[i], c[kPlanes[i].a]);
        }
        // The corner order gives outward normals only for a clip transform that reverses
        // handedness (a right-handed view along -z); for any other (a left-handed view along +z,
        // as the scene's camera is) they point inward and every visible object would be
        // rejected. A normal whose side holds the frustum's centre is turned round.
        float centre[3] = {0, 0, 0};
        for (const float* corner : c)
            for (int k = 0; k < 3; ++k) centre[k] += corner[k] * 0.125f;
        for (int i = 0; i < 6; ++i)
            if (vec3_dot(plane_n[i], centre) > plane_d[i]) {
                for (float& v : plane_n[i]) v = -v;
                plane_d[i] = -plane_d[i];
            }
#if defined(__SSE2__)
        // The planes four lanes at a time; the two spare lanes never reject.
        alignas(16) float px[8] = {}, py[8] = {}, pz[8] = {}, pd[8] = {0, 0, 0, 0, 0, 0, FLT_MAX, FLT_MAX};
        for (int i = 0; i < 6; ++i) {
            px[i] = plane_n[i][0];
            py[i] = plane_n[i][1];
            pz[i] = plane_n[i][2];
            pd[i] = plane_d[i];
        }
        for (int g = 0; g < 2; ++g) {
            lanes.x[g] = _mm_load_ps(px + 4 * g);
            lanes.y[g] = _mm_load_ps(py + 4 * g);
            lanes.z[g] = _mm_load_ps(pz + 4 * g);
            lanes.d[g] = _mm_load_ps(pd + 4 * g);
            // Negative zero has just the sign bit set, so the and-not below clears the sign and
            // leaves the magnitude.
            const __m128 sign = _mm_set1_ps(-0.0f);
            lanes.ax[g] = _mm_andnot_ps(sign, lanes.x[g]);
            lanes.ay[g] = _mm_andnot_ps(sign, lanes.y[g]);
            lanes.az[g] = _mm_andnot_ps(sign, lanes.z[g]);
        }
#endif
        // Twelve small boxes follow the slanted sides of a frustum more closely than a single box
        // around all of it, so fewer cells are collected.
        SubFrustum sub[12];
        split_frustum(c, sub);
        for (const SubFrustum& f : sub)
            for (int32_t i = 0; i < layers_.count; ++i)
                if (CullingLayer* layer = layer_at(i); layer->object_count) layer->collect_cells(f.max, f.min, scratch_);
        // Objects outside the grid have no cell to be found by, so the overflow list joins each
        // query that has planes.
        append(scratch_, &overflow_);
        overflow_.visited = 1;
    }
    // Added for a degenerate matrix as well, where it is the one list to walk.
    append(scratch_, &all_);
    all_.visited = 1;

    for (int32_t ci = 0; ci < scratch_.count; ++ci) {
        const CullingCell* cell = static_cast<const CullingCell*>(scratch_.pointer(ci));
        if (cell->size() == 0) continue;
        if (degenerate) {
            for (int32_t k = 0; k < cell->size(); ++k)
                if (CullingObject* o = cell->object(k); o->current_.shape == kCullingShapeAll) append(results_, o);
            continue;
        }
        // A cell whose every possible sphere lies outside one plane holds no result (layer cells
        // never hold always-visible objects).
        if (cell->has_box) {
            // The reach is widened by 1/64 to cover rounding: 8 becomes 8.125. Rejecting a cell by
            // mistake would lose visible objects, while keeping one costs just its sphere tests.
            const float reach = cell->reach * (1.0f + 1.0f / 64.0f);
#if defined(__SSE2__)
            const __m128 cx = _mm_set1_ps(cell->box_centre[0]), cy = _mm_set1_ps(cell->box_centre[1]),
                         cz = _mm_set1_ps(cell->box_centre[2]);
            const __m128 hx = _mm_set1_ps(cell->box_half[0]), hy = _mm_set1_ps(cell->box_half[1]),
                         hz = _mm_set1_ps(cell->box_half[2]);
            const __m128 rv = _mm_set1_ps(reach);
            __m128 out = _mm_setzero_ps();
            for (int g = 0; g < 2; ++g) {
                // The centre's projection less the half sizes' projection is the box's lowest
                // point along the normal. If even that lies further outside than the reach, no
                // sphere of the cell touches the frustum. With normal (1, 0, 0), distance 10,
                // centre x 30, half size 5 and reach 4, 30 - 5 - 10 = 15 > 4 drops the cell.
                const __m128 centre = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lanes.x[g], cx), _mm_mul_ps(lanes.y[g], cy)),
                                                 _mm_mul_ps(lanes.z[g], cz));
                const __m128 spread = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lanes.ax[g], hx), _mm_mul_ps(lanes.ay[g], hy)),
                                                 _mm_mul_ps(lanes.az[g], hz));
                out = _mm_or_ps(out, _mm_cmpgt_ps(_mm_sub_ps(_mm_sub_ps(centre, spread), lanes.d[g]), rv));
            }
            // One set lane is enough, as whatever lies wholly outside one plane is outside the
            // frustum.
            if (_mm_movemask_ps(out) != 0) continue;
#else
            // The same test one plane at a time, stopping at the first plane that rejects.
            bool outside = false;
            for (int i = 0; i < 6 && !outside; ++i) {
                const float* n = plane_n[i];
                const float nearest = vec3_dot(n, cell->box_centre) - std::fabs(n[0]) * cell->box_half[0] -
                                      std::fabs(n[1]) * cell->box_half[1] - std::fabs(n[2]) * cell->box_half[2];
                outside = nearest - plane_d[i] > reach;
            }
            if (outside) continue;
#endif
        }
        if (cell == &all_) {  // always-visible objects only
            // Taken without a sphere test: their radius is 0, and their position has no say in
            // whether they are seen.
            for (int32_t k = 0; k < cell->size(); ++k) append(results_, cell->object(k));
            continue;
        }
        const float* sphere = cell->spheres.data();
        const int32_t count = cell->size();
        CullingObject* const* objects = static_cast<CullingObject* const*>(cell->objects.data);
        // Room for the whole cell is reserved first and the kept pointers are written directly.
        // results_ must not grow while out is in use, and its count is raised after the loop.
        void** out = room_for(results_, count);
        int32_t kept = 0;
#if defined(__SSE2__)
        for (int32_t k = 0; k < count; ++k, sphere += 4) {
            const __m128 x = _mm_set1_ps(sphere[0]), y = _mm_set1_ps(sphere[1]), z = _mm_set1_ps(sphere[2]);
            const __m128 r = _mm_set1_ps(sphere[3]);
            __m128 outside = _mm_setzero_ps();
            for (int g = 0; g < 2; ++g) {
                const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lanes.x[g], x), _mm_mul_ps(lanes.y[g], y)),
                                              _mm_mul_ps(lanes.z[g], z));
                outside = _mm_or_ps(outside, _mm_cmpgt_ps(_mm_sub_ps(dot, lanes.d[g]), r));
            }
            // A comparison with NaN is false in every lane, so an object with a NaN position or
            // radius is kept, just as in the scalar loop.
            if (_mm_movemask_ps(outside) == 0) out[kept++] = objects[k];
        }
#else
        for (int32_t k = 0; k < count; ++k, sphere += 4) {
            const float r = sphere[3];
            bool inside = true;
            // Written as "not greater" so that NaN keeps the object, matching the vector loop.
            for (int i = 0; i < 6 && inside; ++i) inside = !(vec3_dot(plane_n[i], sphere) - plane_d[i] > r);
            if (inside) out[kept++] = objects[k];
        }
#endif
        results_.count += kept;
    }
}

// Replaces the results with the spheres and cuboids the segment meets, together with the
// always-visible objects. Cells are collected around the segment's bounding box, then each object
// is tested by its bounding sphere and cuboids by their faces as well. Point objects are never
// returned.
void CullingWorld::query_segment(const float from[3], const float to[3]) {
    const QueryEnd end{this};
    results_.count = 0;
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(from[i], to[i]);
        hi[i] = std::max(from[i], to[i]);
    }
    for (int32_t i = 0; i < layers_.count; ++i)
        if (CullingLayer* layer = layer_at(i); layer->object_count) layer->collect_cells(hi, lo, scratch_);
    append(scratch_, &overflow_);
    overflow_.visited = 1;
    append(scratch_, &all_);
    all_.visited = 1;

    float d[3];
    sub3(to, from, d);
    const float length = std::sqrt(vec3_dot(d, d));
    // A segment of no length is a point: no direction to divide by.
    const bool point = !(length > 0.0f);
    // After this d has unit length, so the parameters below are distances from the start and can
    // be compared with length.
    if (!point)
        for (float& v : d) v /= length;
    for (int32_t ci = 0; ci < scratch_.count; ++ci) {
        const CullingCell* cell = static_cast<const CullingCell*>(scratch_.pointer(ci));
        for (int32_t k = 0; k < cell->size(); ++k) {
            CullingObject* o = cell->object(k);
            const CullingShape& s = o->current_;
            if (s.shape == kCullingShapeAll) {
                append(results_, o);
                continue;
            }
            float centre[3], w[3];
            o->get_position(centre);
            sub3(centre, from, w);
            // Projects the centre on the segment's line, and off is what remains at right angles
            // to it. From (0, 0, 0) to (10, 0, 0) with centre (4, 3, 0), tau is 4 and off is (0,
            // 3, 0), so a radius of 3 or more passes.
            const float tau = point ? 0.0f : vec3_dot(w, d);
            float off[3];
            for (int i = 0; i < 3; ++i) off[i] = w[i] - tau * (point ? 0.0f : d[i]);
            // The centre must project between the two ends as well as lie within the radius. Both
            // comparisons are negated, so NaN values are rejected.
            if (!(std::sqrt(vec3_dot(off, off)) <= s.radius) || !(tau >= 0.0f && tau <= length)) continue;
            if (s.shape == kCullingShapeSphere) {
                append(results_, o);
            } else if (s.shape == kCullingShapeCuboid) {
                if (point) {
                    bool inside = true;
                    // For a single point the cuboid test is whether it lies within half the size
                    // on each axis.
                    for (int i = 0; i < 3; ++i) inside = inside && std::fabs(w[i]) <= s.size[i] * 0.5f;
                    if (inside) append(results_, o);
                    continue;
                }
                // Starts below any distance, so the first axis used replaces it. As d has unit
                // length, at least one axis is above the epsilon.
                float t_enter = std::numeric_limits<float>::lowest();
                for (int i = 0; i < 3; ++i) {
                    if (std::fabs(d[i]) < kSegmentAxisEpsilon) continue;
                    const float half = s.size[i] * 0.5f;
                    const float t1 = (centre[i] - half - from[i]) / d[i];
                    const float t2 = (centre[i] + half - from[i]) / d[i];
                    // Each axis gives the distance at which the line enters the cuboid's extent
                    // there, and the largest is kept. The inner min serves directions of either
                    // sign: a cuboid at x = 6 of size 2, met from 0 along +x, gives 5 and 7, so 5
                    // is taken.
                    t_enter = std::max(t_enter, std::min(t1, t2));
                }
                if (t_enter >= 0.0f && t_enter <= length) append(results_, o);
            }
        }
    }
}

// Fits the grid to where the objects are now, once enough of them have gathered in the overflow
// list; below that number it changes nothing and returns false. Earlier query results are dropped
// when it does rebuild.
bool CullingWorld::rebuild() {
    if (overflow_.size() < kRebuildOverflowCount) return false;
    // The cells go with their layers, and the two lists outside the grid are emptied below. Each
    // object is then in no list, as insert_into_grid requires.
    delete_layers();
    results_.count = 0;
    overflow_.clear();
    all_.clear();
    overflow_.visited = all_.visited = 0;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    for (int32_t slot = 0; slot < set_.capacity; ++slot) {
        if (!set_.is_live(slot)) continue;
        CullingObject* o = set_object(slot);
        // The set may still hold an object that is now filed in another world. It is left alone
        // here and in the second pass.
        if (o->world_ != this) continue;
        o->index_ = -1;
        // Always-visible objects are not filed by position, so they must not stretch the grid.
        if (o->current_.shape == kCullingShapeAll) continue;
        for (int i = 0; i < 3; ++i) {
            const float p = o->current_.position[i];
            // An infinite or NaN coordinate would spoil the bounds. Such an object fails cell_of
            // and returns to the overflow list.
            if (!std::isfinite(p)) continue;
            lo[i] = any ? std::min(lo[i], p) : p;
            hi[i] = any ? std::max(hi[i], p) : p;
        }
        any = true;
    }
    float e[3];
    // The grid is centred on the origin, so it needs twice the largest distance from it on each
    // axis. Bounds of -30 and 50 give 100, and the margin makes that about 100.1.
    for (int i = 0; i < 3; ++i) e[i] = 2.0f * std::max(std::fabs(lo[i]), std::fabs(hi[i])) * (1.0f + kRebuildMargin);
    build_layers(e[0], e[1], e[2]);
    // The layers and their cell sizes are new, so each object is filed again from its current
    // state.
    for (int32_t slot = 0; slot < set_.capacity; ++slot)
        if (set_.is_live(slot))
            if (CullingObject* o = set_object(slot); o->world_ == this) insert_into_grid(o);
    return true;
}

// Writes the frustum, its twelve pieces with their boxes, and the filled cells of each layer as
// text, then runs the query for the same matrix. Fields are parted by the separator and the last
// one of a row ends the line.
void CullingWorld::dump_to_file(const char* path, const float m[16], bool opengl_depth) {
    std::string text;
    char buffer[64];
    auto value = [&](float v, bool last) {
        std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(v));
        text += buffer;
        text += last ? "\n" : kDumpSeparator;
    };
    auto integer = [&](int64_t v, bool last) {
        std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(v));
        text += buffer;
        text += last ? "\n" : kDumpSeparator;
    };
    auto point = [&](const float p[3]) {
        value(p[0], false);
        value(p[1], false);
        value(p[2], true);
    };

    host::File* file = host::file_open(path, host::FileAccess::write, host::FileCreate::create_always);
    if (file) {
        // The header gives the numbers of pieces along x, y and depth, matching the loops of
        // split_frustum.
        integer(2, false);
        integer(2, false);
        integer(3, true);
        float c[8][3];
        frustum_corners(m, opengl_depth, c);
        for (const auto& corner : c) point(corner);
        text += "\n";
        SubFrustum sub[12];
        split_frustum(c, sub);
        for (const SubFrustum& f : sub) {
            integer(f.a, false);
            integer(f.b, false);
            integer(f.s, true);
            for (const auto& corner : f.corners) point(corner);
            // The upper bound is written before the lower one.
            point(f.max);
            point(f.min);
            text += "\n";
        }
        text += "\n";
        integer(layer_count(), true);
        for (int32_t li = 0; li < layers_.count; ++li) {
            const CullingLayer* layer = layer_at(li);
            for (int a = 0; a < 3; ++a) integer(layer->cells_per_axis[a], false);
            for (int a = 0; a < 3; ++a) value(layer->offset[a], false);
            value(layer->cell_size, true);
            for (size_t i = 0; i < layer->cells.size(); ++i) {
                // Empty cells are left out, so each row carries the linear index that cell_of
                // uses, followed by the number of objects.
                if (layer->cells[i].size() == 0) continue;
                integer(static_cast<int64_t>(i), false);
                integer(layer->cells[i].size(), true);
            }
        }
        uint32_t put = 0;
        // The text is gathered in memory and written in one call.
        host::file_write(file, text.data(), static_cast<uint32_t>(text.size()), &put);
        host::file_close(file);
    }
    // Runs even when the file could not be opened, so the results always belong to the matrix
    // given.
    cull_frustum(m, opengl_depth);
}

// ---- transform helpers ---------------------------------------------------------------------

namespace {

// Approximates 1 / sqrt(x): halving the bit pattern gives a first estimate and two Newton steps
// refine it. Zero gives a large but finite number, so approach() multiplies a zero offset by it
// and stays where it is.
float fast_inverse_sqrt(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    bits = 0x5f3759df - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof(y));
    y = y * (1.5f - 0.5f * x * y * y);
    y = y * (1.5f - 0.5f * x * y * y);
    return y;
}

// Moves the translation toward the target by the distance. With shrink, the basis is scaled by the
// share of the way that is left: 10 away and moving 4, it is multiplied by 0.6. A distance beyond
// the target carries past it and makes that factor negative.
void approach(Transform43& t, const float target[3], float distance, bool shrink) {
    float delta[3];
    sub3(target, t.translation, delta);
    if (shrink) {
        const float c = std::sqrt(vec3_dot(delta, delta));
        // At the target itself there is no share to compute, and the division would be by zero.
        if (c != 0.0f) {
            const float f = (c - distance) / c;
            for (auto& row : t.basis)
                for (float& v : row) v *= f;
        }
    }
    const float y = fast_inverse_sqrt(vec3_dot(delta, delta));
    for (int i = 0; i < 3; ++i) t.translation[i] += delta[i] * y * distance;
}

float length3(const float v[3]) { return std::sqrt(vec3_dot(v, v)); }

}  // namespace

// With basis_scale, the distance is multiplied by the mean length of the basis rows: lengths 1, 2
// and 3 turn 5 into 10. The lengths are read before approach() may shrink the basis.
void Transform43::approach_point(Transform43& t, const float target[3], float distance, bool shrink, bool basis_scale) {
    if (basis_scale) distance *= (length3(t.basis[0]) + length3(t.basis[1]) + length3(t.basis[2])) / 3.0f;
    approach(t, target, distance, shrink);
}

void Transform43::approach_point_scaled(Transform43& t, const float target[3], const float scale[3], float distance,
                                        bool shrink, bool vector_scale) {
    // The mean is of the signed components of the vector given, not of lengths, and the
    // transform's own basis plays no part in it.
    if (vector_scale) distance *= (scale[0] + scale[1] + scale[2]) / 3.0f;
    approach(t, target, distance, shrink);
}
