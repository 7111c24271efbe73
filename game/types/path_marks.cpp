/*
 * Keeps sample indexes that mark segments and one spot on a ground path, and turns them into path
 * points for Lua. A locate call takes a position and a path, projects the position onto a marked
 * segment or reads the marked sample, and returns a PathPoint, or nil if the indexes are unset or
 * outside the path. The indexes refer to samples by number, so they mean something just for the
 * path they were made from. PathMarks can also hold one point of its own, guarded by a present
 * flag that the resets clear.
 */
#include "game/types/path_marks.h"

#include <cmath>
#include <cstring>

#include "game/types/gameplay_constants.h"
#include "script/binding/member_kinds.h"
#include "script/binding/saturating_cast.h"

using namespace path_marks_constants;

LuaBoundClass g_path_point_class;
LuaBoundClass g_path_marks_class;

// Zero is a valid sample index, so zeroed memory is not an empty state; the indexes must be set to
// -1 after the memset.
void PathMarks::init(PathMarks* m) {
    std::memset(m, 0, sizeof *m);
    m->reset_all();
    // reset_all clears the present flag but leaves the stored point alone, so its index is set
    // here.
    m->point.index = -1;
}

// Also clears mark_result and drops the stored point, but leaves the sample indexes of the mark as
// they are.
void PathMarks::reset_segments() {
    segment_result = mark_result = first = a_start = a_end = b_start = b_end = c_start = c_end = last = -1;
    point_present = 0;
}
// The segments survive this reset, but the stored point does not.
void PathMarks::reset_mark() {
    mark_result = mark_sample = unused = mark_end = mark_middle = -1;
    point_present = 0;
}
void PathMarks::reset_all() {
    reset_segments();
    reset_mark();
}

// Projects p, an (x, z) pair, onto the line from sample i to sample j and clamps the fraction m.
// From (0, 0) to (10, 0), p = (4, 3) gives m = 40 / 100 = 0.4, hence the position (4, 0) and a
// time 0.4 of the way between the samples.
bool PathMarks::point_on_segment(const float* p, int32_t i, int32_t j, const GroundPath* path, PathPoint* out) const {
    // Both indexes are checked before a sample is read, and a failure leaves out untouched.
    if (i < 0 || j < 0 || i >= path->count || j >= path->count) return false;
    const GroundPathSample& si = path->samples[i];
    const GroundPathSample& sj = path->samples[j];
    const float pix = si.position[0], piz = si.position[2];
    const float dx = sj.position[0] - pix, dz = sj.position[2] - piz;
    const float l = dx * dx + dz * dz;
    float m = 0.0f;
    // Samples that nearly coincide would mean dividing by almost zero; m then stays 0 and the
    // result is the start sample.
    if (std::fabs(l) >= kPathPointEpsilon) {
        m = ((p[1] - piz) * dz + (p[0] - pix) * dx) / l;
        m = m < 0.0f ? 0.0f : (m > kFieldValueMax ? kFieldValueMax : m);
    }
    std::memset(out, 0, sizeof *out);
    // The int64 times are subtracted first and scaled in double, so large absolute times do not
    // cost precision before the narrowing to float.
    const float span = static_cast<float>(static_cast<double>(sj.time - si.time) * kSecondsPerTick);
    out->time = saturating_add(si.time, saturating_cast<int64_t>(span * m * kTicksPerSecond));
    out->position[0] = pix + dx * m;
    out->position[1] = piz + dz * m;
    // The reported index is the stored segment_result, not i or j.
    out->index = segment_result;
    // The flag comes from the start sample, even if the projected point lies nearer the end.
    out->sample_flag = si.flags;
    out->segment_start[0] = pix;
    out->segment_start[1] = piz;
    out->segment_end[0] = sj.position[0];
    out->segment_end[1] = sj.position[2];
    out->key = key;
    out->marked = flagged;
    return true;
}

// No projection takes place: sample k supplies the time and position, while i and j supply just
// the segment ends. The sample flag keeps the zero from the memset.
bool PathMarks::point_at_sample(int32_t i, int32_t k, int32_t j, const GroundPath* path, PathPoint* out) const {
    if (i < 0 || j < 0 || k < 0 || i >= path->count || j >= path->count || k >= path->count) return false;
    std::memset(out, 0, sizeof *out);
    out->time = path->samples[k].time;
    out->position[0] = path->samples[k].position[0];
    out->position[1] = path->samples[k].position[2];
    out->index = mark_result;
    out->segment_start[0] = path->samples[i].position[0];
    out->segment_start[1] = path->samples[i].position[2];
    out->segment_end[0] = path->samples[j].position[0];
    out->segment_end[1] = path->samples[j].position[2];
    out->key = key;
    out->marked = flagged;
    return true;
}

namespace {

using namespace member_kinds;

enum class Chooser { kAny, kMark, kA, kB, kC };

// An unset start index gives false, which lets locate_any move on to its next segment.
bool choose_segment(const PathMarks* m, int32_t s, int32_t e, const float* p, const GroundPath* path, PathPoint* out) {
    return s >= 0 && m->point_on_segment(p, s, e, path, out);
}

template <Chooser C>
int marks_locate(lua_State* L) {
    const PathMarks* m = lua_self<PathMarks>(L, g_path_marks_class);
    const auto* p = static_cast<const float*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 2, nullptr));
    const auto* path = static_cast<const GroundPath*>(LuaBinding::to_native(L, &g_ground_path_class.descriptor, 3, nullptr));
    // Left uninitialised because the locate helpers fill it when they succeed, and it is not
    // pushed otherwise.
    PathPoint out;
    bool found = false;
    switch (C) {
    case Chooser::kA: found = choose_segment(m, m->a_start, m->a_end, p, path, &out); break;
    case Chooser::kB: found = choose_segment(m, m->b_start, m->b_end, p, path, &out); break;
    case Chooser::kC: found = choose_segment(m, m->c_start, m->c_end, p, path, &out); break;
    case Chooser::kAny:
        // Segments are tried in the order b, c, a and the first usable one wins, not the nearest.
        // Projection clamps to the segment, so a distant position still succeeds on b and the
        // others are not tried.
        found = choose_segment(m, m->b_start, m->b_end, p, path, &out) ||
                choose_segment(m, m->c_start, m->c_end, p, path, &out) ||
                choose_segment(m, m->a_start, m->a_end, p, path, &out);
        break;
    case Chooser::kMark:
        // The marked sample serves as both the segment start and the point itself, so the Lua
        // position argument has no effect on this result.
        found = m->mark_sample >= 0 && m->mark_end >= 0 &&
                m->point_at_sample(m->mark_sample, m->mark_sample, m->mark_end, path, &out);
        break;
    }
    if (!found) {
        lua_pushnil(L);
        return 1;
    }
    return g_path_point_class.descriptor.push(L, &g_path_point_class.descriptor, &out);
}

PathMarks* marks_self(lua_State* L) { return lua_self<PathMarks>(L, g_path_marks_class); }
int marks_reset_segments(lua_State* L) {
    marks_self(L)->reset_segments();
    return 0;
}
int marks_reset_mark(lua_State* L) {
    marks_self(L)->reset_mark();
    return 0;
}
int marks_reset_all(lua_State* L) {
    marks_self(L)->reset_all();
    return 0;
}
int marks_set_point(lua_State* L) {
    PathMarks* m = marks_self(L);
    g_path_point_class.descriptor.to_native(L, &g_path_point_class.descriptor, 2, &m->point);
    // Set after the conversion, so the flag does not announce a point before it has been written.
    m->point_present = 1;
    return 0;
}
int marks_get_point(lua_State* L) {
    const PathMarks* m = marks_self(L);
    // The flag decides, not the contents, since clearing or resetting leaves the old point data in
    // place.
    if (!m->point_present) {
        lua_pushnil(L);
        return 1;
    }
    return g_path_point_class.descriptor.push(L, &g_path_point_class.descriptor, &m->point);
}
int marks_clear_point(lua_State* L) {
    marks_self(L)->point_present = 0;
    return 0;
}

// Construction from script and default initialisation both go through init, so neither starts with
// indexes of 0.
void construct_marks(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { PathMarks::init(static_cast<PathMarks*>(object)); }
void default_marks(uintptr_t, void* object) { PathMarks::init(static_cast<PathMarks*>(object)); }

void point_members(LuaClassBuilder& b) {
    using P = PathPoint;
    add_value8_field_readonly(b, offsetof(P, time), "time");
    add_vec2_field_readonly(b, offsetof(P, position), "position");
    add_index_field_readonly(b, offsetof(P, index), "index");
    b.add_bool_field_readonly("sample_flag", offsetof(P, sample_flag));
    add_vec2_field_readonly(b, offsetof(P, segment_start), "segment_start");
    add_vec2_field_readonly(b, offsetof(P, segment_end), "segment_end");
    // The null setter keeps key read-only, like the other members here.
    b.add_member("key", &P::key, nullptr, push_packedkey_member);
    b.add_bool_field_readonly("marked", offsetof(P, marked));
}
// Scripts can read the segment indexes but not write them; the mark's indexes are not bound, and
// their effect shows through locate_mark.
void marks_members(LuaClassBuilder& b) {
    using M = PathMarks;
    add_index_field_readonly(b, offsetof(M, first), "first_index");
    add_index_field_readonly(b, offsetof(M, last), "last_index");
    add_index_field_readonly(b, offsetof(M, a_start), "a_start");
    add_index_field_readonly(b, offsetof(M, a_end), "a_end");
    add_index_field_readonly(b, offsetof(M, b_start), "b_start");
    add_index_field_readonly(b, offsetof(M, b_end), "b_end");
    add_index_field_readonly(b, offsetof(M, c_start), "c_start");
    add_index_field_readonly(b, offsetof(M, c_end), "c_end");
    b.add_member("key", &M::key, nullptr, push_packedkey_member);
    b.add_bool_field_readonly("flagged", offsetof(M, flagged));
}

LuaBoundClass* const kPointPrerequisites[] = {&g_int64_value_class, &g_float2_value_class, &g_packed_key64_class};
const LuaClassSpec kPointSpec = lua_value_class<PathPoint>(
    {.name = "PathPoint",
     .bound = &g_path_point_class,
     .alignment = 8,
     .members = point_members,
     .prerequisites = kPointPrerequisites});

// Each locate name gets its own instantiation of marks_locate, so the segment choice is fixed at
// compile time and takes no script argument.
const LuaMethod kMarksMethods[] = {{"locate_any", marks_locate<Chooser::kAny>},
                                   {"locate_mark", marks_locate<Chooser::kMark>},
                                   {"locate_b", marks_locate<Chooser::kB>},
                                   {"locate_c", marks_locate<Chooser::kC>},
                                   {"locate_a", marks_locate<Chooser::kA>},
                                   {"reset_segments", marks_reset_segments},
                                   {"reset_mark", marks_reset_mark},
                                   {"reset_all", marks_reset_all},
                                   {"set_point", marks_set_point},
                                   {"get_point", marks_get_point},
                                   {"clear_point", marks_clear_point}};
// PathPoint is what the locate methods return and the ground path is what they take, so both
// classes are named here.
LuaBoundClass* const kMarksPrerequisites[] = {&g_path_point_class, &g_ground_path_class};
const LuaClassSpec kMarksSpec{.name = "PathMarks",
                              .bound = &g_path_marks_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<PathMarks>,
                              .construct = construct_marks,
                              .init_default = default_marks,
                              .methods = kMarksMethods,
                              .members = marks_members,
                              .prerequisites = kMarksPrerequisites,
                              .size_method = true};

LUA_REGISTER_CLASS(kPointSpec);
LUA_REGISTER_CLASS(kMarksSpec);

}  // namespace
