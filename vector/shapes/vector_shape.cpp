/*
 * Edits a filled shape made of paths and converts it to and from the compact stream. The
 * point-adding calls all pass through add_point, which checks the byte budget, keeps the per-kind
 * counters in step and clamps coordinates. encoded_size computes the stream's length from those
 * counters, and encode then writes that layout, so the two must change together. The segment back
 * to a path's start is not a stored point: encode writes it from the closing fields, and
 * decode_compact recognises it by its end lying near the start.
 */
#include "vector/shapes/vector_shape.h"

#include <cmath>
#include <cstring>
#include <new>

#include "render/texture_resource.h"

namespace {

// Larger than any distance inside the coordinate space, whose diagonal is about 7,071, so the
// first point compared replaces it.
constexpr float kNearestBound = 1.0e30f;

// Opcode byte plus operands: 1 + 4 for a line, 1 + 8 for a quad, 1 + 12 for a cubic. They have to
// agree with what put_segment writes.
int32_t closing_length(int32_t kind) { return kind == kSegmentQuad ? 9 : kind == kSegmentCubic ? 13 : 5; }

ShapePoint2 clamped(ShapePoint2 p) { return {clamp_coordinate(p.x), clamp_coordinate(p.y)}; }

ShapePoint2 read_point(const uint8_t* p) { return {decode_coordinate(p), decode_coordinate(p + 2)}; }

void read_colour(float out[4], const uint8_t* p) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(p[i]) * kPathColourScale;
}

// Takes four bytes, x before y, and returns the position behind them so that writes can be
// chained.
uint8_t* put_point(uint8_t* out, float x, float y) {
    write_be16(out, encode_coordinate(x));
    write_be16(out + 2, encode_coordinate(y));
    return out + 4;
}

uint8_t* put_colour(uint8_t* out, const float c[4]) {
    for (int i = 0; i < 4; ++i) *out++ = encode_colour(c[i]);
    return out;
}

// One segment command: 05 end, 04 end control1, 0C end control1 control2; others nothing.
uint8_t* put_segment(uint8_t* out, int32_t kind, ShapePoint2 end, ShapePoint2 c1, ShapePoint2 c2) {
    // Only the low byte of the kind selects the command, as in remove_point.
    switch (kind & 0xFF) {
    case kSegmentLine:
        *out++ = kOpLineTo;
        return put_point(out, end.x, end.y);
    case kSegmentQuad:
        *out++ = kOpQuadTo;
        out = put_point(out, end.x, end.y);
        return put_point(out, c1.x, c1.y);
    case kSegmentCubic:
        *out++ = kOpBezierTo;
        out = put_point(out, end.x, end.y);
        out = put_point(out, c1.x, c1.y);
        return put_point(out, c2.x, c2.y);
    default:
        return out;
    }
}

// Writes `c` (its callers clamp it) into one coordinate pair of a stored point (the point is the
// shape's own, reached through its read-only lookup).
void set_point_pair(const VectorPoint* q, ShapePoint2 c, float VectorPoint::*x, float VectorPoint::*y) {
    auto* m = const_cast<VectorPoint*>(q);
    m->*x = c.x;
    m->*y = c.y;
}

}  // namespace

// The negated comparison catches NaN as well as values that are too large; v == v then tells them
// apart. 6000 becomes 5000, NaN becomes 0 and -3 becomes 0.
float clamp_coordinate(float v) {
    if (!(v <= kMaxCoordinate)) v = v == v ? kMaxCoordinate : 0.0f;
    return v < 0.0f ? 0.0f : v;
}

// Works on raw list slots, so it sets up the whole record. Paths start out solid; a hole has to be
// asked for.
void VectorPath::init(VectorPath* path) {
    std::memset(path, 0, sizeof *path);
    path->points.init(-1);
    path->solid = 1;
}

VectorShape::VectorShape() {
    std::memcpy(colour, kInitialColour, sizeof colour);
    paths.init(-1);
    add_empty_path();
}

void VectorShape::add_empty_path() {
    auto* p = static_cast<VectorPath*>(paths.insert_at(paths.count));
    if (!p) throw std::bad_alloc();  // the shape keeps the paths it had
    VectorPath::init(p);
}

// Frees each path's points but keeps the list's own storage for reuse; destroy gives that back
// too.
void VectorShape::free_paths() {
    for (int32_t i = 0; i < paths.count; ++i) path_ref(i).points.release();
    paths.count = 0;
}

// Ends with one empty path, the one decode_compact fills on its first move command. The fill
// colour, byte budget and history are not touched.
void VectorShape::reset() {
    free_paths();
    source_index = -1;
    add_empty_path();
    paint_kind = kPaintSolid;
    std::memset(colour2, 0, sizeof colour2);
    gradient_start = gradient_end = {};
}

void VectorShape::destroy() {
    if (render_target) {
        // A target without an owner is only forgotten; one with an owner is handed back to it.
        if (render_target->owner) render_target->owner->release(render_target);
        render_target = nullptr;
    }
    release_history();
    // Must come before paths.release(), since the point arrays can be found only through the list.
    free_paths();
    paths.release();
}

// Counts the begin byte, then per path 5 bytes of move command, 1 solid or hole byte, the segments
// and the closing segment, which exists only when the path has points. A solid path with three
// lines and a line closing gives 1 + 6 + 15 + 5 + 8 = 35.
int32_t VectorShape::encoded_size() const {
    int32_t size = 1;
    for (int32_t i = 0; i < paths.count; ++i) {
        const VectorPath& p = path_ref(i);
        size += 6 + 5 * p.line_count + 9 * p.quad_count + 13 * p.cubic_count;
        if (p.points.count > 0) size += closing_length(p.closing_kind);
    }
    // Close path, fill and end shape take 3 bytes; a solid colour adds 5 for a total of 8, a
    // gradient adds 17 for a total of 20.
    return size + (paint_kind == kPaintLinear || paint_kind == kPaintRadial ? 20 : 8);
}

// `cost` is the operand bytes without the opcode, and index may equal the point count, which
// appends. Returns false before anything changes when the path, the index, the budget or the
// allocation fails.
bool VectorShape::add_point(int32_t path, int32_t index, int32_t kind, int32_t cost, ShapePoint2 end, ShapePoint2 c1,
                            ShapePoint2 c2) {
    if (!has_path(path)) return false;
    // Leaving the opcode out of cost is balanced by >=. On a path that already has points, a line
    // added at size 35 makes 40 bytes: a budget of 40 passes (39 >= 40 is false) and 39 refuses.
    if (encoded_size() + cost >= byte_budget) return false;
    VectorPath& p = path_ref(path);
    if (index < 0 || index > p.points.count) return false;
    auto* slot = static_cast<VectorPoint*>(p.points.insert_at(index));
    if (!slot) return false;
    // Counted only once the slot exists, so the counters match the stored points that encoded_size
    // relies on.
    if (kind == kSegmentLine) ++p.line_count;
    if (kind == kSegmentQuad) ++p.quad_count;
    if (kind == kSegmentCubic) ++p.cubic_count;
    const ShapePoint2 e = clamped(end);
    // Control points the kind doesn't use are stored as zero, whatever the caller passed.
    const ShapePoint2 a = kind == kSegmentLine ? ShapePoint2{} : clamped(c1);
    const ShapePoint2 b = kind == kSegmentCubic ? clamped(c2) : ShapePoint2{};
    *slot = VectorPoint{e.x, e.y, a.x, a.y, b.x, b.y, kind};
    count_revision(revision);
    return true;
}

bool VectorShape::line_to(float x, float y, int32_t path) {
    // has_path must be tested here as well, because path_ref is evaluated for the argument before
    // add_point could check it.
    return has_path(path) && add_point(path, path_ref(path).points.count, kSegmentLine, 4, {x, y}, {}, {});
}
bool VectorShape::insert_line(float x, float y, int32_t index, int32_t path) {
    return add_point(path, index, kSegmentLine, 4, {x, y}, {}, {});
}
bool VectorShape::quad_to(float x, float y, float cx, float cy, int32_t path) {
    return has_path(path) && add_point(path, path_ref(path).points.count, kSegmentQuad, 8, {x, y}, {cx, cy}, {});
}
bool VectorShape::insert_quad(float x, float y, float cx, float cy, int32_t index, int32_t path) {
    return add_point(path, index, kSegmentQuad, 8, {x, y}, {cx, cy}, {});
}
bool VectorShape::bezier_to(ShapePoint2 end, ShapePoint2 c1, ShapePoint2 c2, int32_t path) {
    return has_path(path) && add_point(path, path_ref(path).points.count, kSegmentCubic, 12, end, c1, c2);
}
bool VectorShape::insert_bezier(ShapePoint2 end, ShapePoint2 c1, ShapePoint2 c2, int32_t index, int32_t path) {
    return add_point(path, index, kSegmentCubic, 12, end, c1, c2);
}

void VectorShape::remove_point(int32_t index, int32_t path) {
    if (!has_path(path)) return;
    VectorPath& p = path_ref(path);
    if (index < 0 || index >= p.points.count) return;
    // Read before the memmove, which overwrites this record with the next one.
    const int32_t kind = p.point(index).kind & 0xFF;
    std::memmove(p.points.at(index), p.points.at(index + 1),
                 sizeof(VectorPoint) * static_cast<size_t>(p.points.count - index - 1));
    --p.points.count;
    // Lowering the counter also gives the segment's bytes back to the budget, as encoded_size is
    // computed afresh on each call.
    if (kind == kSegmentLine) --p.line_count;
    if (kind == kSegmentQuad) --p.quad_count;
    if (kind == kSegmentCubic) --p.cubic_count;
    count_revision(revision);
}

// The start is also the end of the closing segment, so moving it moves that segment as well.
void VectorShape::move_to(float x, float y, int32_t path) {
    if (!has_path(path)) return;
    path_ref(path).start = clamped({x, y});
    path_ref(path).started = 1;
}

// The points stay; only the start goes back to the origin and the closing segment to a line.
void VectorShape::clear_path_start(int32_t path) {
    if (!has_path(path)) return;
    VectorPath& p = path_ref(path);
    p.start = {};
    p.started = 0;
    p.closing_kind = kSegmentLine;
}

void VectorShape::set_closing_kind(int32_t kind, int32_t path) {
    if (!has_path(path) || kind < kSegmentLine || kind > kSegmentCubic) return;
    // Going from a line to a cubic closing adds 13 - 5 = 8 bytes, so the 12 asked for here covers
    // every change of kind. Without that room the old kind stays.
    if (encoded_size() + 12 < byte_budget) path_ref(path).closing_kind = kind;
}

void VectorShape::set_closing_control1(ShapePoint2 p, int32_t path) {
    if (has_path(path)) path_ref(path).closing_control1 = clamped(p);
}
void VectorShape::set_closing_control2(ShapePoint2 p, int32_t path) {
    if (has_path(path)) path_ref(path).closing_control2 = clamped(p);
}

void VectorShape::set_point_position(int32_t index, ShapePoint2 p, int32_t path) {
    // point_at returns null for a bad path or index, so such a call does nothing.
    if (const VectorPoint* q = point_at(index, path)) set_point_pair(q, clamped(p), &VectorPoint::x, &VectorPoint::y);
}
void VectorShape::set_point_control1(int32_t index, ShapePoint2 p, int32_t path) {
    if (const VectorPoint* q = point_at(index, path)) set_point_pair(q, clamped(p), &VectorPoint::control1_x, &VectorPoint::control1_y);
}
void VectorShape::set_point_control2(int32_t index, ShapePoint2 p, int32_t path) {
    if (const VectorPoint* q = point_at(index, path)) set_point_pair(q, clamped(p), &VectorPoint::control2_x, &VectorPoint::control2_y);
}

const VectorPoint* VectorShape::point_at(int32_t index, int32_t path) const {
    if (!has_path(path)) return nullptr;
    const VectorPath& p = path_ref(path);
    return index >= 0 && index < p.points.count ? &p.point(index) : nullptr;
}

// The closing segment is not included.
int32_t VectorShape::segment_count(int32_t path) const {
    if (!has_path(path)) return 0;
    const VectorPath& p = path_ref(path);
    return p.line_count + p.quad_count + p.cubic_count;
}

// Measures to the segments' end points only, not to the curves or the path's start. The strict
// comparison keeps the earlier of two equally near points: for (0,0) and (10,0), a query at (5,0)
// returns 0. An empty path returns -1.
int32_t VectorShape::nearest_point(ShapePoint2 q, int32_t path) const {
    if (!has_path(path)) return -1;
    const VectorPath& p = path_ref(path);
    float best = kNearestBound;
    int32_t index = -1;
    for (int32_t i = 0; i < p.points.count; ++i) {
        const VectorPoint& v = p.point(i);
        const float d = std::hypot(v.x - q.x, v.y - q.y);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

// Values are stored unclamped; encode_colour later keeps just the low 8 bits, so components should
// lie in 0 to 1.
void VectorShape::set_fill_colour(const float c[4]) { std::memcpy(colour, c, sizeof colour); }
void VectorShape::set_gradient_start(ShapePoint2 p) { gradient_start = clamped(p); }
void VectorShape::set_gradient_end(ShapePoint2 p) { gradient_end = clamped(p); }

bool VectorShape::set_paint_kind(int32_t kind) {
    if (kind < kPaintSolid || kind > kPaintRadial) return false;
    // Changing from solid to a gradient adds 20 - 8 = 12 bytes. The same room is required
    // whichever kind is chosen.
    if (encoded_size() + 12 >= byte_budget) return false;
    count_revision(revision);
    paint_kind = kind;
    return true;
}

// Writes the shape without the graphic's frame around it, which frame_path_stream adds. There is
// no bounds check, so `out` must have room for encoded_size() bytes.
void VectorShape::encode(uint8_t* out) const {
    *out++ = kOpBeginPath;
    for (int32_t i = 0; i < paths.count; ++i) {
        const VectorPath& p = path_ref(i);
        *out++ = kOpMoveTo;
        out = put_point(out, p.start.x, p.start.y);
        *out++ = p.solid ? kOpSolidPath : kOpHolePath;
        for (int32_t k = 0; k < p.points.count; ++k) {
            const VectorPoint& v = p.point(k);
            out = put_segment(out, v.kind, {v.x, v.y}, {v.control1_x, v.control1_y}, {v.control2_x, v.control2_y});
        }
        // Ends at the path's start, which is how decode_compact tells it from an ordinary segment.
        // A path without points gets none, matching encoded_size.
        if (p.points.count > 0) out = put_segment(out, p.closing_kind, p.start, p.closing_control1, p.closing_control2);
    }
    *out++ = kOpClosePath;
    switch (paint_kind) {
    case kPaintSolid:
        *out++ = kOpSolidColour;
        out = put_colour(out, colour);
        *out++ = kOpFill;
        break;
    case kPaintLinear:
    // Gradients are written with both points, so one read from a 13-byte default command comes out
    // as a 17-byte command with its implied end spelled out.
    case kPaintRadial:
        *out++ = paint_kind == kPaintLinear ? kOpLinearGradient : kOpRadialGradient;
        out = put_colour(out, colour);
        out = put_colour(out, colour2);
        out = put_point(out, gradient_start.x, gradient_start.y);
        out = put_point(out, gradient_end.x, gradient_end.y);
        *out++ = kOpFill;
        break;
    default:
        break;
    }
    *out = kOpEndShape;
}

// Draws into the paths already present instead of clearing them, so a fresh result needs a reset
// shape. Returns true only if an end-shape command was met and the walk reached the end of the
// stream.
bool VectorShape::decode_compact(const uint8_t* bytes, uint32_t length, int32_t source) {
    source_index = source;
    if (length == 0 || !bytes) return false;
    uint32_t pos = 0;
    int32_t current_index = -1;
    // -1 means there is no path to draw into; the path commands below test for it before using
    // path_ref.
    int32_t current = paths.count > 0 ? 0 : -1;
    bool result = false;
    auto near_start = [&](ShapePoint2 e) {
        const VectorPath& p = path_ref(current);
        // Codes are 0.078125 apart, so an end one code off along one axis still counts as the
        // start, while one code off on both axes (about 0.11) does not.
        return std::hypot(e.x - p.start.x, e.y - p.start.y) <= kPointTolerance;
    };
    while (pos < length) {
        const uint8_t op = bytes[pos++];
        // Opcodes without a case below, such as the frame command, are stepped over by this
        // length.
        const uint32_t n = path_operand_length(op);
        // A command whose operands run past the stream is not read: the walk stops there.
        if (n > length - pos) return false;
        const uint8_t* a = bytes + pos;
        switch (op) {
        case kOpMoveTo:
            // The first move command reuses path 0; each later one appends a path, and the drawing
            // commands that follow go there.
            if (current_index >= 0) {
                auto* p = static_cast<VectorPath*>(paths.insert_at(paths.count));
                if (!p) return false;
                VectorPath::init(p);
                current = paths.count - 1;
            }
            ++current_index;
            if (current >= 0) {
                path_ref(current).start = read_point(a);
                path_ref(current).started = 1;
            }
            break;
        case kOpLineTo:
            // A line back to the start is not stored, because encode produces the closing segment
            // itself; storing it would double that segment on the next encode.
            if (current >= 0 && !near_start(read_point(a))) {
                const ShapePoint2 e = read_point(a);
                line_to(e.x, e.y, current);
            }
            break;
        case kOpQuadTo:
            if (current >= 0) {
                const ShapePoint2 e = read_point(a), c = read_point(a + 4);
                if (!near_start(e)) {
                    quad_to(e.x, e.y, c.x, c.y, current);
                } else {
                    // A curve back to the start becomes the closing segment, under the same
                    // 12-byte margin as set_closing_kind.
                    if (encoded_size() + 12 < byte_budget) path_ref(current).closing_kind = kSegmentQuad;
                    path_ref(current).closing_control1 = clamped(c);
                }
            }
            break;
        case kOpBezierTo:
            if (current >= 0) {
                const ShapePoint2 e = read_point(a), c1 = read_point(a + 4), c2 = read_point(a + 8);
                if (!near_start(e)) {
                    bezier_to(e, c1, c2, current);
                } else {
                    if (encoded_size() + 12 < byte_budget) path_ref(current).closing_kind = kSegmentCubic;
                    path_ref(current).closing_control1 = clamped(c1);
                    path_ref(current).closing_control2 = clamped(c2);
                }
            }
            break;
        case kOpSolidColour: read_colour(colour, a); break;
        case kOpLinearDefault:
        case kOpRadialDefault:
            read_colour(colour, a);
            read_colour(colour2, a + 4);
            gradient_start = read_point(a + 8);
            // The one-point forms carry no second point: a linear gradient ends at (2500, 2500),
            // while a radial one stores its radii, 2500 and 0, in gradient_end.
            gradient_end = op == kOpLinearDefault ? ShapePoint2{kDefaultLinearEnd, kDefaultLinearEnd}
                                                  : ShapePoint2{kDefaultRadialRadius, 0.0f};
            paint_kind = op == kOpLinearDefault ? kPaintLinear : kPaintRadial;
            break;
        case kOpLinearGradient:
        case kOpRadialGradient:
            read_colour(colour, a);
            read_colour(colour2, a + 4);
            gradient_start = read_point(a + 8);
            gradient_end = read_point(a + 12);
            paint_kind = op == kOpLinearGradient ? kPaintLinear : kPaintRadial;
            break;
        case kOpSolidPath:
        case kOpHolePath:
            if (current >= 0) path_ref(current).solid = op == kOpSolidPath ? 1 : 0;
            break;
        case kOpEndShape: result = true; break;
        default: break;
        }
        pos += n;
    }
    return result;
}
