/*
 * Keeps deep copies of a shape's state in a list and puts them back into the shape. A push cuts
 * off what lies after the cursor, appends a copy and moves the cursor onto it; restore_snapshot
 * goes the other way. Both rest on copy_paths, which gives each copied path a point array of its
 * own. The list, the cursor and the byte estimate have to change together, which is why dropping
 * and removing are separate steps.
 */
#include "vector/shapes/shape_history.h"

#include <cstring>
#include <new>

// The point arrays are reachable only through the path records, so they are freed before the list
// itself.
void free_path_list(DynArray<sizeof(VectorPath)>& paths) {
    for (int32_t i = 0; i < paths.count; ++i) paths.as<VectorPath>(i).points.release();
    paths.release();
}

// Appends to `out` without emptying it, so callers free the old paths first. On failure the paths
// copied so far stay in `out`.
bool copy_paths(DynArray<sizeof(VectorPath)>& out, const DynArray<sizeof(VectorPath)>& in) {
    for (int32_t i = 0; i < in.count; ++i) {
        const VectorPath& src = in.as<VectorPath>(i);
        auto* dst = static_cast<VectorPath*>(out.insert_at(out.count));
        if (!dst) return false;
        std::memcpy(static_cast<void*>(dst), &src, sizeof src);
        // The memcpy also brought over the source's point array; without this init both paths
        // would own and free the same memory.
        dst->points.init(src.points.grow_step);
        if (src.points.capacity > 0) {
            if (!dst->points.reserve(src.points.capacity)) {
                dst->points.init(src.points.grow_step);
                return false;
            }
            std::memcpy(dst->points.data, src.points.data, static_cast<size_t>(src.points.count) * sizeof(VectorPoint));
            dst->points.count = src.points.count;
        }
    }
    return true;
}

int32_t point_storage_bytes(const DynArray<sizeof(VectorPath)>& paths) {
    int32_t total = 0;
    for (int32_t i = 0; i < paths.count; ++i)
        total += paths.as<VectorPath>(i).points.capacity * static_cast<int32_t>(sizeof(VectorPoint));
    return total;
}

void ShapeSnapshot::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    paths.init(-1);
}

void ShapeSnapshot::release() { free_path_list(paths); }

int32_t ShapeSnapshot::point_storage_bytes() const { return ::point_storage_bytes(paths); }

ShapeSnapshot& ShapeSnapshot::copy(const ShapeSnapshot& source) {
    // Copying onto itself would free the very paths about to be copied.
    if (&source == this) return *this;
    release();
    tag = source.tag;
    source_index = source.source_index;
    byte_budget = source.byte_budget;
    std::memcpy(colour, source.colour, sizeof colour);
    paint_kind = source.paint_kind;
    std::memcpy(colour2, source.colour2, sizeof colour2);
    gradient_start = source.gradient_start;
    gradient_end = source.gradient_end;
    copy_paths(paths, source.paths);
    return *this;
}

void ShapeHistory::remove_at(int32_t index) {
    if (index < 0 || index >= snapshots.count) return;
    at(index).release();
    // Ownership moves with the record bytes, so the stale last slot is cut off by the count and
    // not released. Removing index 1 of 5 moves 3 records down.
    std::memmove(snapshots.at(index), snapshots.at(index + 1),
                 static_cast<size_t>(snapshots.count - index - 1) * sizeof(ShapeSnapshot));
    snapshots.count -= 1;
}

int32_t ShapeHistory::snapshot_bytes(int32_t index) const { return at(index).point_storage_bytes() + kSnapshotBytes; }

void ShapeHistory::drop_at(int32_t index) {
    if (index < 0 || index >= snapshots.count) return;
    // The size has to be read while the snapshot still exists.
    byte_total -= snapshot_bytes(index);
    if (byte_total < 0) byte_total = 0;
    remove_at(index);
}

void ShapeHistory::drop_after_cursor() {
    // Works from the end, so no records shift. With 5 snapshots and the cursor at 2, n starts at 2
    // and indices 4 and 3 go; an empty history gives n = -1 and nothing happens.
    for (int32_t n = snapshots.count - cursor - 1; n > 0; --n) drop_at(snapshots.count - 1);
}

bool ShapeHistory::push(const VectorShape& shape, int64_t tag) {
    // Tested before the new snapshot is counted, so the push that crosses the limit still succeeds
    // and the next is refused.
    if (byte_total > kByteLimit) return false;
    drop_after_cursor();
    auto* s = static_cast<ShapeSnapshot*>(snapshots.insert_at(snapshots.count));
    if (!s) return false;
    s->init();
    s->tag = tag;
    s->source_index = shape.source_index;
    s->byte_budget = shape.byte_budget;
    std::memcpy(s->colour, shape.colour, sizeof s->colour);
    s->paint_kind = shape.paint_kind;
    std::memcpy(s->colour2, shape.colour2, sizeof s->colour2);
    s->gradient_start = shape.gradient_start;
    s->gradient_end = shape.gradient_end;
    copy_paths(s->paths, shape.paths);
    byte_total += s->point_storage_bytes();
    // The first snapshot sits at index 0, where the cursor already is; later pushes move it on to
    // the new last index.
    if (snapshots.count > 1) cursor += 1;
    // Together with the point storage this is the amount snapshot_bytes reports, so drop_at takes
    // off what was added: 10 point slots count 280 + 120 = 400.
    byte_total += kSnapshotBytes;
    return true;
}

void ShapeHistory::trim_to_latest() {
    int32_t removed = 0;
    while (snapshots.count > 1) {
        drop_at(0);
        ++removed;
    }
    // Indices shift down by one per removal: 4 snapshots with the cursor at 3 leave it at 0.
    cursor -= removed;
    if (cursor < 0) cursor = 0;
}

// Leaves the cursor and the estimate alone; clear zeroes them and copy_from overwrites them.
void ShapeHistory::free_all() {
    for (int32_t i = snapshots.count - 1; i >= 0; --i) at(i).release();
    snapshots.count = 0;
}

void ShapeHistory::clear() {
    free_all();
    cursor = 0;
    byte_total = 0;
}

void ShapeHistory::copy_from(const ShapeHistory& other) {
    if (&other == this) return;
    free_all();
    cursor = other.cursor;
    byte_total = other.byte_total;
    for (int32_t i = 0; i < other.count(); ++i) {
        auto* s = static_cast<ShapeSnapshot*>(snapshots.insert_at(snapshots.count));
        if (!s) return;
        // The slot must be a valid empty snapshot first, because copy begins by releasing the
        // paths it finds there.
        s->init();
        s->copy(other.at(i));
    }
}

// ---- The shape's side ----

void VectorShape::reset_with_history() {
    if (history) {
        delete history;
        history = nullptr;
    }
    // A refused allocation leaves history null, so users of it have to test the pointer.
    history = new (std::nothrow) ShapeHistory();
}

void VectorShape::restore_snapshot(const ShapeSnapshot& s) {
    // Leaves the list empty, so that copy_paths, which appends, rebuilds exactly the snapshot's
    // paths.
    free_paths();
    source_index = s.source_index;
    paint_kind = s.paint_kind;
    byte_budget = s.byte_budget;
    std::memcpy(colour, s.colour, sizeof colour);
    std::memcpy(colour2, s.colour2, sizeof colour2);
    gradient_start = s.gradient_start;
    gradient_end = s.gradient_end;
    copy_paths(paths, s.paths);
}

void VectorShape::copy_history_from(const VectorShape& other) {
    if (!history || !other.history) return;
    history->copy_from(*other.history);
}

void VectorShape::release_history() {
    delete history;
    history = nullptr;
}
