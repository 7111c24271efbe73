#pragma once
// The culling world of the effect runtime: a spatial index of reference-counted culling objects
// (points, spheres, cuboids and always-visible objects) in an axis-aligned box centred on the
// origin. Objects are filed by their centre in a stack of uniform grids ("layers") of halving cell
// size, each in the layer whose cells match its size; objects that fit no layer or lie outside the
// grid go to an overflow cell searched exhaustively, always-visible ones to a cell every query
// returns. Queries: the objects a camera frustum may see, the objects a segment may touch.
//
// Also here: two small transform helpers of the effect runtime (moving a 4x3 transform towards a
// point).
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <vector>

#include "script/binding/pointer_array.h"
#include "script/binding/ptr_hash_map.h"

class CullingWorld;

// Reference counting shared by the world and its objects: a plain integer, one thread at a time.
class CullingRefCounted {
public:
    virtual ~CullingRefCounted() = default;
    virtual int32_t add_ref() { return ++ref_count_; }
    virtual int32_t get_ref_count() const { return ref_count_; }
    // Destroys the object when the count reaches 0 and returns 0.
    virtual int32_t release() {
        if (--ref_count_ == 0) {
            delete this;
            return 0;
        }
        return ref_count_;
    }

private:
    int32_t ref_count_ = 1;
};

enum CullingShapeKind : int32_t {
    kCullingShapePoint = 0,
    kCullingShapeSphere = 1,
    kCullingShapeCuboid = 2,
    kCullingShapeAll = 3,  // always visible
};

struct CullingShape {
    float position[3];
    float size[3];  // a sphere keeps its radius in size[0]; a cuboid its full edge lengths
    float radius;   // bounding radius, derived from the shape and size
    int32_t shape;
};
static_assert(sizeof(CullingShape) == 32);

class CullingObject : public CullingRefCounted {
public:
    CullingObject() = default;

    float* get_position(float out[3]) const;
    void set_position(const float position[3]);
    void set_shape_all();
    void set_shape_sphere(float radius);
    void set_shape_cuboid(const float size[3]);
    void* get_user_data() const { return user_data_; }
    void set_user_data(void* data) { user_data_ = data; }

    const CullingShape& current_shape() const { return current_; }
    const CullingShape& filed_shape() const { return filed_; }
    CullingWorld* world() const { return world_; }
    // Position inside the cell list that holds the object, -1 when none.
    int32_t index() const { return index_; }

private:
    friend class CullingWorld;
    friend struct CullingCell;
    friend class CullingLayer;

    void update_radius();
    // Re-files the object under its current shape, then makes that the filed shape.
    void refile();

    void* user_data_ = nullptr;  // not owned
    CullingWorld* world_ = nullptr;
    CullingShape filed_{};
    CullingShape current_{};
    int32_t index_ = -1;
};

struct CullingCell {
    PointerArray objects;  // CullingObject*, grow step -1
    // Beside each object, its centre and bounding radius when it was filed (x, y, z, r): filing
    // follows every change, so these are current, and the frustum test reads them without
    // visiting the objects.
    std::vector<float> spheres;
    uint8_t visited = 0;
    // Where the centres of this cell's objects can lie (a box: centre and half edges) and the
    // largest radius filed here since the cell was last empty; a frustum plane with the whole box
    // further outside than that rejects every object of the cell at once. Cells without a box
    // (the overflow and always-visible cells) are never skipped.
    float box_centre[3] = {0, 0, 0};
    float box_half[3] = {0, 0, 0};
    float reach = 0.0f;
    bool has_box = false;

    CullingCell() { objects.init(-1); }
    ~CullingCell() { objects.release(); }
    CullingCell(CullingCell&& other) noexcept;
    CullingCell(const CullingCell&) = delete;
    CullingCell& operator=(const CullingCell&) = delete;
    CullingCell& operator=(CullingCell&&) = delete;

    int32_t size() const { return objects.count; }
    CullingObject* object(int32_t i) const { return static_cast<CullingObject*>(objects.pointer(i)); }
    void append(CullingObject* object);
    void clear() {
        objects.count = 0;
        spheres.clear();
        reach = 0.0f;
    }
    // The last object moves into the removed one's place and takes its index. False when the
    // cell does not hold the object.
    bool remove(CullingObject* object);
};

class CullingLayer {
public:
    CullingLayer(const float extent[3], float cell_size);

    // False when the object's current centre lies outside the grid.
    bool insert(CullingObject* object);
    // False when the object's filed centre lies outside the grid.
    bool remove(CullingObject* object);
    // Appends the unvisited cells of the box, widened by one cell on each side, and marks them.
    void collect_cells(const float max[3], const float min[3], PointerArray& scratch);

    int32_t cells_per_axis[3];
    int64_t object_count = 0;  // over all cells: queries pass over empty layers
    float offset[3];  // half the world extent per axis
    float cell_size;
    std::vector<CullingCell> cells;  // x + nx * (y + ny * z)

private:
    // The linear cell index of a position, -1 outside the grid.
    int64_t cell_of(const float position[3]) const;
};

class CullingWorld : public CullingRefCounted {
public:
    // Layers are capped so that all layers together hold at most this many cells.
    static constexpr int64_t kCellBudget = 1 << 20;
    // Extents below this are raised to it (a world of objects all at the origin keeps real cells).
    static constexpr float kMinExtent = 1.0f;
    // An overflow cell with at least this many objects makes `rebuild` re-size the world.
    static constexpr int32_t kRebuildOverflowCount = 10;

    CullingWorld(float extent_x, float extent_y, float extent_z, int32_t layer_count);
    ~CullingWorld() override;
    CullingWorld(const CullingWorld&) = delete;
    CullingWorld& operator=(const CullingWorld&) = delete;

    void add_object(CullingObject* object);
    void remove_object(CullingObject* object);
    void query_segment(const float from[3], const float to[3]);
    // `matrix`: 16 floats row by row, applied to column vectors (clip = M (x, y, z, 1)).
    void cull_frustum(const float matrix[16], bool opengl_depth);
    int32_t result_count() const { return results_.count; }
    CullingObject* result_at(int32_t index) const { return static_cast<CullingObject*>(results_.pointer(index)); }
    bool rebuild();
    void dump_to_file(const char* path, const float matrix[16], bool opengl_depth);

    const float* extent() const { return extent_; }
    float largest_extent() const { return largest_extent_; }
    float smallest_cell_size() const { return smallest_cell_size_; }
    int32_t layer_count() const { return layers_.count; }
    const CullingLayer& layer(int32_t i) const { return *layer_at(i); }
    const CullingCell& overflow_cell() const { return overflow_; }
    const CullingCell& all_cell() const { return all_; }
    int32_t object_count() const { return set_.count; }

private:
    friend class CullingObject;

    void build_layers(float ex, float ey, float ez);
    void insert_into_grid(CullingObject* object);
    void remove_from_grid(CullingObject* object);
    // The layer for a radius above the smallest cell size, -1 when none matches.
    int32_t layer_for_radius(float radius) const;
    void finish_query();
    // Ends a query however it ends (a list that cannot grow throws std::bad_alloc), so that no cell
    // stays marked as visited.
    struct QueryEnd {
        CullingWorld* world;
        ~QueryEnd() { world->finish_query(); }
    };

    CullingLayer* layer_at(int32_t i) const { return static_cast<CullingLayer*>(layers_.pointer(i)); }
    CullingLayer* finest_layer() const { return layer_at(layers_.count - 1); }
    void delete_layers();
    // The object of a live slot of the object set.
    CullingObject* set_object(int32_t slot) const;

    float extent_[3];
    float largest_extent_ = 0.0f;
    float smallest_cell_size_ = 0.0f;
    int32_t requested_layers_;
    PointerArray layers_;  // owned CullingLayer*
    CullingCell overflow_;
    CullingCell all_;
    PointerArray results_;  // CullingObject* of the last query, no references held
    PointerArray scratch_;  // CullingCell* collected by a query
    // Every added object, one reference held: entries {CullingObject*, a word kept 0}, keyed by the
    // pointer (empty key all ones), backward-shift erase.
    PtrHashMap set_;
};

// Twelve floats: a 3x3 basis as three rows (one per axis), then the translation.
struct Transform43 {
    float basis[3][3];
    float translation[3];

    // Moves the translation `distance` towards the target (no clamping: it overshoots). With
    // `shrink`, the basis first scales by (c - distance) / c, c the distance to the target; with
    // `basis_scale`, distance is first multiplied by the mean length of the basis rows.
    static void approach_point(Transform43& t, const float target[3], float distance, bool shrink, bool basis_scale);
    // As approach_point, the distance multiplied by the mean of the scale vector when `vector_scale`.
    static void approach_point_scaled(Transform43& t, const float target[3], const float scale[3], float distance,
                                      bool shrink, bool vector_scale);
};
static_assert(sizeof(Transform43) == 48);

inline void vec3_zero(float v[3]) { v[0] = v[1] = v[2] = 0.0f; }
