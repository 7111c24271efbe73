// Bezier segments and paths, and their script classes.
#include "script/binding/bezier.h"

#include <cmath>
#include <cstring>
#include <new>

// The converters below pass these records' descriptors to push and to_native, so a value is
// matched to its native type through the same record that its class spec names in .bound.
LuaBoundClass g_bezier_segment_class;
LuaBoundClass g_bezier_knot_class;
LuaBoundClass g_bezier_path_class;

namespace {

// The measured length is a sum of straight chords, so apart from rounding it never exceeds the
// true arc length. More chords bring it closer and make every make() call dearer.
constexpr int32_t kLengthChords = 100;
// Compared with a squared distance: chords shorter than 1e-6 count as zero. A segment made up of
// such chords gets length 0, which BezierPath::evaluate has to allow for.
constexpr float kChordEpsilonSq = 1e-12f;

// Blends all four components, w included, although distance3 measures only x, y and z.
BezierPoint lerp4(const BezierPoint& a, const BezierPoint& b, const BezierPoint& c, const BezierPoint& d, float wa,
                  float wb, float wc, float wd) {
    return {a.x * wa + b.x * wb + c.x * wc + d.x * wd, a.y * wa + b.y * wb + c.y * wc + d.y * wd,
            a.z * wa + b.z * wb + c.z * wc + d.z * wd, a.w * wa + b.w * wb + c.w * wc + d.w * wd};
}

float distance3(const BezierPoint& a, const BezierPoint& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float sq = dx * dx + dy * dy + dz * dz;
    return sq < kChordEpsilonSq ? 0.0f : std::sqrt(sq);
}

}  // namespace

// The arguments come in curve order, while the struct stores both ends before the controls. The
// length is computed here once, so changing a point afterwards leaves it stale; build a new
// segment instead.
BezierSegment BezierSegment::make(BezierPoint start, BezierPoint control1, BezierPoint control2, BezierPoint end) {
    BezierSegment s{};
    s.start = start;
    s.end = end;
    s.control1 = control1;
    s.control2 = control2;
    float length = 0.0f;
    // evaluate reads the stored points, so they must be set before measuring starts.
    BezierPoint previous = s.evaluate(0.0f);
    for (int32_t i = 1; i <= kLengthChords; ++i) {
        const BezierPoint p = s.evaluate(static_cast<float>(i) / kLengthChords);
        length += distance3(p, previous);
        previous = p;
    }
    s.length = length;
    return s;
}

// Weights the points by the cubic Bernstein terms, which sum to 1: at t = 0.5 they are 0.125,
// 0.375, 0.375 and 0.125. t is not clamped, so values outside [0, 1] extrapolate beyond the ends.
BezierPoint BezierSegment::evaluate(float t) const {
    const float u = 1.0f - t;
    return lerp4(start, control1, control2, end, u * u * u, 3.0f * u * u * t, 3.0f * u * t * t, t * t * t);
}

float BezierSegment::first_crossing(float x, int32_t steps) const {
    if (steps < 1) return 1.0f;
    float previous = evaluate(0.0f).x;
    // The counter is 64 bits wide so that ++k cannot overflow when steps is INT32_MAX.
    for (int64_t k = 1; k <= steps; ++k) {
        const float current = evaluate(static_cast<float>(k) / static_cast<float>(steps)).x;
        // The half-open test makes current greater than previous, so the division below is never
        // by zero, and a sample equal to x is counted for one step only. If x(t) = t with 4 steps,
        // x = 0.3 lies between 0.25 and 0.5, giving (1 + 0.2) / 4 = 0.3.
        if (previous <= x && x < current)
            return (static_cast<float>(k - 1) + (x - previous) / (current - previous)) / static_cast<float>(steps);
        previous = current;
    }
    return 1.0f;
}

std::vector<float> BezierSegment::crossings(float x, int32_t steps) const {
    std::vector<float> found;
    float last = evaluate(0.0f).x;
    if (steps >= 1) {
        float previous = last;
        for (int64_t k = 1; k <= steps; ++k) {
            const float current = evaluate(static_cast<float>(k) / static_cast<float>(steps)).x;
            // Falling steps are ignored. Samples 0, 3, 1, 2 over 3 steps and x = 1.5 give 0.5 / 3
            // = 0.167 and 2.5 / 3 = 0.833, and no closing 1 because x is below the last sample.
            if (previous <= x && x < current)
                found.push_back((static_cast<float>(k - 1) + (x - previous) / (current - previous)) /
                                static_cast<float>(steps));
            previous = current;
        }
        last = previous;
    }
    if (x >= last || found.empty()) found.push_back(1.0f);
    return found;
}

// A path has no constructor, so init must run before the first add or evaluate, and release must
// follow to give up the segment array.
void BezierPath::init() {
    segments.init(-1);
    first_point = {};
    first_handle = {};
    started = 0;
}

void BezierPath::release() { segments.release(); }

void BezierPath::add(const BezierKnot& knot, const BezierPoint* control) {
    if (segments.count == 0) {
        // The first knot has nothing to connect to and is only remembered; evaluate returns its
        // point until a segment exists. A control passed with either of the first two knots is
        // ignored.
        if (!started) {
            started = 1;
            first_point = knot.point;
            first_handle = knot.handle;
            return;
        }
        segments.push(BezierSegment::make(first_point, first_handle, knot.handle, knot.point));
        return;
    }
    const BezierSegment& last = segment(segments.count - 1);
    BezierPoint c;
    if (control) {
        c = *control;
    } else {
        const BezierPoint& e = last.end;
        const BezierPoint& k = last.control2;
        // Reflects the last segment's second control through its end, so the curve leaves in the
        // direction it arrived. An end at x = 10 with a control at x = 8 puts the new control at x
        // = 12.
        c = {e.x + (e.x - k.x), e.y + (e.y - k.y), e.z + (e.z - k.z), e.w + (e.w - k.w)};
    }
    const BezierPoint start = last.end;
    segments.push(BezierSegment::make(start, c, knot.point, knot.handle));
}

BezierPoint BezierPath::evaluate(float t) const {
    const int32_t n = segments.count;
    if (n == 0) return started ? first_point : BezierPoint{};
    if (!(t > 0.0f)) return segment(0).evaluate(0.0f);  // NaN included
    if (t >= 1.0f) return segment(n - 1).evaluate(1.0f);
    float total = 0.0f;
    for (int32_t i = 0; i < n; ++i) total += segment(i).length;
    // When all segments have zero length there is no arc length to divide up, so t is used
    // directly on the first one.
    if (!(total > 0.0f)) return segment(0).evaluate(t);
    const float target = t * total;
    float before = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const BezierSegment& s = segment(i);
        // Finds the segment that holds the target distance. With lengths 2 and 6 and t = 0.5 the
        // target is 4: the first segment ends at 2, so the second is evaluated at (4 - 2) / 6 =
        // 0.333. Inside a segment that fraction serves as the curve parameter, so speed is even
        // between segments but only approximate within one.
        if (before + s.length >= target) {
            const float u = s.length > 0.0f ? (target - before) / s.length : 0.0f;
            return s.evaluate(u);
        }
        before += s.length;
    }
    return segment(n - 1).evaluate(1.0f);
}

// ---------------------------------------------------------------------------------------------
// Script classes.

namespace {

BezierPoint check_point(lua_State* L, int arg) {
    return *static_cast<Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
}
// A missing or nil argument becomes the zero vector, so a segment constructed without arguments
// has all four points at zero and length 0.
BezierPoint opt_point(lua_State* L, int arg) { return lua_isnoneornil(L, arg) ? BezierPoint{} : check_point(L, arg); }
int push_point(lua_State* L, const BezierPoint& p) {
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &p);
}
int push_segment(lua_State* L, const BezierSegment& s) {
    return g_bezier_segment_class.descriptor.push(L, &g_bezier_segment_class.descriptor, &s);
}

const BezierSegment* segment_self(lua_State* L) { return lua_self<BezierSegment>(L, g_bezier_segment_class); }

void construct_segment(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    *static_cast<BezierSegment*>(object) =
        BezierSegment::make(opt_point(L, first), opt_point(L, first + 1), opt_point(L, first + 2), opt_point(L, first + 3));
}
void construct_knot(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    *static_cast<BezierKnot*>(object) = {opt_point(L, first), opt_point(L, first + 1)};
}
void construct_path(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<BezierPath*>(object)->init();
}
void destruct_path(LuaClassDescriptor*, void* object) { static_cast<BezierPath*>(object)->release(); }

// Sample parameters k / steps are floats: beyond 2^24 steps neighbouring samples fall on one
// parameter, so more steps only cost time. Fewer than 1 step is allowed (the result is 1).
constexpr int32_t kMaxCrossingSteps = 1 << 24;
// Zero and negative counts pass on purpose, since the searches answer them with 1.
int32_t checked_steps(lua_State* L, int arg) { return lua_check_int32(L, arg, INT32_MIN, kMaxCrossingSteps); }

int segment_evaluate(lua_State* L) {
    return push_point(L, segment_self(L)->evaluate(static_cast<float>(luaL_checknumber(L, 2))));
}
int segment_crossings(lua_State* L) {
    const std::vector<float> found =
        segment_self(L)->crossings(static_cast<float>(luaL_checknumber(L, 2)), checked_steps(L, 3));
    lua_createtable(L, static_cast<int>(found.size()), 0);
    for (size_t i = 0; i < found.size(); ++i) {
        lua_pushnumber(L, found[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}
int segment_first_crossing(lua_State* L) {
    const float t = segment_self(L)->first_crossing(static_cast<float>(luaL_checknumber(L, 2)), checked_steps(L, 3));
    // Wrapped in a one-element table so that scripts read it in the same way as the list from
    // crossings.
    lua_createtable(L, 1, 0);
    lua_pushnumber(L, t);
    lua_rawseti(L, -2, 1);
    return 1;
}
int segment_length(lua_State* L) {
    lua_pushnumber(L, segment_self(L)->length);
    return 1;
}
// from_table{start=, control1=, control2=, end=}: ground-plane points (x, y) as (x, 0, y, 0).
int segment_from_table(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const char* keys[4] = {"start", "control1", "control2", "end"};
    BezierPoint p[4] = {};
    for (int i = 0; i < 4; ++i) {
        lua_getfield(L, 1, keys[i]);
        if (!lua_isnil(L, -1)) {
            // The pointer refers to the value at the top of the stack, so its fields are copied
            // before the pop below. An absent key keeps the zero point set above.
            const auto* v = static_cast<Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, -1, nullptr));
            p[i] = {v->x, 0.0f, v->y, 0.0f};
        }
        lua_pop(L, 1);
    }
    return push_segment(L, BezierSegment::make(p[0], p[1], p[2], p[3]));
}

BezierPath* path_self(lua_State* L) { return lua_self<BezierPath>(L, g_bezier_path_class); }

int path_evaluate(lua_State* L) { return push_point(L, path_self(L)->evaluate(static_cast<float>(luaL_checknumber(L, 2)))); }
int path_add(lua_State* L) {
    BezierPath* path = path_self(L);
    const auto* knot = static_cast<BezierKnot*>(LuaBinding::to_native(L, &g_bezier_knot_class.descriptor, 2, nullptr));
    const BezierKnot copy = *knot;
    if (lua_isnoneornil(L, 3)) {
        path->add(copy, nullptr);
    } else {
        // Both arguments are converted and copied before add is called, so the path is not touched
        // until they have been read.
        const BezierPoint control = check_point(L, 3);
        path->add(copy, &control);
    }
    return 0;
}
// Evaluates `count` evenly spaced points and keeps none of them (a debug hook).
int path_sample(lua_State* L) {
    const BezierPath* path = path_self(L);
    const lua_Integer count = luaL_checkinteger(L, 2);
    // The cap of 4096 bounds the work of one call. A count of 5 evaluates at 0, 0.25, 0.5, 0.75
    // and 1; a count of 1 takes 0, avoiding a division by zero.
    for (lua_Integer i = 0; i < count && i < 4096; ++i)
        (void)path->evaluate(count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f);
    return 0;
}
int path_segment_count(lua_State* L) {
    lua_pushinteger(L, path_self(L)->segment_count());
    return 1;
}

const LuaMethod kSegmentMethods[] = {{"evaluate", segment_evaluate},
                                     {"crossings", segment_crossings},
                                     {"first_crossing", segment_first_crossing},
                                     {"from_table", segment_from_table}};
const LuaProperty kSegmentProperties[] = {{"length", segment_length, nullptr}};
const LuaMethod kPathMethods[] = {{"evaluate", path_evaluate}, {"add", path_add}, {"sample", path_sample}};
const LuaProperty kPathProperties[] = {{"segment_count", path_segment_count, nullptr}};

const LuaClassSpec kSegmentSpec = lua_value_class<BezierSegment>(
    {.name = "BezierSegment", .bound = &g_bezier_segment_class, .alignment = 16, .new_instance = value_new_instance,
     .construct = construct_segment, .ctor_arg_count = 4, .methods = kSegmentMethods, .properties = kSegmentProperties});
const LuaClassSpec kKnotSpec = lua_value_class<BezierKnot>(
    {.name = "BezierKnot", .bound = &g_bezier_knot_class, .alignment = 16, .construct = construct_knot,
     .ctor_arg_count = 2});
// Unlike the segment and knot classes, which are plain values, a path owns an array, so it is
// registered as an object with a construct and destruct pair.
const LuaClassSpec kPathSpec{.name = "BezierPath", .bound = &g_bezier_path_class, .storage = kLuaStorageObject,
                             .alignment = 16, .size_of = lua_size_of<BezierPath>, .construct = construct_path,
                             .destruct = destruct_path, .methods = kPathMethods, .properties = kPathProperties};

LUA_REGISTER_CLASS(kSegmentSpec);
LUA_REGISTER_CLASS(kKnotSpec);
LUA_REGISTER_CLASS(kPathSpec);

}  // namespace
