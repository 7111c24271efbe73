// Path crossings: the groups of a set placed at the entity's ground origin and turned to its
// facing; the first crossing of each group's plane inside its extent and time window is kept.
//
// Inputs: 0 boundary record (224), 1 now (16), 2 entity list, 3 taking-part list, 4 and 5 unused,
// 6 match context, 7 placement (origin x, z, fallback facing x, z), 8 kind table, 9 watch flag
// (1), 10 active flag (16), 11 the predicted path ring, 12 play record (11,280; its first word the
// early-cut switch), 13 phase record, 14 timeline (704), 15 group set.
#include <cmath>
#include <limits>

#include "game/state/jobs/job_record.h"
#include "game/types/services/match_context.h"
#include "game/types/services/ring_queries.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "game/types/surfaces/path_crossings.h"
#include "game/types/surfaces/surface_groups.h"
#include "script/binding/hash.h"
#include "script/binding/tick_time.h"

using namespace crossing_constants;

// The scan relies on the entries being in time order and stops at the first one later than t, so
// an equal time still counts: with times 10, 20 and 30, t = 25 gives 1 and t = 5 gives -1. The
// count is held to 0..29, the size of the array, before it bounds the loop.
int32_t find_timeline_entry(const Timeline704* timeline, int64_t t) {
    if (!timeline) return -1;
    const int32_t n = timeline->count < 0 ? 0 : (timeline->count > 29 ? 29 : timeline->count);
    int32_t found = -1;
    for (int32_t i = 0; i < n && timeline->entries[i].time <= t; ++i) found = i;
    return found;
}

namespace {

bool contains(const EntityList* list, EntityIndex e) {
    if (!list) return false;
    for (int32_t i = 0; i < list->size(); ++i)
        if (list->entities[i] == e) return true;
    return false;
}
// The boundary record may ask for the fallback facing; this record never does.
bool facing_override(const Boundary224*) { return false; }

float dot3(const RingVec4& a, const RingVec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Turns a local vector about the vertical axis so that local z lands on the facing (fx, fz) while
// y stays as it was. Facing (0, 1) changes nothing; facing (1, 0) takes (1, 2, 3) to (3, 2, -1).
// Lengths are kept only when the facing has length one.
RingVec4 rotate(const float* v, float fx, float fz) { return RingVec4{fx * v[2] + fz * v[0], v[1], fz * v[2] - fx * v[0], 0.0f}; }
RingVec4 unit(RingVec4 v) {
    const float sq = dot3(v, v);
    // Too short to divide by: the vector goes back unscaled, so a caller cannot count on length
    // one.
    if (sq <= 1e-12f) return v;
    const float inv = 1.0f / std::sqrt(sq);
    return RingVec4{v.x * inv, v.y * inv, v.z * inv, 0.0f};
}

// The first bounce: valleys of the height series between the window's samples.
int64_t first_bounce(const TimeSampleRing* ring, int64_t e, int64_t f, bool early_cut) {
    // With the early cut the start value is -2^62, which a later valley does not undercut, so that
    // value comes back. Without it the largest int64 stands for "no valley found" and loses every
    // min() against a real time.
    int64_t b = early_cut ? static_cast<int64_t>(0xC000000000000000ull) : std::numeric_limits<int64_t>::max();
    int32_t i = ring_queries::find_index(ring, e, ring->first, ring->last);
    const int32_t last = ring->last;
    while (i < last) {
        while (i < last && ring->height(i + 1) >= ring->height(i)) ++i;  // climb
        while (i < last && ring->height(i + 1) <= ring->height(i)) ++i;  // descend
        // A descent that runs into the last sample is no valley, since no rise follows it, and one
        // at or past f lies outside the window. Heights 3, 2, 1, 2, 3 give the time of the third
        // sample.
        if (i >= last || ring->time(i) >= f) break;
        if (ring->time(i) < b) b = ring->time(i);
    }
    return b;
}

}  // namespace

// Works for the one entity that the context integer picks. Facing, time window and phase state are
// settled once; each group is then placed and put through a chain of tests, and the first failure
// leaves the lambda, so only groups that pass them all are written to the set.
void system_find_path_crossings(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(Boundary224));
    kernel_check_size(in[1], 16);
    kernel_check_size(in[2], sizeof(EntityList));
    kernel_check_size(in[3], sizeof(EntityList));
    kernel_check_size(in[6], sizeof(MatchContext));
    kernel_check_size(in[7], 16);
    kernel_check_size(in[9], 1);
    kernel_check_size(in[10], 16);
    kernel_check_size(in[12], sizeof(Record11280));
    kernel_check_size(in[13], sizeof(Component448));
    kernel_check_size(in[14], sizeof(Timeline704));
    kernel_check_size(in[15], sizeof(SurfaceGroupSet));
    if (in[11].data) TimeSampleRing::check_size(in[11].data, in[11].size);
    if (in[8].data) kernel_check_size(in[8], static_cast<int32_t>(in[8].as<ComponentTable>()->byte_size()));
    auto* set = out[0].as<PathCrossingSet>();
    kernel_check_size(out[0], sizeof(PathCrossingSet));
    if (!set) return;
    set->construct();
    const auto* timeline = in[14].as<const Timeline704>();
    int64_t last_crossing = 0;
    // When no plane was crossed last_crossing is still 0, and the entry picked is the last one at
    // or before time 0, or null. The pointer leads into the timeline input, which the set does not
    // own.
    auto finish = [&]() {
        const int32_t k = find_timeline_entry(timeline, last_crossing);
        set->selected = k < 0 ? nullptr : &timeline->entries[k];
    };
    const auto* list = in[2].as<const EntityList>();
    const int32_t p = context->argument32();
    if (!list || p < 0 || p >= list->size()) return finish();
    const EntityIndex e = list->entities[p];
    // This exit skips finish(), so selected stays as construct() left it.
    if (!contains(in[3].as<const EntityList>(), e)) return;
    const auto* ctx = in[6].as<const MatchContext>();
    double enable = 0.0;
    context_number(ctx, context_keys::kCrossingsEnabled, &enable);
    const EntityIndex role = context_entity(ctx, context_keys::kCrossingRole);
    const auto* kinds = in[8].as<const ComponentTable>();
    const auto* kind = kinds ? static_cast<const uint8_t*>(kinds->element(e)) : nullptr;
    const bool restricted = kind && *kind >= kRestrictedKindFirst && *kind <= kRestrictedKindLast;
    const bool active = in[10].data && *in[10].as<const uint8_t>() != 0;
    const auto* ring = in[11].as<const TimeSampleRing>();
    const auto* groups = in[15].as<const SurfaceGroupSet>();
    const auto* phase_rec = in[13].as<const Component448>();
    const auto* placement = in[7].as<const float>();
    // The switch is cut to a whole number first, so 0.5 counts as off. The ring must hold a sample
    // here because its first and last times are read below without another test.
    if (!active || static_cast<int64_t>(enable) == 0 || !ring || ring->empty() || !groups || !placement || !phase_rec)
        return finish();

    const int64_t now = in[1].data ? *in[1].as<const int64_t>() : 0;
    set->origin[0] = placement[0];
    set->origin[1] = placement[1];
    const RingVec4 origin{placement[0], 0.0f, placement[1], 0.0f};
    // The phase record's event: its release time and presence byte.
    const bool event_flag = phase_rec->release_time.present != 0;
    const int64_t event_time = phase_rec->release_time.value;
    const int32_t phase = phase_rec->phase, sub_phase = phase_rec->status, second_sub = phase_rec->second_status;
    const float since_event = event_flag ? ticks_to_seconds(now - event_time) : 0.0f;
    RingVec4 vel{};
    const bool has_vel = ring_queries::velocity_at(ring, now, &vel);
    float fx = placement[2], fz = placement[3];
    const float hs = vel.x * vel.x + vel.z * vel.z;
    // A moving path decides the facing: it is the horizontal velocity reversed, so the groups look
    // back along the path. A velocity of x 3, z -4 gives (-0.6, 0.8). Below a speed of 0.1 the
    // direction means little and the placement's facing stands.
    if (kUseVelocityFacing && has_vel && hs >= kMinSpeedSquared && !facing_override(in[0].as<const Boundary224>())) {
        const float inv = 1.0f / std::sqrt(hs);
        fx = -vel.x * inv, fz = -vel.z * inv;
    }
    set->facing[0] = fx, set->facing[1] = fz;
    int64_t window_e = std::max(now, ring->time(ring->first));
    const int64_t window_f = ring->time(ring->last);
    bool quiet = phase == 6 && sub_phase == 0;
    bool live = phase == 4 || ((phase == 2 || phase == 5) && second_sub == 4);
    // In this state the search may not begin before the event, even when the event is later than
    // now.
    if (phase == 3 && sub_phase == 4 && event_flag) window_e = std::max(window_e, event_time);
    if (kForceLive) quiet = false, live = true;
    const bool armed = event_flag && sub_phase == 4;
    const bool early_cut = in[12].data && in[12].as<const Record11280>()->value != 0;
    const int64_t bounce = first_bounce(ring, window_e, window_f, early_cut);
    // If the whole ring lies in the past, now is after its last sample; the cap keeps the start
    // within the ring.
    const int64_t start = std::min(window_e, window_f);
    const bool watch = in[9].data && *in[9].as<const uint8_t>() != 0;

    // The cast only gives access to for_each; the lambda reads the groups and does not change
    // them.
    const_cast<SurfaceGroupSet*>(groups)->groups.for_each([&](NameHandle* name, SurfaceGroup& g) {
        const bool is_role = e == role;
        if ((g.skip_flags[2] && phase == 3) || (g.skip_flags[1] && !live) || (g.skip_flags[3] && live && restricted) ||
            (g.skip_flags[4] && live && is_role) || (g.skip_flags[0] && quiet) ||
            (!is_role && armed && since_event < g.minimum_elapsed))
            return;
        // A group tied to the live state looks no further than the first bounce.
        const int64_t window_w = g.skip_flags[1] && live ? std::min(bounce, window_f) : window_f;
        RingVec4 c = rotate(g.centre, fx, fz);
        c.x += origin.x, c.z += origin.z;
        const RingVec4 n = unit(rotate(g.normal, fx, fz));
        float hx = n.x, hz = n.z;
        // For a nearly level plane the normal has no usable horizontal direction, so the
        // placement's facing takes over. Only the signs of the products with hx and hz matter
        // below, hence no scaling to length one.
        if (std::sqrt(hx * hx + hz * hz) < kMinHorizontal) hx = placement[2], hz = placement[3];
        RingVec4 pos{}, v{};
        ring_queries::position_at(ring, start, &pos);
        ring_queries::velocity_at(ring, start, &v);
        const RingVec4 u_vec{pos.x - c.x, pos.y - c.y, pos.z - c.z, 0.0f};
        // The path must start in front of the plane, both along the normal and horizontally, and
        // must not be moving away along the horizontal direction.
        if (hx * v.x + hz * v.z > 0.0f || dot3(n, u_vec) < 0.0f || hx * u_vec.x + hz * u_vec.z < 0.0f) return;
        const int32_t i0 = ring_queries::find_index(ring, start, ring->first, ring->last);
        int32_t i1 = ring_queries::find_index(ring, window_w, ring->first, ring->last) + 1;
        if (i1 > ring->last) i1 = ring->last;
        int64_t t = 0;
        if (!ring_queries::plane_crossing_time(ring, i0, i1, c, n, &t)) return;
        // The role entity needs a crossing more than the group's lead time after the event: with a
        // lead of 0.5 s, one 0.4 s after it is dropped.
        if (is_role && (g.minimum_elapsed > 0.0f || (armed && watch)) && g.lead_time >= ticks_to_seconds(t - event_time)) return;
        const int32_t priority = g.priority - (live && t < bounce ? 10 : 0);
        // Set before the extent and lead tests, so a group dropped below still counts for the
        // selected entry; among several groups the one visited last decides.
        last_crossing = t;
        RingVec4 at{};
        ring_queries::position_at(ring, t, &at);
        RingVec4 a = rotate(g.axis_a, fx, fz);
        const float ah = std::sqrt(a.x * a.x + a.z * a.z);
        if (ah > 1e-6f) a.x /= ah, a.z /= ah;
        a = unit(a);
        const RingVec4 b = unit(rotate(g.axis_b, fx, fz));
        const RingVec4 d{at.x - c.x, at.y - c.y, at.z - c.z, 0.0f};
        // The signs match those used for the points' u and v in SurfaceGroupSet::fit, so both lie
        // in the same plane coordinates.
        const float u = -dot3(a, d), w = dot3(b, d);
        // Written as a negated "less than" so that a NaN distance is dropped as well; a point
        // exactly on the rim is outside.
        if (!(std::sqrt(u * u + w * w) < g.extent)) return;
        const float ahead = ticks_to_seconds(t - now);
        // With a lead time of 0.5 s, a crossing 0.6 s ahead is kept but not marked soon, and one
        // 0.8 s ahead is dropped.
        if (ahead > g.lead_time + kCrossingSlack) return;
        bool found = false;
        const int32_t slot = set->crossings.find_or_insert(name, &found);
        // The map only hands out the slot; until the key is stored the slot still reads as empty.
        if (!found) set->crossings.slots[slot].key = name;
        PathCrossing& x = set->crossings.slots[slot].value;
        x = PathCrossing{{at.x, at.y, at.z, 0.0f}, {d.x, d.y, d.z, 0.0f}, u, w, t, priority,
                         static_cast<uint8_t>(g.lead_time > ahead), static_cast<uint8_t>((g.flags & 7) != 0)};
    });
    finish();
}

namespace {
const JobTypeDescriptor g_find_crossings_job_type =
    make_job_type(system_find_path_crossings, hash_name32("system_find_path_crossings"));
const JobTypeRegistration s_find_crossings_job(g_find_crossings_job_type);
}  // namespace
