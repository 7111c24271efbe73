/*
 * Turns one target point on the ground into pairs of points for both ends of the field axis, and
 * then into points near the boundary. The first kernel starts from the entity's previous plan,
 * takes the target from the side's record or from a remembered point, and for each end may try the
 * subject's line of travel before the ring construction. The second kernel reads the finished plan
 * and works out the end points again with the same helper. Missing inputs count as zeros or absent
 * values, and a value has meaning only while its present byte is set. The rest registers both jobs
 * and gives Lua read-only fields on the results.
 */
#include "game/types/end_point_plan.h"

#include <cmath>
#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/event_ring.h"
#include "game/types/gameplay_constants.h"
#include "game/types/ground_path.h"
#include "game/types/roles/role_records.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"

using namespace end_plan_constants;
using gameplay_constants::kUnit;

void EndPointPlan::init(EndPointPlan* plan) { std::memset(static_cast<void*>(plan), 0, sizeof *plan); }

void EndPointPlan::copy_from(EndPointPlan* dst, const EndPointPlan& src) {
    // Copying a plan onto itself has to stop here, because memcpy on overlapping memory is
    // undefined.
    if (dst == &src) return;
    // An absent source value leaves the old bytes in dst. Copying a plan without end1 over one
    // that has it keeps the old pair but clears its present byte, so readers must test the byte
    // before the value.
    auto part = [](void* d, const void* s, size_t value_size, uint8_t* d_present, uint8_t s_present) {
        if (s_present) std::memcpy(d, s, value_size);
        *d_present = s_present;
    };
    part(&dst->target_time.value, &src.target_time.value, 8, &dst->target_time.present, src.target_time.present);
    // Eight bytes from x cover both x and z, which relies on z following x directly in
    // OptionalGround.
    part(&dst->target.x, &src.target.x, 8, &dst->target.present, src.target.present);
    part(&dst->end1.pair, &src.end1.pair, 16, &dst->end1.present, src.end1.present);
    part(&dst->end2.pair, &src.end2.pair, 16, &dst->end2.present, src.end2.present);
    part(&dst->remembered.x, &src.remembered.x, 8, &dst->remembered.present, src.remembered.present);
}

void plan_end_points(const MatchContext* context, float d, float p1[2], float p2[2]) {
    using namespace ground_path_constants;
    double gd = 0.0;
    // An absent number is treated as zero, which leaves end 1 on the positive half of the axis.
    // With d = 50 and a negative number, p1 is (0, -50 * kEndScaleA).
    const bool present = context_number(context, context_keys::kEndSign, &gd);
    const float g = present ? static_cast<float>(gd) : 0.0f;
    p1[0] = p2[0] = 0.0f;
    p1[1] = present && g < 0.0f ? -d * kEndScaleA : d * kEndScaleA;
    if (g > kSideThreshold && g >= 0.0f) p2[1] = d * kEndScaleB;
    else if (g > kSideThreshold) p2[1] = -d * kEndScaleA;
    else p2[1] = d * kEndScaleA;
}

namespace {

// A vector of zero length gives a zero direction instead of a division by zero. In turned_point
// such a direction puts the result on T itself, whatever rho is.
void unit_or_zero(float x, float z, float out[2]) {
    const float length = std::sqrt(x * x + z * z);
    if (length > 0.0f) out[0] = x / length, out[1] = z / length;
    else out[0] = out[1] = 0.0f;
}

void set_point(OptionalGround* g, float x, float z) { g->x = x, g->z = z, g->present = 1; }

// The point at distance rho from T along dir turned by alpha (radians) away from u's side.
void turned_point(const float t[2], const float u[2], const float dir[2], float alpha, float rho, OptionalGround* out) {
    // Only the sign of theta matters: it tells on which side of u the direction lies, and the turn
    // continues to that side. With u = (1, 0) and dir = (0, 1) theta is 90, so an alpha of a
    // quarter turn gives (-1, 0), further away from u. A theta of exactly zero turns by -alpha.
    const float theta = std::atan2(u[0] * dir[1] - u[1] * dir[0], u[0] * dir[0] + u[1] * dir[1]) * kAngleOutScale;
    const float phi = theta > 0.0f ? alpha : -alpha;
    const float c = std::cos(phi), s = std::sin(phi);
    const float rx = c * dir[0] - s * dir[1], rz = s * dir[0] + c * dir[1];
    set_point(out, t[0] + rho * rx, t[1] + rho * rz);
}

}  // namespace

bool boundary_check(const Boundary224* boundary, const float point[2]) {
    // Fewer than three points enclose no area, so such an outline, like a missing boundary, counts
    // every point as outside. Callers that act on inside points then do nothing.
    if (!boundary || boundary->polygon.point_count() < 3) return true;
    return !boundary->polygon.contains(Point2{point[0], point[1]});
}

// Solves for t in p + t (q - p), so t = 1 is q and the length of p -> q does not change the points
// found. For p = a = (0, 0), q = (0, 1), b = (0, 10) and r = 2, the circles give t = -2, 2, 8 and
// 12. The caps keep -2 and 12, and the sides are parallel to the line. One crossing is ahead, at
// (0, 12).
int32_t ring_crossings_ahead(const float p[2], const float q[2], const float a[2], const float b[2], float r,
                             float out[2]) {
    const float dx = q[0] - p[0], dz = q[1] - p[1];
    const float dd = dx * dx + dz * dz;
    // Written as negated comparisons so that NaN is refused along with a zero direction or radius.
    if (!(dd > 0.0f) || !(r > 0.0f)) return 0;
    // At most six entries are used: two for each circle and one for each side.
    float ts[8];
    int32_t n = 0;
    // The two end circles: crossings outside the other parts of the capsule only.
    const float sx = b[0] - a[0], sz = b[1] - a[1];
    const float ss = sx * sx + sz * sz;
    // Position along a-b of the foot of the perpendicular from a point: 0 at a, 1 at b, beyond
    // that range next to the caps.
    auto segment_param = [&](float x, float z) { return ss > 0.0f ? ((x - a[0]) * sx + (z - a[1]) * sz) / ss : 0.0f; };
    const float* centres[2] = {a, b};
    for (int32_t k = 0; k < 2; ++k) {
        const float cx = p[0] - centres[k][0], cz = p[1] - centres[k][1];
        const float hb = cx * dx + cz * dz, c = cx * cx + cz * cz - r * r;
        const float disc = hb * hb - dd * c;
        if (disc < 0.0f) continue;
        const float root = std::sqrt(disc);
        // A line that just touches a circle has a zero discriminant and stores the same t twice,
        // so it counts as two crossings.
        for (float t : {(-hb - root) / dd, (-hb + root) / dd}) {
            const float u = segment_param(p[0] + t * dx, p[1] + t * dz);
            // A circle's crossing is on the capsule's outline only beyond its own end of the
            // segment. The others lie inside the capsule and would inflate the count that
            // ring_pair relies on.
            if ((k == 0 && u <= 0.0f) || (k == 1 && u >= 1.0f) || ss == 0.0f) ts[n++] = t;
        }
        if (ss == 0.0f) break;  // a point segment: one circle
    }
    // The two sides, offset by r along the segment's normal.
    if (ss > 0.0f) {
        const float length = std::sqrt(ss);
        const float nx = -sz / length * r, nz = sx / length * r;
        for (float side : {1.0f, -1.0f}) {
            const Point2 s0{a[0] + side * nx, a[1] + side * nz}, s1{b[0] + side * nx, b[1] + side * nz};
            // The line p + t d against the side s0 + v (s1 - s0).
            const float ex = s1.x - s0.x, ez = s1.y - s0.y;
            const float den = dx * ez - dz * ex;
            // A line parallel to the side has no single crossing, and den would divide by zero.
            if (den == 0.0f) continue;
            const float t = ((s0.x - p[0]) * ez - (s0.y - p[1]) * ex) / den;
            const float v = ((s0.x - p[0]) * dz - (s0.y - p[1]) * dx) / den;
            // The strict limits leave the joints to the circles, whose tests include u = 0 and u =
            // 1, so a joint is not counted again here.
            if (v > 0.0f && v < 1.0f) ts[n++] = t;
        }
    }
    int32_t ahead = 0;
    float best = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        // A crossing exactly at p has t = 0 and still counts as ahead.
        if (ts[i] < 0.0f) continue;
        if (ahead == 0 || ts[i] < best) best = ts[i];
        ++ahead;
    }
    if (ahead > 0) out[0] = p[0] + best * dx, out[1] = p[1] + best * dz;
    return ahead;
}

bool travel_line_pair(const GroundPath* path, const Component448& subject, const float p[2], float a, float b,
                      EndPointPair* out) {
    if (!path || path->count <= 0) return false;
    // The sample count is clamped before it is used as an index, so a larger count reads the last
    // slot that kMaxSamples allows.
    const int32_t last = (path->count > ground_path_constants::kMaxSamples ? ground_path_constants::kMaxSamples : path->count) - 1;
    const float* s = subject.position;
    // Path samples keep z in the third component, while the subject's position is a ground pair
    // with z in the second.
    const float lx = path->samples[last].position[0] - s[0], lz = path->samples[last].position[2] - s[1];
    const float length = std::sqrt(lx * lx + lz * lz);
    if (!(length > kTravelMinLength)) return false;
    const float u[2] = {lx / length, lz / length};
    // The travel segment reaches kCrossHalfX both ways from the subject, so an end point already
    // passed by less than that can still match. With the subject at (1, 50), u = (0, 1) and p =
    // (0, 52), travel covers z 47 to 53, the cross segment covers x -3 to 3, and they meet at (1,
    // 52). The pair is then (1, 52 + a) and (1, 52 + b).
    const Point2 t0{s[0] - u[0] * kCrossHalfX, s[1] - u[1] * kCrossHalfX};
    const Point2 t1{s[0] + u[0] * kCrossHalfX, s[1] + u[1] * kCrossHalfX};
    const Point2 c0{p[0] + u[1] * kCrossHalfX, p[1] + u[0] * kCrossHalfZ};
    const Point2 c1{p[0] - u[1] * kCrossHalfX, p[1] - u[0] * kCrossHalfZ};
    Point2 x{0.0f, 0.0f};
    if (segment2_intersect(t0, t1, c0, c1, &x, 0.0f) == 0) return false;
    out->first[0] = x.x + u[0] * a, out->first[1] = x.y + u[1] * a;
    out->second[0] = x.x + u[0] * b, out->second[1] = x.y + u[1] * b;
    return true;
}

// The line starts at pa, on the capsule's own axis, so with a positive radius it normally leaves
// the outline once. With q = (0, 0), pa = (0, 50), pb = (0, -50), a = 2 and b = 4, the pair is (0,
// 52) and (0, 54), provided the limits from d and w accept the first point.
bool ring_pair(const float q[2], const float pa[2], const float pb[2], float a, float b, float d, float w,
               EndPointPair* out) {
    const float vx = pa[0] - q[0], vz = pa[1] - q[1];
    const float length = std::sqrt(vx * vx + vz * vz);
    if (!(length > 0.0f)) return false;
    const float u[2] = {vx * (kUnit / length), vz * (kUnit / length)};
    const float p1[2] = {pa[0] + u[0] * kRingStep, pa[1] + u[1] * kRingStep};
    // ring_crossings_ahead leaves its output alone when it finds nothing, so these zeros are what
    // the distance tests below see in that case.
    float r0[2] = {0.0f, 0.0f}, r1[2] = {0.0f, 0.0f};
    int32_t count = ring_crossings_ahead(pa, p1, pa, pb, a, r0);
    float radius2 = b;
    // A first point more than d away from pa in z is tried again on a smaller capsule. The second
    // radius then steps down from b to a, so the pair is built from the reduced radius and a
    // instead of a and b.
    if (std::fabs(r0[1] - pa[1]) > d) {
        count = ring_crossings_ahead(pa, p1, pa, pb, a * kRingRetryScale, r0);
        radius2 = a;
    }
    if (std::fabs(r0[1] - pa[1]) > d) return false;
    // The first point must not fall within the rectangle of half width w and half length d *
    // kEndScaleA.
    if (std::fabs(r0[0]) < w && std::fabs(r0[1]) < d * ground_path_constants::kEndScaleA) return false;
    // Any count but one is refused. This also covers a zero radius, for which the count is zero.
    if (count != 1) return false;
    if (ring_crossings_ahead(pa, p1, pa, pb, radius2, r1) != 1) return false;
    out->first[0] = r0[0], out->first[1] = r0[1];
    out->second[0] = r1[0], out->second[1] = r1[1];
    return true;
}

namespace {
// Phases 4 and 11, or a second phase of 3, are enough alone; phases 2 and 5 count only together
// with a second phase of 4.
bool side_state_holds(const Component448& s) {
    const int32_t state = s.phase, second = s.second_phase;
    return state == 4 || second == 3 || state == 11 || ((state == 2 || state == 5) && second == 4);
}
}  // namespace

void end_point_plan_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(Boundary224));
    kernel_check_size(in[1], sizeof(Component448));
    kernel_check_size(in[2], sizeof(GroundPath));
    kernel_check_size(in[3], sizeof(MatchContext));
    check_side_pair<SideRecord>(in[4]);
    kernel_check_size(in[5], sizeof(EndPointPlan));
    kernel_check_size(out[0], sizeof(EndPointPlan));
    // The previous plan is copied into the output first, and everything after this works on the
    // output in place.
    kernel_copy_output(in[5], out[0]);
    auto* plan = out[0].as<EndPointPlan>();
    if (!plan) return;
    const auto* boundary = in[0].as<const Boundary224>();
    const auto* subject = in[1].as<const Component448>();
    const auto* path = in[2].as<const GroundPath>();
    const auto* context = in[3].as<const MatchContext>();

    // The remembered point has to be read before its present byte is cleared below. A point
    // carried in this way serves as the fallback for this run but is not written back, so it lasts
    // one more run unless the side's record supplies a new one.
    const bool had_prev = plan->remembered.present;
    const float prev[2] = {plan->remembered.x, plan->remembered.z};
    plan->target_time.present = plan->target.present = plan->end1.present = plan->end2.present = 0;
    plan->remembered.present = 0;

    // The side's record supplies the target in the states that follow it.
    bool from_side = false;
    int64_t side_time = 0;
    float q[2] = {0.0f, 0.0f};
    bool have_target = false;
    const int32_t side = context_side(context, context_keys::kSideNumber);
    if (side != 0 && subject && side_state_holds(*subject) && in[4].data) {
        const SideRecord* r = in[4].as<const SidePair<SideRecord>>()->side(side);
        if (r && r->entity != kNoEntity) {
            q[0] = r->position[0], q[1] = r->position[1];
            from_side = have_target = true;
            side_time = r->time;
            // Only a point inside the outline is remembered; a point outside it can still be this
            // run's target.
            if (!boundary_check(boundary, q)) set_point(&plan->remembered, q[0], q[1]);
        }
    }

    // The fallback point: the previous remembered point, else one taken now.
    bool have_f = had_prev;
    float f[2] = {prev[0], prev[1]};
    // A new point is taken only when none was carried in. An owned subject inside the outline
    // comes first, then a subject with a first lead entity; the second case needs no boundary
    // test.
    if (!had_prev && subject) {
        if (subject->owner_key.bits != 0 && !boundary_check(boundary, subject->position)) {
            f[0] = from_side ? q[0] : subject->position[0];
            f[1] = from_side ? q[1] : subject->position[1];
            have_f = true;
            set_point(&plan->remembered, f[0], f[1]);
        } else if (subject->lead_entities[0] != kNoEntity) {
            f[0] = subject->position[0], f[1] = subject->position[1];
            have_f = true;
            set_point(&plan->remembered, f[0], f[1]);
        } else if (plan->remembered.present) {
            f[0] = plan->remembered.x, f[1] = plan->remembered.z;
            have_f = true;
        }
    }
    // The side's record takes precedence as the target. Without it, a point remembered in this run
    // is used before the carried one.
    if (!from_side) {
        if (plan->remembered.present) q[0] = plan->remembered.x, q[1] = plan->remembered.z, have_target = true;
        else if (have_f) q[0] = f[0], q[1] = f[1], have_target = true;
    }

    const float d = boundary ? boundary->distance : 0.0f;
    float p1[2], p2[2];
    plan_end_points(context, d, p1, p2);
    // The remembered point is updated before this test, so it is kept even while plans are
    // disabled. The target and both pairs stay absent then.
    if (!context_flag(context, kEnableKey) || !have_target) return;

    const float w = boundary ? boundary->max_distance : 0.0f;
    const float a = boundary ? boundary->near_offset : 0.0f;
    const float b = boundary ? boundary->far_offset : 0.0f;
    // Mode 0 selects no end; 1 and 2 select end 1 and end 2. With mode 2 the line of travel is
    // tried for end 2 only, and end 1 goes straight to the ring construction.
    const int32_t mode = subject && subject->end_choice.present ? subject->end_choice.value : 0;
    const float* ends[2] = {p1, p2};
    OptionalEndPointPair* pairs[2] = {&plan->end1, &plan->end2};
    for (int32_t k = 0; k < 2; ++k) {
        EndPointPair pair{{0, 0}, {0, 0}};
        bool found = mode == k + 1 && subject && travel_line_pair(path, *subject, ends[k], a, b, &pair);
        if (!found) found = ring_pair(q, ends[k], ends[1 - k], a, b, d, w, &pair);
        // Each end succeeds or fails alone, so a plan can hold a target with one pair or none.
        if (found) pairs[k]->pair = pair, pairs[k]->present = 1;
    }
    set_point(&plan->target, q[0], q[1]);
    // Only the side's record carries a time; a target from a remembered point has none.
    plan->target_time.present = from_side ? 1 : 0;
    if (from_side) plan->target_time.value = side_time;
}

void boundary_points_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(Boundary224));
    kernel_check_size(in[1], sizeof(Component124));
    kernel_check_size(in[2], sizeof(Component448));
    kernel_check_size(in[3], sizeof(GroundPath));
    kernel_check_size(in[4], sizeof(MatchContext));
    check_side_pair<SideRecord>(in[5]);
    kernel_check_size(in[6], sizeof(EndPointPlan));
    kernel_check_size(out[0], sizeof(BoundaryPoints));
    auto* result = out[0].as<BoundaryPoints>();
    if (!result) return;
    // Every early return below relies on this: what has not been set yet reads as absent.
    std::memset(static_cast<void*>(result), 0, sizeof *result);

    const auto* boundary = in[0].as<const Boundary224>();
    const auto* tuning = in[1].as<const Component124>();
    const auto* context = in[4].as<const MatchContext>();
    const auto* plan = in[6].as<const EndPointPlan>();
    const float d = boundary ? boundary->distance : 0.0f;
    float p1[2], p2[2];
    plan_end_points(context, d, p1, p2);
    if (!context_flag(context, kEnableKey) || !plan || !plan->target.present) return;
    const float t[2] = {plan->target.x, plan->target.z};
    set_point(&result->target, t[0], t[1]);

    const float length = std::sqrt(t[0] * t[0] + t[1] * t[1]);
    const float far_offset = boundary ? boundary->far_offset : 0.0f;
    // A target no further than far_offset from the origin gets no derived points and no source
    // time, just the target itself.
    if (!(length > far_offset)) return;
    // Points from the target back towards the origin; turned_point turns the end directions away
    // from it.
    const float u[2] = {-t[0] * (kUnit / length), -t[1] * (kUnit / length)};
    float dir1[2], dir2[2];
    unit_or_zero(p1[0] - t[0], p1[1] - t[1], dir1);
    unit_or_zero(p2[0] - t[0], p2[1] - t[1], dir2);

    const float gamma = tuning ? tuning->scale_factor : 0.0f;
    const float alpha = (tuning ? tuning->offset_angle : 0.0f) * kAngleInScale;
    const float rho = tuning ? tuning->offset_distance : 0.0f;
    const float near_limit = tuning ? tuning->near_threshold : 0.0f;
    const float far_limit = tuning ? tuning->far_threshold : 0.0f;

    // Without a boundary the nearest point stays at the origin, so delta becomes the target's
    // distance from it.
    Point2 nearest{0.0f, 0.0f};
    if (boundary) nearest = boundary->polygon.nearest_point_within(Point2{t[0], t[1]});
    const float dx = nearest.x - t[0], dz = nearest.y - t[1];
    const float delta = std::sqrt(dx * dx + dz * dz);
    // The two results exclude each other. With limits 5 and 20, a delta of 3 gives the two end
    // points, 12 gives the scaled target and 25 gives neither. Without tuning both limits are zero
    // and neither branch runs.
    if (delta < near_limit) {
        turned_point(t, u, dir1, alpha, rho, &result->end1_point);
        turned_point(t, u, dir2, alpha, rho, &result->end2_point);
    } else if (delta < far_limit) {
        // Scaling is about the origin: a target of (40, 10) with gamma 0.5 gives (20, 5).
        set_point(&result->scaled_target, t[0] * gamma, t[1] * gamma);
    }
    result->source_time.present = plan->target_time.present;
    if (plan->target_time.present) result->source_time.value = plan->target_time.value;
}

const JobTypeDescriptor g_end_point_plan_job_type =
    make_job_type(end_point_plan_kernel, hash_name32("end_point_plan_kernel"));
const JobTypeDescriptor g_boundary_points_job_type =
    make_job_type(boundary_points_kernel, hash_name32("boundary_points_kernel"));

LuaBoundClass g_end_point_pair_class;
LuaBoundClass g_end_point_plan_class;
LuaBoundClass g_boundary_points_class;

namespace {

// These objects must stay below the descriptors they take: within one source file, globals with
// dynamic initialization are set up in order of definition.
const JobTypeRegistration s_end_point_plan_job(g_end_point_plan_job_type);
const JobTypeRegistration s_boundary_points_job(g_boundary_points_job_type);

using namespace member_kinds;

void pair_members(LuaClassBuilder& b) {
    add_vec2_field_readonly(b, offsetof(EndPointPair, first), "first");
    add_vec2_field_readonly(b, offsetof(EndPointPair, second), "second");
}
void default_pair(uintptr_t, void* object) { std::memset(object, 0, sizeof(EndPointPair)); }
const LuaClassSpec kPairSpec = lua_value_class<EndPointPair>(
    {.name = "EndPointPair",
     .bound = &g_end_point_pair_class,
     .alignment = 4,
     .init_default = default_pair,
     .value_size = sizeof(EndPointPair),
     .members = pair_members});
LUA_REGISTER_CLASS(kPairSpec);

// Lua passes the destination as argument 1 and the source as argument 2. Values that are absent in
// the source keep their old bytes in the destination, as in the native copy.
int plan_copy_from(lua_State* L) {
    auto* dst = static_cast<EndPointPlan*>(LuaBinding::to_native(L, &g_end_point_plan_class.descriptor, 1, nullptr));
    const auto* src = static_cast<const EndPointPlan*>(LuaBinding::to_native(L, &g_end_point_plan_class.descriptor, 2, nullptr));
    EndPointPlan::copy_from(dst, *src);
    return 0;
}
void construct_plan(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    EndPointPlan::init(static_cast<EndPointPlan*>(object));
}
void default_plan(uintptr_t, void* object) { EndPointPlan::init(static_cast<EndPointPlan*>(object)); }
// The remembered point is not exposed, so scripts see the target but not the state carried between
// runs. The 16 equals the size of EndPointPair, which is also where the present byte sits in
// OptionalEndPointPair.
void plan_members(LuaClassBuilder& b) {
    b.add_optional_tick_readonly("target_time", offsetof(EndPointPlan, target_time));
    add_optional_vec2_readonly(b, offsetof(EndPointPlan, target), "target");
    add_optional_class_field_readonly<g_end_point_pair_class, 16>(b, offsetof(EndPointPlan, end1), "end1");
    add_optional_class_field_readonly<g_end_point_pair_class, 16>(b, offsetof(EndPointPlan, end2), "end2");
}
const LuaMethod kPlanMethods[] = {{"copy_from", plan_copy_from}};
LuaBoundClass* const kPlanPrerequisites[] = {&g_end_point_pair_class, &g_int64_value_class, &g_float2_value_class};
const LuaClassSpec kPlanSpec{.name = "EndPointPlan",
                             .bound = &g_end_point_plan_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<EndPointPlan>,
                             .construct = construct_plan,
                             .init_default = default_plan,
                             .methods = kPlanMethods,
                             .members = plan_members,
                             .prerequisites = kPlanPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kPlanSpec);

// Zero bytes clear every present byte, so a new object reads as having no points, the same state
// boundary_points_kernel starts from.
void construct_points(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(BoundaryPoints));
}
void default_points(uintptr_t, void* object) { std::memset(object, 0, sizeof(BoundaryPoints)); }
void points_members(LuaClassBuilder& b) {
    add_optional_vec2_readonly(b, offsetof(BoundaryPoints, end1_point), "end1_point");
    add_optional_vec2_readonly(b, offsetof(BoundaryPoints, end2_point), "end2_point");
    add_optional_vec2_readonly(b, offsetof(BoundaryPoints, scaled_target), "scaled_target");
    add_optional_vec2_readonly(b, offsetof(BoundaryPoints, target), "target");
    b.add_optional_tick_readonly("source_time", offsetof(BoundaryPoints, source_time));
}
LuaBoundClass* const kPointsPrerequisites[] = {&g_int64_value_class, &g_float2_value_class};
const LuaClassSpec kPointsSpec{.name = "BoundaryPoints",
                               .bound = &g_boundary_points_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<BoundaryPoints>,
                               .construct = construct_points,
                               .init_default = default_points,
                               .members = points_members,
                               .prerequisites = kPointsPrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kPointsSpec);

}  // namespace
