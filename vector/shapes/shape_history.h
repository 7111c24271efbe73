#pragma once
// The undo history of a shape edited in a vector document: snapshots of the shape's state, each
// pushed when the shape is committed, with a cursor on the current one. Snapshots own deep copies
// of the shape's paths and points.
#include <cstdint>

#include "vector/shapes/vector_shape.h"

struct ShapeSnapshot {
    int64_t tag;
    int32_t source_index;
    int32_t byte_budget;
    float colour[4];
    int32_t paint_kind;
    float colour2[4];
    ShapePoint2 gradient_start;
    ShapePoint2 gradient_end;
    DynArray<sizeof(VectorPath)> paths;

    // Empty: no paths, every field 0.
    void init();
    // Frees the points and paths.
    void release();
    // Deep copy of every field and of all paths and points (this snapshot's old paths freed).
    ShapeSnapshot& copy(const ShapeSnapshot& source);
    int32_t point_storage_bytes() const;
};

class ShapeHistory {
public:
    // A push is refused once the estimate of the bytes held passes this.
    static constexpr int32_t kByteLimit = 0x1FFFFF;
    static constexpr int32_t kSnapshotBytes = 120;

    ShapeHistory() { snapshots.init(-1); }
    ~ShapeHistory() { clear(); snapshots.release(); }
    ShapeHistory(const ShapeHistory&) = delete;
    ShapeHistory& operator=(const ShapeHistory&) = delete;

    // Drops the snapshots after the cursor and appends the shape's state; false, nothing changed,
    // when the history holds too much already or no slot could be had.
    bool push(const VectorShape& shape, int64_t tag);
    void trim_to_latest();
    void clear();
    // Frees one snapshot and closes the gap; the byte estimate is left alone.
    void remove_at(int32_t index);
    // Frees one snapshot and takes what it held off the byte estimate.
    void drop_at(int32_t index);
    // Drops every snapshot after the cursor, with its bytes.
    void drop_after_cursor();
    // What one snapshot adds to the estimate: its point storage and the record itself.
    int32_t snapshot_bytes(int32_t index) const;
    void free_all();
    // This history becomes a copy of the other (snapshots, cursor, byte total).
    void copy_from(const ShapeHistory& other);

    int32_t count() const { return snapshots.count; }
    ShapeSnapshot& at(int32_t i) const { return snapshots.as<ShapeSnapshot>(i); }

    DynArray<sizeof(ShapeSnapshot)> snapshots;
    int32_t cursor = 0;
    int32_t byte_total = 0;
};

// Deep copies of path lists (points with the same capacity); false when the heap refuses.
bool copy_paths(DynArray<sizeof(VectorPath)>& out, const DynArray<sizeof(VectorPath)>& in);
void free_path_list(DynArray<sizeof(VectorPath)>& paths);
// 28 bytes for every allocated point slot, summed over the paths.
int32_t point_storage_bytes(const DynArray<sizeof(VectorPath)>& paths);
