/*
 * Places sixteen slots around an anchor from the tuning definitions and matches each against a
 * path track. The kernel checks the reference sizes, builds an initial output and filters the
 * entity; plan_path_slots then cuts the track to a time range, and fill_path_slots works on each
 * slot within it. A slot that fails a test keeps what was written up to that point, so the order
 * of writes and tests decides what a reader of the record sees.
 */
#include "game/sim/plan/path_slot.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "game/data/defs/match_progress.h"
#include "game/state/jobs/job_record.h"
#include "game/state/world_context.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/registries.h"
#include "script/binding/vector_math.h"

using namespace plan_constants;

namespace {

// q v q* for a unit quaternion q.
void quat_rotate(float* out, const float* q, const float* v) {
    const float p[4] = {v[0], v[1], v[2], 0.0f};
    // The conjugate is the inverse only for a unit quaternion; any other length would scale the
    // result.
    const float c[4] = {-q[0], -q[1], -q[2], q[3]};
    float t[4], r[4];
    quat_mul(t, q, p);
    quat_mul(r, t, c);
    // The fourth component is passed through from v, not rotated.
    out[0] = r[0], out[1] = r[1], out[2] = r[2], out[3] = v[3];
}

// Quaternions are stored x, y, z, w, hence the half-angle cosine in the last place.
void rot_y(float* q, float a) { q[0] = 0.0f, q[1] = std::sin(a * 0.5f), q[2] = 0.0f, q[3] = std::cos(a * 0.5f); }
void rot_x(float* q, float a) { q[0] = std::sin(a * 0.5f), q[1] = 0.0f, q[2] = 0.0f, q[3] = std::cos(a * 0.5f); }

// The heading angle of a ground direction: acos of z clamped to [kBlendCosMin, 1], negated for
// negative x.
float heading_angle(const float* d) {
    // d holds x and z, so d[1] is z. The clamp keeps rounding from giving acos an argument outside
    // its domain. Direction (1, 0) gives a quarter turn and (-1, 0) the same turn negated.
    float z = d[1];
    if (z > 1.0f) z = 1.0f;
    if (z < kBlendCosMin) z = kBlendCosMin;
    const float h = std::acos(z);
    return d[0] < 0.0f ? -h : h;
}

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The track's position at N: the ground point from the last sample at or before N (interpolated
// towards the next one), the height by the bracket's factor.
bool track_position_at(const PathTrack* track, int64_t n, float* f) {
    int32_t a, b;
    float fb;
    if (!track->bracket(n, &a, &b, &fb)) return false;
    const int32_t k = track->index_at(n, track->first, track->last);
    const float* gk = track->ground_of(k);
    // The last sample has no successor, so this test also keeps the k + 1 reads below inside the
    // track.
    if (n == track->time_of(k) || k == track->last) {
        f[0] = gk[0], f[2] = gk[1];
    } else {
        const float span = plan_seconds_between(track->time_of(k + 1), track->time_of(k));
        // A quarter second into a one-second gap gives 0.25. Two samples at the same time give 0
        // instead of a division by zero.
        const float u = span > 0.0f ? plan_seconds_between(n, track->time_of(k)) / span : 0.0f;
        const float* g1 = track->ground_of(k + 1);
        f[0] = gk[0] + (g1[0] - gk[0]) * u;
        f[2] = gk[1] + (g1[1] - gk[1]) * u;
    }
    f[1] = track->height_of(a) + (track->height_of(b) - track->height_of(a)) * fb;
    f[3] = 0.0f;
    return true;
}

const JobTypeRegistration g_register_path_slot_job(g_path_slot_job_type);

}  // namespace

const JobTypeDescriptor g_path_slot_job_type = make_job_type(path_slot_kernel, hash_name32("path_slot_kernel"));

void PathSlot::reset(PathSlot* s) {
    std::memset(s, 0, sizeof *s);
    // A slot that finds no match keeps start_time -1, because fill_path_slots resets it first and
    // writes that field last.
    s->code_a = s->code_b = 75;
    s->start_time = -1;
}

SlotDef SlotDef::read(const TunablesRecord* tuning, int32_t i) {
    SlotDef d;
    // Definitions are 96 bytes apart from byte 320: index 2 starts at 512 and index 15 at 1760,
    // inside the 1920 bytes the kernel checks. The index is not tested here, so callers must stay
    // within 0 to 15.
    std::memcpy(&d, reinterpret_cast<const uint8_t*>(tuning) + 320 + 96 * i, sizeof d);
    return d;
}

Component3184* Component3184::construct(Component3184* r) {
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    // The slot count is fixed at 16 and does not tell how many slots found a match.
    r->slot_count = r->slot_capacity = 16;
    for (PathSlot& s : r->slots) PathSlot::reset(&s);
    r->windows.capacity = 3;
    return r;
}

void heading_quaternion_mul(float* out, const float* direction, const float* q) {
    float ry[4];
    rot_y(ry, heading_angle(direction));
    // The heading is the left factor, so q's turn applies first and the heading turn after it.
    quat_mul(out, ry, q);
}

void fill_path_slots(Component3184* out, const TunablesRecord* tuning, float s, const SlotAnchor* anchor,
                     const PathTrack* track, int64_t from, int64_t to) {
    const float px = anchor->point[0], pz = anchor->point[1], hx = anchor->heading[0], hz = anchor->heading[1];
    float ry_h[4];
    // The anchor's heading is the same for all slots, so its rotation is built once.
    rot_y(ry_h, heading_angle(anchor->heading));
    for (int32_t i = 0; i < 16; ++i) {
        const SlotDef d = SlotDef::read(tuning, i);
        PathSlot* slot = &out->slots[i];
        PathSlot::reset(slot);
        slot->code_a = d.code_a, slot->code_b = d.code_b, slot->reach = d.reach, slot->code_c = d.code_c;
        std::memcpy(slot->params, d.params, sizeof d.params);
        std::memcpy(slot->anchor_point, anchor->point, 8);
        std::memcpy(slot->anchor_heading, anchor->heading, 8);

        const float a = s * d.forward_offset, b = s * d.side_offset;
        // The side axis is the heading turned to (hz, -hx). With heading (0, 1), a = 2 and b = 1
        // the slot lies at px + 1, pz + 2. The scale s also applies to the height, but not to
        // slot_vector.
        slot->slot_position[0] = px + hx * a + hz * b;
        slot->slot_position[1] = s * d.height;
        slot->slot_position[2] = pz + hz * a - hx * b;
        slot->slot_position[3] = 0.0f;

        float qx[4], qy[4], t[4], r[4];
        rot_x(qx, d.angle_x * kAngleUnit);
        rot_y(qy, d.angle_y * kAngleUnit);
        quat_mul(t, qx, qy);
        // Applied to the vector from right to left: the y angle, then the x angle, then the
        // anchor's heading.
        quat_mul(r, ry_h, t);
        quat_rotate(slot->slot_vector, r, d.vector);

        // The slot's own geometry is complete by now, so an empty track still leaves usable
        // positions and vectors.
        if (track->empty()) continue;
        const int32_t i0 = track->index_at(from, track->first, track->last);
        // One sample past the index of `to`, so the segment containing it is searched too; clipped
        // at the last sample.
        int32_t i1 = track->index_at(to, track->first, track->last) + 1;
        if (i1 > track->last) i1 = track->last;
        int64_t n;
        if (!track->nearest_to(i0, i1, slot->slot_position, slot->slot_vector, &n)) continue;
        float f[4];
        if (!track_position_at(track, n, f)) continue;
        const float diff[3] = {f[0] - slot->slot_position[0], f[1] - slot->slot_position[1], f[2] - slot->slot_position[2]};
        // A distance equal to the reach already fails, and no track data has been written to the
        // slot yet.
        if (length3(diff) >= slot->reach) continue;
        float v[4] = {0, 0, 0, 0};
        track->velocity_at(&n, v);
        std::memcpy(slot->track_position, f, sizeof f);
        std::memcpy(slot->track_velocity, v, sizeof v);
        const float speed = length3(v);
        // Position and velocity are stored before this test, so a track that is too slow still
        // shows them. With a minimum of zero or more, it also keeps the speed divisor below above
        // zero.
        if (speed <= d.min_speed) continue;
        const float sv = length3(slot->slot_vector);
        if (sv > 0.0f) {
            // Negated, so a track running against the slot vector has angle 0: velocity (0, 0,
            // -10) and vector (0, 0, 1) give c = 1. The clamp on the next line guards acos against
            // rounding.
            float c = -(v[0] * slot->slot_vector[0] + v[1] * slot->slot_vector[1] + v[2] * slot->slot_vector[2]) / (speed * sv);
            c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
            if (std::acos(c) < d.align_limit * kAngleUnit) {
                slot->aligned = 1;
                slot->aligned_time = n;
                int32_t ka, kb;
                float kf;
                slot->sample_key = track->bracket(n, &ka, &kb, &kf) ? track->key_of(ka) : 0;
                slot->sampled = 1;
            }
        }
        // Uses ground speed only. A nearly vertical velocity has no usable ground direction, so
        // the anchor's heading stands in and the division by a tiny length is avoided.
        const float g2 = v[0] * v[0] + v[2] * v[2];
        if (g2 >= kHeadingEpsilon) {
            const float inv = 1.0f / std::sqrt(g2);
            slot->approach_dir[0] = v[0] * inv, slot->approach_dir[1] = v[2] * inv;
        } else {
            slot->approach_dir[0] = hx, slot->approach_dir[1] = hz;
        }
        // Steps back from the track point by the scaled forward offset: ground point (4, 6),
        // direction (0, 1) and a = 2 give (4, 4).
        slot->approach_point[0] = f[0] - slot->approach_dir[0] * a;
        slot->approach_point[1] = f[2] - slot->approach_dir[1] * a;
        // Written for unaligned slots as well, so readers must test aligned separately. The lower
        // bound is there because INT64_MIN cannot be negated without overflow.
        slot->start_time = plan_tick_add(n, -std::max<int64_t>(plan_ticks(d.lead_seconds), INT64_MIN + 1));
    }
}

void plan_path_slots(const TunablesRecord* tuning, int64_t now, int64_t limit, const PathTrack* track,
                     const MovementProfile* profile, const SlotAnchor* anchor, float scale, Component3184* out) {
    // Handled first because an empty track has no first or last time to read; the windows and
    // closest_time stay untouched.
    if (track->empty()) {
        fill_path_slots(out, tuning, scale, anchor, track, now, now);
        return;
    }
    int64_t from = track->time_of(track->first);
    if (now > from) from = now;
    int64_t to = track->time_of(track->last);
    int64_t after;
    track->time_after(&from, track->last + 1, &after);
    // -1 means no limit; a real limit can only shorten the range.
    if (limit != -1 && limit < to) to = limit;
    // For a track from 100 to 200 and now at 250, from is 250 and to is 200. Unlike with an empty
    // track, the slots then do not even get their geometry.
    if (to < from) return;  // also when the limit lies before the start
    out->windows.count = 0;
    track->time_windows(from, to, profile->at(8), profile->at(56), &out->windows);
    fill_path_slots(out, tuning, scale, anchor, track, from, to);
    const float point[4] = {anchor->point[0], 0.0f, anchor->point[1], 0.0f};
    track->closest_time(from, to, point, &out->closest_time);
}

void path_slot_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef* out) {
    // Entry 10 is 0 because a path track varies in size; the loop compares it with the size
    // computed from its own data.
    static constexpr int32_t kSizes[kPathSlotInputs] = {144, 409120, 1, 1920, 224, 16, 16, 448, 16, 16, 0, 11280, 192, 2688, 3184};
    for (int32_t i = 0; i < kPathSlotInputs; ++i) {
        if (i == 10) {
            if (in[i].data && in[i].size32() != path_track_block_size(in[i].data)) fatal_error("path slot: a path track reference of the wrong size");
        } else {
            kernel_check_size(in[i], kSizes[i]);
        }
    }
    kernel_check_size(out[0], sizeof(Component3184));
    auto* result = out[0].as<Component3184>();
    if (!result) return;
    Component3184::construct(result);

    const auto* set = in[0].as<const EntitySet>();
    const auto* progress = in[1].as<const uint8_t>();
    const auto* side = in[2].as<const uint8_t>();
    const auto* tuning = in[3].as<const TunablesRecord>();
    const auto* scale = in[5].as<const float>();
    const auto* clock = in[6].as<const PlanClock>();
    const auto* owner = in[7].as<const PlanOwnerRecord>();
    const auto* anchor = in[8].as<const SlotAnchor>();
    const auto* enable = in[9].as<const uint8_t>();
    const auto* track = in[10].as<const PathTrack>();
    const auto* profile = in[12].as<const MovementProfile>();
    // Left out of the null test below: without this record the plan simply runs with no time
    // limit.
    const auto* keys = in[13].as<const PathKeyRecord>();
    // A missing input that the kernel reads leaves the output in its initial state.
    if (!set || !progress || !side || !tuning || !scale || !clock || !owner || !anchor || !enable || !track || !profile) return;
    if (progress[offsetof(MatchProgress, batting_side)] == *side) return;
    const EntityIndex e = context ? context->entity() : kNoEntity;
    if (!set->contains(e) || owner->owner == 0 || owner->owner_key == 0 || owner->state == 5 || *enable == 0) return;
    // Set before planning, so a record that passed the filters carries its key even if the track
    // is already over; a filtered one keeps 0.
    result->owner_key = owner->owner_key;
    plan_path_slots(tuning, clock->now, keys ? keys->time_limit : -1, track, profile, anchor, *scale, result);
}
