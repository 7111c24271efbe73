/*
 * Estimates how long entities need to get to points on the ground and ranks them by it, one job
 * per step. compute_reach_records stores an entity's reach estimates in a table that
 * fill_reach_candidates turns into lists 0 and 1; fill_axis_candidates does its own timing for
 * lists 2 and 3, and fill_score_candidates takes 4 and 5 from scores. The fill jobs copy the
 * incoming candidates to the output and then replace just their own lists, so one can follow
 * another. path_reach_time and arrival_times answer for a single entity picked by the job's
 * argument. The results are also bound as script classes with read-only fields.
 */
#include "game/types/roles/reach_records.h"

#include <cmath>
#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/ground_path.h"
#include "game/types/reach/motion_timing.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "script/binding/hash.h"
#include "script/binding/polygons.h"
#include "script/binding/value_classes.h"
#include "script/modules/clip_tables.h"
#include "script/binding/saturating_cast.h"

using namespace reach_record_constants;
using ground_path_constants::kDirEpsilon;
using ground_path_constants::kEndScaleA;
using ground_path_constants::kEndScaleB;
using ground_path_constants::kSideThreshold;

LuaBoundClass g_reach_point_class;
LuaBoundClass g_reach_pair_class;
LuaBoundClass g_reach_record_class;
LuaBoundClass g_path_reach_class;

namespace {

PlanVec2 sub(PlanVec2 a, PlanVec2 b) { return {a.x - b.x, a.z - b.z}; }
float length_sq(PlanVec2 v) { return v.x * v.x + v.z * v.z; }
float length(PlanVec2 v) { return std::sqrt(length_sq(v)); }
// Compares the squared length with kDirEpsilon, so the root is taken only when it is needed. The
// negated test sends NaN to the fallback as well.
PlanVec2 unit_or(PlanVec2 v, PlanVec2 fallback) {
    const float sq = length_sq(v);
    if (!(sq >= kDirEpsilon)) return fallback;
    const float l = std::sqrt(sq);
    return {v.x / l, v.z / l};
}

// The movement time of the state toward p: a request at the given speed limit, along the
// direction to p (the facing when p is where the state stands).
float movement_time(const StampedRecord& state, PlanVec2 p, bool with_direction, float limit, const float* speed) {
    MotionRequest req;
    req.init();
    req.scale = 1.0f;
    req.end_speed = 0;
    req.mark = 0;
    req.last_byte = 0;
    // A null speed leaves the setting and its flag as init made them; arrival_times is the caller
    // that passes one.
    if (speed) req.speed_setting = *speed, req.speed_flag = 1;
    // Computed even when with_direction is false; the request then gets a null direction in its
    // place.
    const PlanVec2 m = unit_or(sub(p, state.position), state.facing);
    build_motion_request(&req, &state, reach_motion_selector(), nullptr, &g_default_name, &p, nullptr,
                         with_direction ? &m : nullptr, limit);
    return move_clip_value_toward(&state, &req);
}

// A number that cannot be read from the context counts as 0, which takes the non-negative branch
// in the v < 0 tests.
float signed_tuning(const MatchContext* context) {
    double v = 0;
    return context_number(context, context_keys::kEndSign, &v) ? static_cast<float>(v) : 0.0f;
}

// Null for an empty reference, so callers test the result before they walk the list. Sides are
// numbered 1 and 2.
const EntityList* side_list(const ComponentRef& ref, int32_t side) {
    const auto* pair = ref.as<const SidePair<EntityList>>();
    return pair ? pair->side(side) : nullptr;
}

}  // namespace

// Both targets lie on the z axis. The comparisons are strict: v = 0 gives the first target
// kEndScaleA, and v equal to kSideThreshold does the same for the second. compute_reach_records
// picks its points with a formula of its own, so a change here does not carry over.
void reach_axis_targets(float d, float v, PlanVec2* first, PlanVec2* second) {
    *first = PlanVec2{0, v < 0 ? d * kEndScaleB : d * kEndScaleA};
    *second = PlanVec2{0, v > kSideThreshold ? d * kEndScaleB : d * kEndScaleA};
}

// Drops the low 16 bits of the name's hash and uses the rest as the selector, so changing the name
// changes the selector.
int32_t reach_motion_selector() { return static_cast<int32_t>(clip_name_hash(kMotionSelectorName) >> 16); }

// Moves s outwards by a stand-off and times the entity to the moved point. With s = (0, 10),
// origin (0, 4) and a stand-off of 3 the point is (0, 13), on the far side of s from the origin.
ReachPoint reach_axis_point(const PlanVec2* origin, PlanVec2 s, const RoleAssignConfig& config, const StampedRecord& state) {
    PlanVec2 d;
    float stand_off;
    const FloatRange dr = config.distance_range;
    if (origin) {
        // Fallbacks are nested: if s and the origin coincide, the direction from (0, 0) to s is
        // used, and if s is (0, 0) too, the +z axis. The direction therefore has unit length in
        // each case.
        d = unit_or(sub(s, *origin), unit_or(s, PlanVec2{0, 1}));
        // The distance between origin and s picks the place within the stand-off range: a ramp
        // value of 0.25 on a range of 2 to 6 gives 3.
        const float g = config.reach_range.ramp(length(sub(*origin, s)));
        stand_off = dr.low + g * (dr.high - dr.low);
    } else {
        // Without an origin there is no distance to ramp on, so the low end of the range applies.
        d = unit_or(s, PlanVec2{0, 1});
        stand_off = dr.low;
    }
    const PlanVec2 r{s.x + d.x * stand_off, s.z + d.z * stand_off};
    return ReachPoint{r, length(sub(r, state.position)), movement_time(state, r, true, state.top_speed, nullptr)};
}

// Finds the point p of the segment closest to the entity. For a = (0, 0), b = (10, 0) and an
// entity at (4, 3), p is (4, 0), the reach distance 3 and the along distance 4.
ReachPair reach_along_segment(PlanVec2 a, PlanVec2 b, const StampedRecord& state) {
    const float t = segment2_closest_param(Point2{a.x, a.z}, Point2{b.x, b.z}, Point2{state.position.x, state.position.z});
    const PlanVec2 p{a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t};
    ReachPair out;
    out.reach = ReachPoint{p, length(sub(p, state.position)), movement_time(state, p, true, state.top_speed, nullptr)};
    const float along = length(sub(p, a));
    // `along` describes the stretch from a to p, not the entity's own way: its point is a, and its
    // time is that stretch at top speed, so 4 at a speed of 8 gives 0.5. A top speed of zero or
    // less gives 0 and avoids the division.
    out.along = ReachPoint{a, along, state.top_speed > 0 ? along / state.top_speed : 0.0f};
    return out;
}

// The source takes thirteen consecutive inputs from `first` on. compute_reach_records starts at 5
// and so uses 5 to 17, which is why its next input is 18; a change in the number of slots would
// shift the indices in the jobs that use it.
void MotionStateSource::check() const {
    for (int32_t i = 0; i < 5; ++i) check_table(in[first + i]);
    kernel_check_size(in[first + 7], 14880);
    kernel_check_size(in[first + 8], 23552);
    kernel_check_size(in[first + 9], 629784);
    kernel_check_size(in[first + 10], 91136);
    check_table(in[first + 11]);
    kernel_check_size(in[first + 12], 16);
}

// Rebuilds the motion state of entity e from the inputs. On false the state has not been touched,
// so callers must not read it.
bool MotionStateSource::build(uint8_t e, StampedRecord* state) const {
    const auto* plans = in[first].as<const ComponentTable>();
    // The stride has to match before an element may be cast to Component12528.
    if (!plans || plans->stride != static_cast<int32_t>(sizeof(Component12528))) return false;
    const auto* plan = static_cast<const Component12528*>(plans->element(e));
    if (!plan) return false;
    // A missing clock input counts as time 0.
    const int64_t now = in[first + 12].data ? *in[first + 12].as<const int64_t>() : 0;
    MotionStateInputs inputs{};
    // Slot 0 holds the plans and slot 12 the clock, so slots 1 to 11 shift down by one: in[first +
    // 1] becomes items[0]. The second bound keeps the writes inside items. Data pointers are
    // passed on even when null.
    for (int32_t i = 1; i < 12 && i <= MotionStateInputs::kCount; ++i) inputs.items[i - 1] = in[first + i].data;
    state->construct();
    build_motion_state(state, &now, plan, inputs, 1.0f, 0);
    return true;
}

// Handles one entity per run: the job's argument is an index into the entity list, and the entity
// number found there selects the table row that is written.
void compute_reach_records(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(RoleAssignConfig));
    kernel_check_size(in[1], sizeof(EntityList));
    kernel_check_size(in[2], sizeof(ReachTargets));
    kernel_check_size(in[3], 224);
    kernel_check_size(in[4], sizeof(MatchContext));
    const MotionStateSource source{in, 5};
    source.check();
    kernel_check_size(in[18], sizeof(ComponentTable));
    check_table(out[0]);
    const auto* list = in[1].as<const EntityList>();
    const auto* config = in[0].as<const RoleAssignConfig>();
    auto* table = out[0].as<ComponentTable>();
    // The stride test guards the cast to ReachRecord below; a table of another element size is
    // left alone.
    if (!list || !config || !table || !ctx || table->stride != static_cast<int32_t>(sizeof(ReachRecord))) return;
    const int32_t i = ctx->argument32();
    if (i < 0 || i >= list->size()) return;
    const uint8_t e = list->entities[i];
    auto* record = static_cast<ReachRecord*>(table->element(e));
    StampedRecord state;
    // If the state cannot be built, the row keeps its former contents, because nothing in it has
    // been cleared yet.
    if (!record || !source.build(e, &state)) return;

    // Clears the flags and points, but not the distances and times, which may still come from an
    // earlier run. Readers must test `present` before using a segment.
    record->first_segment.present = 0;
    record->second_segment.present = 0;
    record->first_segment.value.along.point = record->first_segment.value.reach.point = PlanVec2{0, 0};
    record->second_segment.value.along.point = record->second_segment.value.reach.point = PlanVec2{0, 0};
    const auto* targets = in[2].as<const ReachTargets>();
    if (targets && targets->first.present) {
        record->first_segment.value = reach_along_segment(targets->first.start, targets->first.end, state);
        record->first_segment.present = 1;
    }
    if (targets && targets->second.present) {
        record->second_segment.value = reach_along_segment(targets->second.start, targets->second.end, state);
        record->second_segment.present = 1;
    }
    // Without the boundary input d is 0, both axis points start at (0, 0), and unit_or supplies
    // the direction.
    const float d = in[3].data ? in[3].as<const Boundary224>()->distance : 0.0f;
    const float v = signed_tuning(in[4].as<const MatchContext>());
    // A negative v moves the first point to the opposite end: with d = 70, z is -70 * kEndScaleA
    // for v = -1 and 70 * kEndScaleA for v = 0.
    const PlanVec2 s1{0, v < 0 ? -d * kEndScaleA : d * kEndScaleA};
    const PlanVec2 s2{0, v <= kSideThreshold ? d * kEndScaleA : (v < 0 ? -d * kEndScaleA : d * kEndScaleB)};
    // A null origin makes reach_axis_point use the low stand-off, so the flag must be tested
    // before the address is passed on.
    const PlanVec2* origin = targets && targets->origin_present ? &targets->origin : nullptr;
    record->first = reach_axis_point(origin, s1, *config, state);
    record->second = reach_axis_point(origin, s2, *config, state);
}

// Fills lists 4 and 5 for both sides from the score table; the other lists come through unchanged
// from the input.
void fill_score_candidates(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(RoleAssignConfig));
    kernel_check_size(in[1], 16);
    check_side_pair<EntityList>(in[2]);
    check_table(in[3]);
    check_side_pair<RoleCandidates>(in[4]);
    check_copied_side_pair<RoleCandidates>(in[4], out[0]);
    // The copy must come before the edits, since it would overwrite lists filled earlier. It also
    // means that an early return still passes the incoming candidates on.
    kernel_copy_output(in[4], out[0]);
    auto* pair = out[0].as<SidePair<RoleCandidates>>();
    if (!pair) return;
    // Side numbers start at 1 and the array at 0, hence the s - 1 below.
    for (int32_t s = 1; s <= 2; ++s) {
        RoleCandidates& r = pair->elements[s - 1];
        // Emptied before the entity list is tested, so a side with no list, or one that is too
        // long, ends with empty lists and not with the copied ones.
        r.lists[4].count = r.lists[5].count = 0;
        const EntityList* list = side_list(in[2], s);
        // A list over the capacity is skipped whole; it is not cut to fit.
        if (!list || list->size() > role_constants::kListCapacity) continue;
        for (int32_t i = 0; i < list->size(); ++i) {
            const uint8_t e = list->entities[i];
            const auto* score = static_cast<const float*>(table_element(in[3], e));
            if (!score) continue;  // an entity without a score record keeps out of the lists
            // Negated so that a higher score becomes a smaller value, as a shorter time is in the
            // other lists: 0.8 and 0.3 become -0.8 and -0.3. The score is the second float of the
            // entity's record.
            r.lists[4].push(e, -score[1]);
            r.lists[5].push(e, -score[1]);
        }
        r.lists[4].sort();
        r.lists[5].sort();
    }
}

// Turns the table written by compute_reach_records into lists 0 and 1, so that job must have run
// for the listed entities first. Only the side named by the context is changed.
void fill_reach_candidates(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(RoleAssignConfig));
    kernel_check_size(in[1], sizeof(MatchContext));
    check_side_pair<EntityList>(in[2]);
    check_table(in[3]);
    check_table(in[4]);
    check_table(in[5]);
    check_side_pair<RoleCandidates>(in[6]);
    check_copied_side_pair<RoleCandidates>(in[6], out[0]);
    kernel_copy_output(in[6], out[0]);
    auto* pair = out[0].as<SidePair<RoleCandidates>>();
    const auto* config = in[0].as<const RoleAssignConfig>();
    const int32_t side = context_side(in[1].as<const MatchContext>(), context_keys::kSideNumber);
    // Side 0 means that no side is set and would index before the array. The output then stays a
    // plain copy of the input.
    if (!pair || !config || side == 0) return;
    RoleCandidates& r = pair->elements[side - 1];
    // From here on a missing entity list or record table leaves these two lists empty.
    r.lists[0].count = r.lists[1].count = 0;
    const EntityList* list = side_list(in[2], side);
    const auto* records = in[5].as<const ComponentTable>();
    if (!list || !records || records->stride != static_cast<int32_t>(sizeof(ReachRecord))) return;
    for (int32_t i = 0; i < list->size(); ++i) {
        const uint8_t e = list->entities[i];
        const auto* rec = static_cast<const ReachRecord*>(records->element(e));
        if (!rec) continue;
        // Weighted sum of the two times: with an along weight of 0.5, a time weight of 1, 2
        // seconds along and 3 to reach, the cost is 4.
        auto cost = [&](const ReachPair& p) { return config->along_weight * p.along.time + config->time_weight * p.reach.time; };
        // An entity can be in one list and not in the other, since the two segments are present
        // independently. The flag also keeps out times left over from an earlier run.
        if (rec->first_segment.present) r.lists[0].push(e, cost(rec->first_segment.value));
        if (rec->second_segment.present) r.lists[1].push(e, cost(rec->second_segment.value));
    }
    r.lists[0].sort();
    r.lists[1].sort();
}

// Ranks one side's entities by their movement time to the two axis targets, in lists 2 and 3. It
// builds each motion state itself and does not use the reach records.
void fill_axis_candidates(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 224);
    kernel_check_size(in[1], sizeof(RoleAssignConfig));
    kernel_check_size(in[2], sizeof(MatchContext));
    check_side_pair<EntityList>(in[3]);
    // Inputs 4 to 16 belong to the motion state, so the candidates follow at 17.
    const MotionStateSource source{in, 4};
    source.check();
    check_side_pair<RoleCandidates>(in[17]);
    check_copied_side_pair<RoleCandidates>(in[17], out[0]);
    kernel_copy_output(in[17], out[0]);
    auto* pair = out[0].as<SidePair<RoleCandidates>>();
    const auto* config = in[1].as<const RoleAssignConfig>();
    const auto* context = in[2].as<const MatchContext>();
    const int32_t side = context_side(context, context_keys::kSideNumber);
    if (!pair || !config || side == 0) return;
    PlanVec2 t1, t2;
    // Both targets are the same for the whole list, so they are worked out once before the loop.
    // Without a boundary input they both fall on (0, 0).
    reach_axis_targets(in[0].data ? in[0].as<const Boundary224>()->distance : 0.0f, signed_tuning(context), &t1, &t2);
    RoleCandidates& r = pair->elements[side - 1];
    r.lists[2].count = r.lists[3].count = 0;
    const EntityList* list = side_list(in[3], side);
    // Tested after the clearing, so a list that is too long leaves lists 2 and 3 empty.
    if (!list || list->size() > role_constants::kListCapacity) return;
    const uint8_t focus = context_entity(context, context_keys::kFocusEntity);
    const uint8_t second_focus = context_entity(context, context_keys::kSecondFocus);
    for (int32_t i = 0; i < list->size(); ++i) {
        const uint8_t e = list->entities[i];
        StampedRecord state;
        // An entity whose state cannot be built is left out of both lists; the others are still
        // ranked.
        if (!source.build(e, &state)) continue;
        // No direction and a limit of 0 here, unlike the reach records, which pass the direction
        // and the top speed. Times from the two jobs are therefore not directly comparable.
        float time1 = movement_time(state, t1, false, 0.0f, nullptr);
        // The entity already in focus gets its time shortened, so a small lead does not displace
        // it: with a bonus of 0.3 its 2.2 counts as 1.9, ahead of a rival at 2.0.
        if (e == focus) time1 -= config->keep_bonus_first_point;
        r.lists[2].push(e, time1);
        float time2 = movement_time(state, t2, false, 0.0f, nullptr);
        if (e == second_focus) time2 -= config->keep_bonus_second_point;
        r.lists[3].push(e, time2);
    }
    r.lists[2].sort();
    r.lists[3].sort();
}

// Walks a sampled path and looks for stretches that pass within reach of a ground position, low
// enough and not yet in the past. The entity supplies the height; the position is an input of its
// own.
void path_reach_time(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 16);
    kernel_check_size(in[1], sizeof(EntityList));
    kernel_check_size(in[2], sizeof(EntityList));
    check_table(in[3]);
    kernel_check_size(in[4], 16);
    kernel_check_size(in[5], sizeof(GroundPath));
    kernel_check_size(in[6], 44);
    kernel_check_size(out[0], sizeof(PathReach));
    auto* result = out[0].as<PathReach>();
    if (!result) return;
    // Written before the other inputs are tested, so each later return reports "not reachable"
    // with tick -1.
    result->tick = -1;
    result->reachable = 0;
    const auto* list = in[1].as<const EntityList>();
    const auto* eligible = in[2].as<const EntityList>();
    if (!ctx || !list || !eligible) return;
    const int32_t index = ctx->argument32();
    if (index < 0 || index >= list->size()) return;
    const uint8_t e = list->entities[index];
    // The entity must also be in the second list; otherwise the result stays "not reachable".
    bool listed = false;
    for (int32_t i = 0; i < eligible->size() && !listed; ++i) listed = eligible->entities[i] == e;
    if (!listed) return;
    // `near` is written from here on; the returns above leave it as it was.
    result->near = 0;
    const auto* path = in[5].as<const GroundPath>();
    const auto* height = static_cast<const float*>(table_element(in[3], e));
    const auto* ground = in[4].as<const float>();
    if (!path || !height || !ground || !in[6].data) return;
    // The count comes from the data, so it is limited to 0 .. kMaxSamples before it is used as an
    // index bound.
    const int32_t count = path->count < 0 ? 0 : (path->count > ground_path_constants::kMaxSamples ? ground_path_constants::kMaxSamples : path->count);
    // The loop ends at count - 2, so the segment between the last two samples is not examined: a
    // count of 5 covers 0-1, 1-2 and 2-3. Below 3 there is nothing to walk.
    if (count < 3) return;
    float radius;
    // Copied bytewise because the input is an untyped 44-byte block; the float is its last four
    // bytes.
    std::memcpy(&radius, static_cast<const uint8_t*>(in[6].data) + 40, sizeof radius);
    const int64_t now = *in[0].as<const int64_t>();
    const PlanVec2 p{ground[0], ground[1]};
    for (int32_t c = 1; c <= count - 2; ++c) {
        const GroundPathSample& a = path->samples[c - 1];
        const GroundPathSample& b = path->samples[c];
        const float r = radius * kReachScale;
        // The height limit grows with both the scaled radius and the entity's height. A segment
        // with both ends at or above it is skipped without further work.
        const float h = r + *height + kReachHeightOffset;
        const float ya = a.position[1], yb = b.position[1];
        if (ya >= h && yb >= h) continue;
        const PlanVec2 pa{a.position[0], a.position[2]};
        const PlanVec2 seg{b.position[0] - pa.x, b.position[2] - pa.z};
        // Squared length on the ground plane. A segment that barely moves in plan, such as a
        // vertical drop, would divide by almost zero, so t stays 0 and its start point is used.
        const float q = length_sq(seg);
        float t = 0;
        if (std::fabs(q) >= reach_record_constants::kSegmentEpsilon) {
            // Projects the position onto the segment in plan view and limits the result to the
            // segment's ends. From (0, 0) to (10, 0) a position at (4, 3) gives t = 0.4.
            t = ((p.x - pa.x) * seg.x + (p.z - pa.z) * seg.z) / q;
            t = t < 0 ? 0 : (t > gameplay_constants::kUnit ? gameplay_constants::kUnit : t);
        }
        if ((ya < yb ? ya : yb) + std::fabs(ya - yb) * t >= h) continue;
        // Distance in plan view only; height has already been dealt with by the limit above.
        const float g = length(sub(p, PlanVec2{pa.x + seg.x * t, pa.z + seg.z * t}));
        const float span = static_cast<float>(static_cast<double>(b.time - a.time) * kSecondsPerTick);
        // Takes the fraction t of the segment's duration and adds it to the start time. The
        // saturating cast and sum hold extreme values at the limits of the type, where plain
        // arithmetic would overflow.
        const int64_t tick = saturating_add(a.time, saturating_cast<int64_t>(span * t * kTicksPerSecond));
        // There is no break, so a later segment overwrites an earlier hit and the tick kept is
        // that of the last one in path order. Moments before now do not count.
        if (g < r && tick >= now) result->tick = tick, result->reachable = 1;
        // Uses a fixed distance in place of r, so near and reachable can be set independently of
        // each other.
        if (g < kNearDistance && tick >= now) result->near = 1;
    }
}

// Writes four arrival times to each of the two axis targets for one entity, one per speed in its
// record.
void arrival_times(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 224);
    kernel_check_size(in[1], sizeof(EntityList));
    const MotionStateSource source{in, 2};
    source.check();
    kernel_check_size(in[15], sizeof(MatchContext));
    kernel_check_size(in[16], sizeof(ComponentTable));
    check_table(out[0]);
    const auto* list = in[1].as<const EntityList>();
    auto* table = out[0].as<ComponentTable>();
    if (!list || !table || !ctx || table->stride != static_cast<int32_t>(sizeof(ArrivalTimes))) return;
    const int32_t i = ctx->argument32();
    if (i < 0 || i >= list->size()) return;
    const uint8_t e = list->entities[i];
    auto* times = static_cast<ArrivalTimes*>(table->element(e));
    if (!times) return;
    // Set before the flags and the state are tested, so a run that stops early leaves the marker
    // and not the times of an earlier run.
    for (int32_t k = 0; k < 4; ++k) times->first[k] = times->second[k] = kNoArrivalTime;
    const auto* context = in[15].as<const MatchContext>();
    // Either flag is enough to go on; the work is skipped when neither is set.
    if (!context_flag(context, context_keys::kArrivalFlag) && !context_flag(context, context_keys::kRolesEnabled)) return;
    StampedRecord state;
    // Input 3 does double duty: it is the table of four speeds per entity and also slot 1 of the
    // motion state source, which starts at 2.
    const auto* speeds = static_cast<const float*>(table_element(in[3], e));
    if (!speeds || !source.build(e, &state)) return;
    PlanVec2 t1, t2;
    reach_axis_targets(in[0].data ? in[0].as<const Boundary224>()->distance : 0.0f, signed_tuning(context), &t1, &t2);
    for (int32_t k = 0; k < 4; ++k) {
        // The speed goes in by pointer, which makes movement_time set the request's speed setting;
        // kArrivalFactor takes the place of the top speed as the limit.
        times->first[k] = movement_time(state, t1, true, kArrivalFactor, &speeds[k]);
        times->second[k] = movement_time(state, t2, true, kArrivalFactor, &speeds[k]);
    }
}

// The id is the hash of the quoted name, not of the function, so renaming the function alone keeps
// it while editing the string changes it.
const JobTypeDescriptor g_compute_reach_records_job_type = make_job_type(compute_reach_records, hash_name32("compute_reach_records"));
const JobTypeDescriptor g_fill_score_candidates_job_type = make_job_type(fill_score_candidates, hash_name32("fill_score_candidates"));
const JobTypeDescriptor g_fill_reach_candidates_job_type = make_job_type(fill_reach_candidates, hash_name32("fill_reach_candidates"));
const JobTypeDescriptor g_fill_axis_candidates_job_type = make_job_type(fill_axis_candidates, hash_name32("fill_axis_candidates"));
const JobTypeDescriptor g_path_reach_time_job_type = make_job_type(path_reach_time, hash_name32("path_reach_time"));
const JobTypeDescriptor g_arrival_times_job_type = make_job_type(arrival_times, hash_name32("arrival_times"));

namespace {

// Objects in one source file are initialised in order of definition, so these must stay below the
// descriptors they take.
const JobTypeRegistration s_reach_records_job(g_compute_reach_records_job_type);
const JobTypeRegistration s_score_candidates_job(g_fill_score_candidates_job_type);
const JobTypeRegistration s_reach_candidates_job(g_fill_reach_candidates_job_type);
const JobTypeRegistration s_axis_candidates_job(g_fill_axis_candidates_job_type);
const JobTypeRegistration s_path_reach_job(g_path_reach_time_job_type);
const JobTypeRegistration s_arrival_times_job(g_arrival_times_job_type);

void reach_point_members(LuaClassBuilder& b) {
    b.add_vec2_field_readonly("point", offsetof(ReachPoint, point))
        .field_readonly("distance", &ReachPoint::distance)
        .field_readonly("time", &ReachPoint::time);
}
const LuaClassSpec kReachPointSpec = lua_value_class<ReachPoint>(
    {.name = "ReachPoint",
     .bound = &g_reach_point_class,
     .alignment = 4,
     .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
         std::memset(o, 0, sizeof(ReachPoint));
     },
     .members = reach_point_members});
LUA_REGISTER_CLASS(kReachPointSpec);

void reach_pair_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_reach_point_class>("along", offsetof(ReachPair, along))
        .add_value_field_readonly<g_reach_point_class>("reach", offsetof(ReachPair, reach));
}
// ReachPair has two ReachPoint members, so that class is named as a prerequisite.
LuaBoundClass* const kPairPrerequisites[] = {&g_reach_point_class};
const LuaClassSpec kReachPairSpec = lua_value_class<ReachPair>(
    {.name = "ReachPair",
     .bound = &g_reach_pair_class,
     .alignment = 4,
     .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
         std::memset(o, 0, sizeof(ReachPair));
     },
     .members = reach_pair_members,
     .prerequisites = kPairPrerequisites});
LUA_REGISTER_CLASS(kReachPairSpec);

// An absent segment reads as nil in a script, so leftover distances and times in the record do not
// show.
int push_optional_pair(lua_State* L, const void* field) {
    const auto* p = static_cast<const OptionalReachPair*>(field);
    if (!p->present) {
        lua_pushnil(L);
        return 1;
    }
    return g_reach_pair_class.descriptor.push(L, &g_reach_pair_class.descriptor, &p->value);
}
void reach_record_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_reach_point_class>("first", offsetof(ReachRecord, first))
        .add_value_field_readonly<g_reach_point_class>("second", offsetof(ReachRecord, second))
        .add_member("first_segment", int32_t(offsetof(ReachRecord, first_segment)), nullptr, push_optional_pair)
        .add_member("second_segment", int32_t(offsetof(ReachRecord, second_segment)), nullptr, push_optional_pair);
}
LuaBoundClass* const kRecordPrerequisites[] = {&g_reach_point_class, &g_reach_pair_class};
// Both ways of creating a record zero it, which clears the presence flags, so a new record shows
// nil for both segments.
const LuaClassSpec kReachRecordSpec{.name = "ReachRecord",
                                    .bound = &g_reach_record_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 4,
                                    .size_of = lua_size_of<ReachRecord>,
                                    .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
                                        std::memset(o, 0, sizeof(ReachRecord));
                                    },
                                    .init_default = [](uintptr_t, void* o) { std::memset(o, 0, sizeof(ReachRecord)); },
                                    .members = reach_record_members,
                                    .prerequisites = kRecordPrerequisites,
                                    .size_method = true};
LUA_REGISTER_CLASS(kReachRecordSpec);

// `near` has no script field; scripts see the tick and the reachable flag.
void path_reach_members(LuaClassBuilder& b) {
    b.add_tick_field_readonly("tick", offsetof(PathReach, tick))
        .add_bool_field_readonly("reachable", offsetof(PathReach, reachable));
}
// Zero bytes are not enough here: tick must be -1, the value path_reach_time leaves when nothing
// is reachable. The construct function below calls this one, so both ways of creating the object
// agree.
void init_path_reach(uintptr_t, void* o) {
    auto* p = static_cast<PathReach*>(o);
    std::memset(p, 0, sizeof *p);
    p->tick = -1;
}
const LuaClassSpec kPathReachSpec{.name = "PathReach",
                                  .bound = &g_path_reach_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<PathReach>,
                                  .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) { init_path_reach(0, o); },
                                  .init_default = init_path_reach,
                                  .members = path_reach_members,
                                  .size_method = true};
LUA_REGISTER_CLASS(kPathReachSpec);

}  // namespace
