#pragma once
// The vector-graphics context: a caller begins a frame, sets a fill paint, builds paths from move,
// line, curve, close and winding commands and asks for a fill. The context flattens the curves,
// fixes the winding of each path, expands the result into fill triangles with an anti-aliasing
// fringe and hands it, with the paint, to a render backend through a table of callbacks. Only
// filling exists: nothing is stroked, and no text or image goes through the context.
//
// Coordinates are canvas units, y downward.
#include <cstddef>
#include <cstdint>

struct VgPaint {
    float transform[6];
    float extent[2];
    float radius;
    float feather;
    float inner_colour[4];  // red, green, blue, alpha in 0 to 1
    float outer_colour[4];
    int32_t image;  // low 16 bits: backend texture id (0 none); bit 16: mask flag
};

constexpr int32_t kVgImageMaskFlag = 0x10000;

struct VgScissor {
    float transform[6];
    float extent[2];  // -1, -1: no scissor
};

struct VgState {
    VgPaint fill;
    VgPaint stroke;
    float stroke_width;
    float miter_limit;
    int32_t line_join;
    int32_t line_cap;
    float alpha;
    float transform[6];
    VgScissor scissor;
    float font_size;
    float line_height;
    int32_t text_align;
};

enum VgPointFlag : uint8_t {
    kVgPointCorner = 0x1,
    kVgPointLeft = 0x2,
    kVgPointBevel = 0x4,
    kVgPointInnerBevel = 0x8,
};

struct VgPoint {
    float x, y;
    float dx, dy;  // unit direction to the next point
    float len;     // distance to it
    float mx, my;  // the join's extrusion
    uint8_t flags;
};

struct VgVertex {
    float x, y, u, v;
};
static_assert(sizeof(VgVertex) == 16);

struct VgPath {
    int32_t first;
    int32_t count;
    uint8_t closed;
    int32_t bevel_count;
    VgVertex* fill;
    int32_t fill_count;
    VgVertex* fringe;
    int32_t fringe_count;
    int32_t winding;  // 1 solid, 2 hole
    int32_t convex;
};

struct VgFlatCache {
    static constexpr int32_t kInitialPoints = 16384;
    static constexpr int32_t kInitialPaths = 256;
    static constexpr int32_t kInitialVertices = 36864;

    VgPoint* points;
    int32_t point_count, point_capacity;
    VgPath* paths;
    int32_t path_count, path_capacity;
    VgVertex* vertices;
    int32_t vertex_count, vertex_capacity;
    float bounds[4];  // minimum x, minimum y, maximum x, maximum y

    static VgFlatCache* create();
    static void destroy(VgFlatCache* cache);
};

// The callback table a backend implements; copied into the context at creation.
struct VgParams {
    void* user_data;
    int32_t antialias_edges;
    int32_t (*backend_create)(void* user);
    int32_t (*backend_create_texture)(void* user, int32_t kind, int32_t width, int32_t height, int32_t flags,
                                      const uint8_t* data);
    int32_t (*backend_delete_texture)(void* user, int32_t id);
    int32_t (*backend_update_texture)(void* user, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                      const uint8_t* data);
    int32_t (*backend_texture_size)(void* user, int32_t id, int32_t* width, int32_t* height);
    void (*backend_viewport)(void* user, float width, float height);
    void (*backend_cancel)(void* user);
    void (*backend_flush)(void* user);
    void (*backend_fill)(void* user, const VgPaint* paint, const VgScissor* scissor, float fringe, const float* bounds,
                         const VgPath* paths, int32_t path_count);
    void (*backend_stroke)(void* user, const VgPaint* paint, const VgScissor* scissor, float fringe, float stroke_width,
                           const VgPath* paths, int32_t path_count);
    void (*backend_triangles)(void* user, const VgPaint* paint, const VgScissor* scissor, const VgVertex* vertices,
                              int32_t count);
    void (*backend_delete)(void* user);
};

// Command kinds of the recorded path commands (one float for the kind, then its values).
enum VgCommand : int32_t {
    kVgMoveTo = 0,
    kVgLineTo = 1,
    kVgBezierTo = 2,
    kVgClose = 3,
    kVgWinding = 4,
};

constexpr int32_t kVgMaxStates = 32;
constexpr int32_t kVgInitialCommands = 4096;
constexpr float kVgCurveTolerance = 0.25f;
constexpr float kVgMergeDistance = 0.01f;
constexpr float kVgFringeWidth = 1.0f;
constexpr int32_t kVgMaxSubdivision = 10;
// Fills' fixed miter limit, the extrusion scale limit and the lower bound of the inner-bevel test.
constexpr float kVgFillMiterLimit = 2.4f;
constexpr float kVgExtrusionLimit = 600.0f;
constexpr float kVgInnerBevelFloor = 1.01f;

class VgContext {
public:
    // Null when an allocation or the backend's creation fails (the backend is then deleted).
    static VgContext* create(const VgParams& params);
    static void destroy(VgContext* context);

    void begin_frame(float width, float height, float ratio);
    void end_frame();
    void save();
    void reset();

    void fill_colour_rgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    void linear_gradient(float sx, float sy, float ex, float ey, const uint8_t inner[4], const uint8_t outer[4]);
    void radial_gradient(float cx, float cy, float inner_radius, float outer_radius, const uint8_t inner[4],
                         const uint8_t outer[4]);
    void mask_gradient(float sx, float sy, float ex, float ey, uint8_t start_alpha, uint8_t end_alpha);

    void begin_path();
    void move_to(float x, float y);
    void line_to(float x, float y);
    void bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void quad_to(float cx, float cy, float x, float y);
    void close_path();
    void set_winding(int32_t winding);
    void fill();

    // The steps of a fill, exposed for the tessellation tests.
    void flatten_commands();
    void analyse_corners(float w);
    // False when the vertex array cannot hold the budget (nothing is drawn).
    bool build_fill_geometry(float w);

    VgState& state() { return states[state_count - 1]; }

    VgParams params;
    float* commands;
    int32_t command_count;
    int32_t command_capacity;
    float pen_x, pen_y;
    VgState states[kVgMaxStates];
    int32_t state_count;
    VgFlatCache* cache;
    float curve_tolerance;
    float merge_distance;
    float fringe_width;
    float pixel_ratio;
    int32_t draw_calls;
    int32_t fill_triangles;

private:
    void record_commands(const float* values, int32_t n);
    void add_point(float x, float y, uint8_t flags);
    void add_path();
    void subdivide_cubic(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int32_t level,
                         uint8_t flags);
    void emit_bevel_vertices(VgVertex*& out, const VgPoint& p0, const VgPoint& p1, float wl, float wr, float ul);
    void finish_paint(VgPaint& paint);
};

// t = t followed by s.
void vg_transform_multiply(float* t, const float* s);
// 1, or 0 with the identity when t is not invertible.
int32_t vg_transform_inverse(float* out, const float* t);
void vg_transform_identity(float* t);
