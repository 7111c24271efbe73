#pragma once
// Editable vector shapes: closed paths of points joined by straight, quadratic or cubic segments,
// filled with one paint (a solid colour, a linear or a radial gradient). A shape is stored and
// exchanged as shape commands of the compact path stream, whose byte size bounds every edit: an
// edit that would make the stream reach the shape's byte budget is refused.
//
// Every stored coordinate and control value is clamped into [0, kMaxCoordinate].
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "vector/shapes/path_stream.h"

class ShapeHistory;
struct ShapeSnapshot;
class TextureResource;

enum SegmentKind : int32_t { kSegmentLine = 0, kSegmentQuad = 1, kSegmentCubic = 2 };
enum PaintKind : int32_t { kPaintSolid = 0, kPaintLinear = 1, kPaintRadial = 2 };

struct ShapePoint2 {
    float x, y;
};

struct VectorPoint {
    float x, y;  // the segment's end point
    float control1_x, control1_y;  // belongs to the segment's start
    float control2_x, control2_y;  // belongs to its end
    int32_t kind;  // SegmentKind; only the low byte is significant
};
static_assert(sizeof(VectorPoint) == 28);

struct VectorPath {
    DynArray<sizeof(VectorPoint)> points;  // after the start point
    int32_t line_count;
    int32_t quad_count;
    int32_t cubic_count;
    ShapePoint2 start;  // also the end of the closing segment
    ShapePoint2 closing_control1;
    ShapePoint2 closing_control2;
    int32_t closing_kind;
    uint8_t started;
    uint8_t solid;  // 1 solid, 0 hole

    static void init(VectorPath* path);
    int32_t point_count() const { return points.count; }
    VectorPoint& point(int32_t i) const { return points.as<VectorPoint>(i); }
};

class VectorShape {
public:
    // The colour a new shape fills with: opaque white.
    static constexpr float kInitialColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    VectorShape();
    ~VectorShape() { destroy(); }
    VectorShape(const VectorShape&) = delete;
    VectorShape& operator=(const VectorShape&) = delete;

    void reset();
    // Releases the render target and the history, frees the paths.
    void destroy();
    // A fresh empty history (the old one freed).
    void reset_with_history();
    // The snapshot's state and deep copies of its paths; revision, render target and history
    // stay as they are.
    void restore_snapshot(const ShapeSnapshot& snapshot);
    // When both shapes have a history, this one becomes a copy of the other's.
    void copy_history_from(const VectorShape& other);
    void release_history();
    int32_t encoded_size() const;

    bool line_to(float x, float y, int32_t path);
    bool insert_line(float x, float y, int32_t index, int32_t path);
    bool quad_to(float x, float y, float cx, float cy, int32_t path);
    bool insert_quad(float x, float y, float cx, float cy, int32_t index, int32_t path);
    bool bezier_to(ShapePoint2 end, ShapePoint2 c1, ShapePoint2 c2, int32_t path);
    bool insert_bezier(ShapePoint2 end, ShapePoint2 c1, ShapePoint2 c2, int32_t index, int32_t path);
    void remove_point(int32_t index, int32_t path);
    void move_to(float x, float y, int32_t path);
    void clear_path_start(int32_t path);
    void set_closing_kind(int32_t kind, int32_t path);
    void set_closing_control1(ShapePoint2 p, int32_t path);
    void set_closing_control2(ShapePoint2 p, int32_t path);
    void set_point_position(int32_t index, ShapePoint2 p, int32_t path);
    void set_point_control1(int32_t index, ShapePoint2 p, int32_t path);
    void set_point_control2(int32_t index, ShapePoint2 p, int32_t path);
    // The point of an existing path, or null (indices outside the paths and points are refused).
    const VectorPoint* point_at(int32_t index, int32_t path) const;
    int32_t segment_count(int32_t path) const;
    int32_t nearest_point(ShapePoint2 query, int32_t path) const;
    void set_fill_colour(const float colour[4]);
    void set_gradient_start(ShapePoint2 p);
    void set_gradient_end(ShapePoint2 p);
    // Refuses kinds outside 0-2 (the writer has no stream for them) and changes that would
    // reach the budget.
    bool set_paint_kind(int32_t kind);

    // Writes the shape commands; out must hold encoded_size() bytes.
    void encode(uint8_t* out) const;
    // Reads shape commands into the shape (normally reset first); true when an end-of-shape
    // command was read.
    bool decode_compact(const uint8_t* bytes, uint32_t length, int32_t source);

    int32_t path_count() const { return paths.count; }
    VectorPath& path_ref(int32_t i) const { return paths.as<VectorPath>(i); }
    bool has_path(int32_t i) const { return i >= 0 && i < paths.count; }

    int32_t revision = 0;
    int32_t source_index = -1;
    int32_t byte_budget = 0;
    float colour[4];
    int32_t paint_kind = kPaintSolid;
    float colour2[4] = {};
    ShapePoint2 gradient_start{};
    ShapePoint2 gradient_end{};
    DynArray<sizeof(VectorPath)> paths;
    TextureResource* render_target = nullptr;
    ShapeHistory* history = nullptr;

private:
    bool add_point(int32_t path, int32_t index, int32_t kind, int32_t cost, ShapePoint2 end, ShapePoint2 c1,
                   ShapePoint2 c2);
    void add_empty_path();
    void free_paths();
};

float clamp_coordinate(float v);
// A change counter (a shape's or a document's revision) one step on. Scripts may set a revision to
// any int32: the step after 2^31 - 1 is -2^31, so that the count still changes with each change.
inline void count_revision(int32_t& revision) { revision = static_cast<int32_t>(static_cast<uint32_t>(revision) + 1u); }
