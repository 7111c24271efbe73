/*
 * Turns path commands into flattened outlines and hands them, with a paint, to a backend reached
 * through a table of callbacks. Path calls append to a float command buffer in already transformed
 * coordinates; fill() flattens that buffer into the points and paths of the shared cache, has the
 * fill geometry built from them and passes the result on. Paints, transform and alpha come from
 * the top of a state stack, which begin_frame() restarts. A shape starts with begin_path(), which
 * empties both the commands and the cache, and a frame ends with end_frame(), which asks the
 * backend to flush.
 */
#include "vector/vg/vg_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "script/binding/heap.h"

namespace {

constexpr float kGradientLength = 100000.0f;
constexpr float kDirectionEpsilon = 0.0001f;
constexpr double kInverseEpsilon = 1e-6;
constexpr float kSegmentEpsilon = 1e-6f;
// The colours a reset state paints with: white fills, black strokes (never drawn).
constexpr float kResetFill[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kResetStroke[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Resizes an array to hold wanted elements. On failure the pointer and capacity keep their old
// values, so the caller can drop the new item and carry on. The block may move, so references into
// the array must not be used after a successful call, and T has to be a type that survives being
// moved as raw bytes.
template <typename T>
bool grow(T*& array, int32_t& capacity, int32_t wanted) {
    void* p = engine_heap().reallocate(array, sizeof(T) * static_cast<size_t>(wanted));
    if (!p) return false;
    array = static_cast<T*>(p);
    capacity = wanted;
    return true;
}

// Inner and outer colour are equal, so the gradient fields have no visible effect and the paint
// needs no finish_paint() call.
void solid_paint(VgPaint& p, const float colour[4]) {
    std::memset(&p, 0, sizeof p);
    vg_transform_identity(p.transform);
    p.radius = 0.0f;
    p.feather = 1.0f;
    std::memcpy(p.inner_colour, colour, 16);
    std::memcpy(p.outer_colour, colour, 16);
}

void colour_of(float out[4], const uint8_t bytes[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(bytes[i]) / 255.0f;
}

// Compares squares to avoid a square root. The test is strict, so a tolerance of 0 matches
// nothing, not even two identical points.
bool near_point(float x1, float y1, float x2, float y2, float tolerance) {
    const float dx = x2 - x1, dy = y2 - y1;
    return dx * dx + dy * dy < tolerance * tolerance;
}

}  // namespace

void vg_transform_identity(float* t) {
    t[0] = 1.0f;
    t[1] = 0.0f;
    t[2] = 0.0f;
    t[3] = 1.0f;
    t[4] = 0.0f;
    t[5] = 0.0f;
}

// Sets t to "t first, then s": a translation by (10, 0) multiplied by a scale of 2 ends with t[4]
// = 20. The even elements wait in temporaries because the odd ones are still computed from their
// old values. s must not be the same array as t.
void vg_transform_multiply(float* t, const float* s) {
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

// Works in double because the products in the determinant can nearly cancel. A determinant within
// 1e-6 of zero counts as singular, giving the identity and 0; a uniform scale of 0.0005 already
// falls there, its determinant being 2.5e-7. out must not be t, since t[0] is read after out[0] is
// written.
int32_t vg_transform_inverse(float* out, const float* t) {
    const double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[2]) * t[1];
    if (det > -kInverseEpsilon && det < kInverseEpsilon) {
        vg_transform_identity(out);
        return 0;
    }
    const double inv = 1.0 / det;
    out[0] = static_cast<float>(t[3] * inv);
    out[2] = static_cast<float>(-t[2] * inv);
    out[4] = static_cast<float>((static_cast<double>(t[2]) * t[5] - static_cast<double>(t[3]) * t[4]) * inv);
    out[1] = static_cast<float>(-t[1] * inv);
    out[3] = static_cast<float>(t[0] * inv);
    out[5] = static_cast<float>((static_cast<double>(t[1]) * t[4] - static_cast<double>(t[0]) * t[5]) * inv);
    return 1;
}

VgFlatCache* VgFlatCache::create() {
    auto* c = static_cast<VgFlatCache*>(engine_heap().allocate(sizeof(VgFlatCache)));
    if (!c) return nullptr;
    // Null pointers let destroy() release a half-built cache when one of the three allocations
    // below fails.
    std::memset(c, 0, sizeof *c);
    c->points = static_cast<VgPoint*>(engine_heap().allocate(sizeof(VgPoint) * kInitialPoints));
    c->paths = static_cast<VgPath*>(engine_heap().allocate(sizeof(VgPath) * kInitialPaths));
    c->vertices = static_cast<VgVertex*>(engine_heap().allocate(sizeof(VgVertex) * kInitialVertices));
    if (!c->points || !c->paths || !c->vertices) {
        destroy(c);
        return nullptr;
    }
    c->point_capacity = kInitialPoints;
    c->path_capacity = kInitialPaths;
    c->vertex_capacity = kInitialVertices;
    return c;
}

void VgFlatCache::destroy(VgFlatCache* c) {
    if (!c) return;
    if (c->points) engine_heap().free(c->points);
    if (c->paths) engine_heap().free(c->paths);
    if (c->vertices) engine_heap().free(c->vertices);
    engine_heap().free(c);
}

// Takes over params.user_data from the moment of the call: each failure path runs backend_delete
// on it, even when backend_create itself reported failure, so a caller that gets null must not
// release it again.
VgContext* VgContext::create(const VgParams& params) {
    auto* ctx = static_cast<VgContext*>(engine_heap().allocate(sizeof(VgContext)));
    if (!ctx) {
        if (params.backend_delete) params.backend_delete(params.user_data);
        return nullptr;
    }
    std::memset(static_cast<void*>(ctx), 0, sizeof(VgContext));
    ctx->params = params;
    ctx->commands = static_cast<float*>(engine_heap().allocate(sizeof(float) * kVgInitialCommands));
    ctx->command_capacity = ctx->commands ? kVgInitialCommands : 0;
    ctx->cache = VgFlatCache::create();
    if (!ctx->commands || !ctx->cache) {
        destroy(ctx);
        return nullptr;
    }
    // save() has to come first: it raises the count to one, which gives reset() a state to fill.
    ctx->save();
    ctx->reset();
    ctx->curve_tolerance = kVgCurveTolerance;
    ctx->merge_distance = kVgMergeDistance;
    ctx->fringe_width = kVgFringeWidth;
    ctx->pixel_ratio = 1.0f;
    if (!ctx->params.backend_create || ctx->params.backend_create(ctx->params.user_data) == 0) {
        destroy(ctx);
        return nullptr;
    }
    return ctx;
}

void VgContext::destroy(VgContext* ctx) {
    if (!ctx) return;
    if (ctx->commands) engine_heap().free(ctx->commands);
    VgFlatCache::destroy(ctx->cache);
    // The callback is read from the context, so the context's own memory is freed last.
    if (ctx->params.backend_delete) ctx->params.backend_delete(ctx->params.user_data);
    engine_heap().free(ctx);
}

// Drops states left over from the previous frame and rescales the pixel-based lengths. At a ratio
// of 2 the fringe is 0.5 wide and curves are flattened to half the tolerance, so edges stay
// equally fine in device pixels. ratio is a divisor and must not be zero.
void VgContext::begin_frame(float width, float height, float ratio) {
    state_count = 0;
    save();
    reset();
    pixel_ratio = ratio;
    fringe_width = 1.0f / ratio;
    curve_tolerance = kVgCurveTolerance / ratio;
    merge_distance = kVgMergeDistance / ratio;
    if (params.backend_viewport) params.backend_viewport(params.user_data, width, height);
    draw_calls = 0;
    fill_triangles = 0;
}

void VgContext::end_frame() {
    if (params.backend_flush) params.backend_flush(params.user_data);
}

// Pushes a copy of the top state. The first push has nothing to copy and leaves the slot as it
// was, which is why reset() follows it in create() and begin_frame(). With the stack full the call
// does nothing.
void VgContext::save() {
    if (state_count >= kVgMaxStates) return;
    if (state_count > 0) states[state_count] = states[state_count - 1];
    ++state_count;
}

void VgContext::reset() {
    VgState& s = state();
    std::memset(&s, 0, sizeof s);
    solid_paint(s.fill, kResetFill);
    solid_paint(s.stroke, kResetStroke);
    s.stroke_width = 1.0f;
    s.miter_limit = 10.0f;
    s.line_join = 4;  // miter
    s.line_cap = 0;   // butt
    s.alpha = 1.0f;
    vg_transform_identity(s.transform);
    s.scissor.extent[0] = s.scissor.extent[1] = -1.0f;
    s.font_size = 16.0f;
    s.line_height = 1.0f;
    s.text_align = 65;
}

void VgContext::fill_colour_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t bytes[4] = {r, g, b, a};
    float c[4];
    colour_of(c, bytes);
    solid_paint(state().fill, c);
}

// Appends the current transform to the paint's own, fixing the gradient in place: later changes to
// the state's transform do not move it.
void VgContext::finish_paint(VgPaint& paint) { vg_transform_multiply(paint.transform, state().transform); }

// Builds the gradient as one feathered edge of a huge box whose other edges lie far away. From (0,
// 0) to (0, 100) the box is centred at y = -100000 with a half height of 100050, so its edge falls
// at y = 50, midway, and the feather of 100 equals the whole distance.
void VgContext::linear_gradient(float sx, float sy, float ex, float ey, const uint8_t inner[4], const uint8_t outer[4]) {
    VgPaint& p = state().fill;
    std::memset(&p, 0, sizeof p);
    float dx = ex - sx, dy = ey - sy;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > kDirectionEpsilon) {
        dx /= d;
        dy /= d;
    } else {
        // Start and end practically coincide, so there is no direction to normalise; pointing down
        // the y axis avoids a division by zero.
        dx = 0.0f;
        dy = 1.0f;
    }
    p.transform[0] = dy;
    p.transform[1] = -dx;
    p.transform[2] = dx;
    p.transform[3] = dy;
    p.transform[4] = sx - dx * kGradientLength;
    p.transform[5] = sy - dy * kGradientLength;
    p.extent[0] = kGradientLength;
    p.extent[1] = kGradientLength + d * 0.5f;
    p.radius = 0.0f;
    p.feather = std::max(1.0f, d);
    colour_of(p.inner_colour, inner);
    colour_of(p.outer_colour, outer);
    finish_paint(p);
}

// Describes the circle as a box whose corner radius equals its half size. Radii 10 and 30 give r =
// 20, midway between them, and a feather of 20; the feather is kept at 1 or more so that equal
// radii do not make it zero.
void VgContext::radial_gradient(float cx, float cy, float inner_radius, float outer_radius, const uint8_t inner[4],
                                const uint8_t outer[4]) {
    VgPaint& p = state().fill;
    std::memset(&p, 0, sizeof p);
    const float r = (inner_radius + outer_radius) * 0.5f;
    vg_transform_identity(p.transform);
    p.transform[4] = cx;
    p.transform[5] = cy;
    p.extent[0] = p.extent[1] = r;
    p.radius = r;
    p.feather = std::max(1.0f, outer_radius - inner_radius);
    colour_of(p.inner_colour, inner);
    colour_of(p.outer_colour, outer);
    finish_paint(p);
}

void VgContext::mask_gradient(float sx, float sy, float ex, float ey, uint8_t start_alpha, uint8_t end_alpha) {
    const uint8_t inner[4] = {0, 0, 0, start_alpha}, outer[4] = {0, 0, 0, end_alpha};
    linear_gradient(sx, sy, ex, ey, inner, outer);
    // Has to follow linear_gradient(), which clears the whole paint, image included.
    state().fill.image = kVgImageMaskFlag;
}

void VgContext::begin_path() {
    command_count = 0;
    cache->point_count = 0;
    cache->path_count = 0;
}

// Appends commands, each a kind stored as a float followed by its coordinates, and transforms the
// copies in place. Points therefore keep the transform in force when they were recorded. If the
// buffer cannot grow, the commands are dropped and the pen stays put.
void VgContext::record_commands(const float* values, int32_t n) {
    if (command_count + n > command_capacity) {
        // Adds half the old capacity as headroom so that growth stays rare: 99 values used of 100
        // and 3 more wanted gives 102 + 50 = 152.
        if (!grow(commands, command_capacity, command_count + n + command_capacity / 2)) return;
    }
    const int32_t kind = static_cast<int32_t>(values[0]);
    if (kind != kVgClose && kind != kVgWinding) {
        // The pen keeps the untransformed end point, because quad_to() mixes it with coordinates
        // that have not been transformed yet. Close and winding carry no point and must leave it
        // alone.
        pen_x = values[n - 2];
        pen_y = values[n - 1];
    }
    float* out = commands + command_count;
    std::memcpy(out, values, sizeof(float) * static_cast<size_t>(n));
    const float* t = state().transform;
    auto transform_point = [t](float* p) {
        const float x = p[0], y = p[1];
        p[0] = x * t[0] + y * t[2] + t[4];
        p[1] = x * t[1] + y * t[3] + t[5];
    };
    int32_t i = 0;
    while (i < n) {
        switch (static_cast<int32_t>(out[i])) {
        case kVgMoveTo:
        case kVgLineTo:
            transform_point(out + i + 1);
            i += 3;
            break;
        case kVgBezierTo:
            transform_point(out + i + 1);
            transform_point(out + i + 3);
            transform_point(out + i + 5);
            i += 7;
            break;
        case kVgClose: i += 1; break;
        case kVgWinding: i += 2; break;
        default: i += 1; break;
        }
    }
    command_count += n;
}

void VgContext::move_to(float x, float y) {
    const float v[] = {static_cast<float>(kVgMoveTo), x, y};
    record_commands(v, 3);
}

void VgContext::line_to(float x, float y) {
    const float v[] = {static_cast<float>(kVgLineTo), x, y};
    record_commands(v, 3);
}

void VgContext::bezier_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    const float v[] = {static_cast<float>(kVgBezierTo), c1x, c1y, c2x, c2y, x, y};
    record_commands(v, 7);
}

// Raises the quadratic to an equivalent cubic by moving two thirds of the way from each end
// towards the control point. From (0, 0) through (3, 3) to (6, 0) the cubic's controls are (2, 2)
// and (4, 2).
void VgContext::quad_to(float cx, float cy, float x, float y) {
    constexpr float k = 2.0f / 3.0f;
    const float x0 = pen_x, y0 = pen_y;
    const float v[] = {static_cast<float>(kVgBezierTo), x0 + k * (cx - x0), y0 + k * (cy - y0), x + k * (cx - x),
                       y + k * (cy - y), x, y};
    record_commands(v, 7);
}

void VgContext::close_path() {
    const float v[] = {static_cast<float>(kVgClose)};
    record_commands(v, 1);
}

void VgContext::set_winding(int32_t winding) {
    const float v[] = {static_cast<float>(kVgWinding), static_cast<float>(winding)};
    record_commands(v, 2);
}

// Opens a path at the current end of the shared point array. Points are added to the newest path
// alone, so each path's points stay contiguous from first.
void VgContext::add_path() {
    VgFlatCache& c = *cache;
    if (c.path_count + 1 > c.path_capacity) {
        if (!grow(c.paths, c.path_capacity, c.path_count + 1 + c.path_capacity / 2)) return;
    }
    VgPath& p = c.paths[c.path_count++];
    std::memset(&p, 0, sizeof p);
    p.first = c.point_count;
    p.winding = 1;
}

void VgContext::add_point(float x, float y, uint8_t flags) {
    VgFlatCache& c = *cache;
    if (c.path_count == 0) return;
    VgPath& path = c.paths[c.path_count - 1];
    // The check on path.count keeps the first point of a path from merging with the last point of
    // the path before it. A merged point still passes its flags on, so a corner is not lost.
    if (path.count > 0 && c.point_count > 0) {
        VgPoint& last = c.points[c.point_count - 1];
        if (near_point(last.x, last.y, x, y, merge_distance)) {
            last.flags |= flags;
            return;
        }
    }
    if (c.point_count + 1 > c.point_capacity) {
        if (!grow(c.points, c.point_capacity, c.point_count + 1 + c.point_capacity / 2)) return;
    }
    VgPoint& p = c.points[c.point_count++];
    std::memset(&p, 0, sizeof p);
    p.x = x;
    p.y = y;
    p.flags = flags;
    ++path.count;
}

// Splits the curve at its midpoint until it is flat enough, then adds just the end point; the
// start is expected to be in the cache already.
void VgContext::subdivide_cubic(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                int32_t level, uint8_t flags) {
    if (level > kVgMaxSubdivision) return;
    const float dx = x4 - x1, dy = y4 - y1;
    const float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    const float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    // d2 and d3 are the control points' distances from the chord times the chord's length, so
    // comparing against the squared length avoids a division. For a chord from (0, 0) to (10, 0)
    // with controls (3, 1) and (7, 1), both are 10 and 400 is tested against 100 times the
    // tolerance. When both ends coincide the two sides are 0 and the strict test forces a split,
    // so a loop does not collapse to a point.
    if ((d2 + d3) * (d2 + d3) < curve_tolerance * (dx * dx + dy * dy)) {
        add_point(x4, y4, flags);
        return;
    }
    const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    const float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    const float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    const float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
    const float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    const float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;
    // The midpoint is an interior point of a smooth curve and gets no corner flag; the caller's
    // flags go to the true end through the second half.
    subdivide_cubic(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0);
    subdivide_cubic(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, flags);
}

// Runs once per shape: a cache that already holds paths is reused until begin_path() clears it, so
// commands recorded after a first fill are not picked up. The second half closes paths, fixes
// their direction and computes edge vectors and bounds.
void VgContext::flatten_commands() {
    VgFlatCache& c = *cache;
    if (c.path_count > 0) return;
    int32_t i = 0;
    while (i < command_count) {
        const int32_t kind = static_cast<int32_t>(commands[i]);
        switch (kind) {
        case kVgMoveTo:
            add_path();
            add_point(commands[i + 1], commands[i + 2], kVgPointCorner);
            i += 3;
            break;
        case kVgLineTo:
            add_point(commands[i + 1], commands[i + 2], kVgPointCorner);
            i += 3;
            break;
        case kVgBezierTo:
            if (c.point_count > 0 && c.path_count > 0 && c.paths[c.path_count - 1].count > 0) {
                const VgPoint& last = c.points[c.point_count - 1];
                // The start point is passed by value, which matters because add_point() may move
                // the point array during the recursion.
                subdivide_cubic(last.x, last.y, commands[i + 1], commands[i + 2], commands[i + 3], commands[i + 4],
                                commands[i + 5], commands[i + 6], 0, kVgPointCorner);
            }
            i += 7;
            break;
        case kVgClose:
            if (c.path_count > 0) c.paths[c.path_count - 1].closed = 1;
            i += 1;
            break;
        case kVgWinding:
            if (c.path_count > 0) c.paths[c.path_count - 1].winding = static_cast<int32_t>(commands[i + 1]);
            i += 2;
            break;
        default: i += 1; break;
        }
    }

    // Starts inverted so that the first point sets all four sides; with no points the bounds stay
    // inverted.
    c.bounds[0] = c.bounds[1] = 1e6f;
    c.bounds[2] = c.bounds[3] = -1e6f;
    for (int32_t j = 0; j < c.path_count; ++j) {
        VgPath& path = c.paths[j];
        VgPoint* pts = c.points + path.first;
        if (path.count == 0) continue;
        // A path whose end comes back to its start is closed; one point is a closed path of one.
        if (near_point(pts[path.count - 1].x, pts[path.count - 1].y, pts[0].x, pts[0].y, merge_distance)) {
            // The closing edge already leads back to the first point, so the duplicate goes: a
            // square recorded with five points keeps four. The cache's point_count is left alone,
            // so the first index of later paths stays valid.
            if (path.count > 1) --path.count;
            path.closed = 1;
        }
        // Sums a fan of triangles for the signed area and reverses the points if its sign
        // disagrees with the winding. (0, 0), (1, 0), (1, 1) gives -0.5, so winding 1 reverses it
        // and winding 2 keeps it.
        if (path.count > 2) {
            float area = 0.0f;
            for (int32_t k = 2; k < path.count; ++k) {
                const VgPoint &a = pts[0], &b = pts[k - 1], &p = pts[k];
                area += (p.x - a.x) * (b.y - a.y) - (b.x - a.x) * (p.y - a.y);
            }
            area *= 0.5f;
            if ((path.winding == 1 && area < 0.0f) || (path.winding == 2 && area > 0.0f)) std::reverse(pts, pts + path.count);
        }
        // Comes after the reversal, since that changes which point follows which. The modulo makes
        // the last point's edge lead back to the first.
        for (int32_t k = 0; k < path.count; ++k) {
            VgPoint& p0 = pts[k];
            const VgPoint& p1 = pts[(k + 1) % path.count];
            p0.dx = p1.x - p0.x;
            p0.dy = p1.y - p0.y;
            p0.len = std::sqrt(p0.dx * p0.dx + p0.dy * p0.dy);
            // Coincident points, including a path of one point, have no direction; skipping the
            // division keeps NaN out of dx and dy.
            if (p0.len > kSegmentEpsilon) {
                p0.dx /= p0.len;
                p0.dy /= p0.len;
            }
            c.bounds[0] = std::min(c.bounds[0], p0.x);
            c.bounds[1] = std::min(c.bounds[1], p0.y);
            c.bounds[2] = std::max(c.bounds[2], p0.x);
            c.bounds[3] = std::max(c.bounds[3], p0.y);
        }
    }
}

void VgContext::fill() {
    flatten_commands();
    if (!build_fill_geometry(params.antialias_edges ? fringe_width : 0.0f)) return;
    // Works on a copy so that the state's alpha is not multiplied into the stored paint again on
    // each fill.
    VgPaint paint = state().fill;
    paint.inner_colour[3] *= state().alpha;
    paint.outer_colour[3] *= state().alpha;
    if (params.backend_fill)
        params.backend_fill(params.user_data, &paint, &state().scissor, fringe_width, cache->bounds, cache->paths,
                            cache->path_count);
    for (int32_t i = 0; i < cache->path_count; ++i) {
        const VgPath& p = cache->paths[i];
        // A fan or strip of n vertices makes n - 2 triangles: 6 fill and 10 fringe vertices add 4
        // + 8 = 12.
        fill_triangles += p.fill_count - 2 + p.fringe_count - 2;
        draw_calls += 2;
    }
}
