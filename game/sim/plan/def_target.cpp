/*
 * Scores one action definition against a predicted motion for one member. score_def_target walks
 * bucket 1; for each usable part, place_def_part turns the packed placements into ground points
 * and headings, and arrival_time then works out when the motion gets to the aim point. The results
 * travel through one PlanTarget, either a slot in the caller's candidate list or a local scratch
 * entry, so the placement must be written before the time and angle tests read it.
 */
#include "game/sim/plan/def_target.h"

#include <cmath>
#include <cstring>

#include "game/sim/plan/plan_records.h"

using namespace def_target;

namespace {

struct Placement {
    float x, z, s, c;
};
// Reads two offset bytes and then a 16-bit angle. An offset byte of 160 gives 160 / 32 - 4 = 1,
// and the range is -4 to 3.96875. An angle of 32768 gives theta of about 0, so s is near 0 and c
// near 1.
Placement decode(const ActionDefPart& part, int32_t byte) {
    uint16_t w, a;
    std::memcpy(&w, part.bytes + byte, 2);
    std::memcpy(&a, part.bytes + byte + 2, 2);
    const float theta = static_cast<float>(a) * kAngleScale - kAngleOffset;
    return {static_cast<float>(w & 0xFF) * kPackScale - kPackOffset, static_cast<float>(w >> 8) * kPackScale - kPackOffset,
            std::sin(theta), std::cos(theta)};
}
void set4(float* dst, float a, float b, float c, float d) { dst[0] = a, dst[1] = b, dst[2] = c, dst[3] = d; }
void put4(uint8_t* dst, float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    std::memcpy(dst, v, sizeof v);
}

}  // namespace

// Only the velocity along the line to the point counts. At distance 6, a velocity of 4 at 60
// degrees to that line closes at 2 and takes 3. On false, *time is not written, so the caller's
// starting value survives.
bool arrival_time(const TunablesRecord& tuning, const TargetMotion& m, const float point[2], int64_t* time) {
    const float dx = point[0] - m.position[0], dz = point[1] - m.position[1];
    const float dist = std::sqrt(dx * dx + dz * dz);
    if (dist <= kReachEpsilon) {
        *time = m.t0;
        return true;
    }
    const float ux = dx / dist, uz = dz / dist;
    const float closing = ux * m.velocity[0] + uz * m.velocity[1];
    // With no closing speed the division below would be useless or negative, so distance alone
    // decides and a near point counts as reached at t0.
    if (closing <= kReachEpsilon) {
        if (dist >= tunable_at(&tuning, 0)) return false;
        *time = m.t0;
        return true;
    }
    const float tt = dist / closing;
    if (tt >= tunable_at(&tuning, 8)) return false;
    *time = plan_tick_add(m.t0, plan_ticks(tt));
    return true;
}

void place_def_part(const PlanMember& member, const ActionDefPart& part, const TargetMotion& m, PlanTarget* e) {
    const Placement p1 = decode(part, 52), p2 = decode(part, 48);
    const float Mx = member.position[0], Mz = member.position[1];
    const float Fx = member.facing[0], Fz = member.facing[1];
    const float Dx = m.direction[0], Dz = m.direction[1];
    const float qx = p1.x * p1.s - p1.z * p1.c, qz = -(p1.x * p1.c + p1.z * p1.s);
    const float dx = Fx * qx + Fz * qz, dz = Fz * qx - Fx * qz;
    float ux = Dx, uz = Dz;
    const float dsq = dx * dx + dz * dz;
    // An offset of almost no length has no direction to normalise, so the motion's reference
    // direction stands in.
    if (dsq >= plan_constants::kHeadingEpsilon) {
        const float inv = 1.0f / std::sqrt(dsq);
        ux = dx * inv, uz = dz * inv;
    }
    const float Gx = Fx * p1.c + Fz * p1.s, Gz = Fz * p1.c - Fx * p1.s;
    float vx = -Dx, vz = -Dz;
    const float px = m.position[0] - Mx, pz = m.position[1] - Mz;
    const float psq = px * px + pz * pz;
    if (psq >= plan_constants::kHeadingEpsilon) {
        const float inv = 1.0f / std::sqrt(psq);
        vx = px * inv, vz = pz * inv;
    }
    // For unit vectors these are the sine and cosine of the turn that carries u onto v. With u =
    // (1, 0) and v = (0, 1), cr is -1 and dt is 0, so an offset (1, 0) becomes (0, 1). The aim
    // point therefore lies on the line from the member to the motion.
    const float cr = vx * uz - vz * ux, dt = vx * ux + vz * uz;
    const float Hx = cr * Gz + dt * Gx, Hz = dt * Gz - cr * Gx;
    const float Ax = Mx + (dt * dx + cr * dz), Az = Mz + (dt * dz - cr * dx);
    set4(e->values, Ax, Az, Hx, Hz);
    // Undoes the first placement from the aim: the point comes back to the member's position, and
    // the heading is the member's facing after the turn.
    put4(e->further + 16, Ax + (Hz * p1.x + Hx * p1.z), Az + (Hz * p1.z - Hx * p1.x), Hx * p1.c - Hz * p1.s,
         Hz * p1.c + Hx * p1.s);
    const float rx = p2.x * p2.s - p2.z * p2.c, rz = -(p2.z * p2.s + p2.x * p2.c);
    // The second placement hangs directly on the member's present position and facing, without the
    // turn.
    put4(e->further, Mx + (rx * Fx + rz * Fz), Mz + (rx * Fz - rz * Fx), Fx * p2.c + Fz * p2.s, Fz * p2.c - Fx * p2.s);
    std::memcpy(&e->key, part.bytes + 16, 8);
}

float score_def_target(const TunablesRecord& tuning, const TargetMotion& m, const ActionDef& def, const PlanMember& member,
                       PlanTarget* out, Component38080::Candidates* candidates) {
    // The limits are compared as cosines, so a smaller angle means a larger value and the tests
    // below use >=.
    const float k1 = std::cos(tunable_at(&tuning, 12) * plan_constants::kAngleUnit);
    const float k2 = std::cos(tunable_at(&tuning, 16) * plan_constants::kAngleUnit);
    const float k3 = std::cos(tunable_at(&tuning, 20) * plan_constants::kAngleUnit);
    if (def.bucket_count <= 1) return kNoTargetCost;
    const PartBucket& bucket = def.buckets[1];
    const int32_t n = bucket.count < 0 ? 0 : bucket.count > kPartBucketCapacity ? kPartBucketCapacity : bucket.count;
    for (int32_t i = 0; i < n; ++i) {
        const ActionDefPart& part = bucket.parts[i];
        int64_t key;
        std::memcpy(&key, part.bytes + 16, 8);
        // Skipping zero keys lets a caller recognise a match by a nonzero key in `out`.
        if (part.kind() != 1 || key == 0) continue;
        // The list's next entry while it has room, else a scratch entry: the part is still tested.
        PlanTarget scratch;
        PlanTarget* e = &scratch;
        if (candidates) {
            const int32_t count = candidates->count < 0 ? 0 : candidates->count;
            const int32_t room = candidates->capacity < kPlanCandidateCapacity ? candidates->capacity : kPlanCandidateCapacity;
            if (count < room) {
                e = &candidates->entries[count];
                // The slot is claimed before the tests, so parts that fail them stay listed too.
                candidates->count = count + 1;
            }
        }
        PlanTarget::reset(e);
        place_def_part(member, part, m, e);
        int64_t time = -1;
        const bool ok = arrival_time(tuning, m, e->values, &time);
        const float a = e->values[2] * m.direction[0] + e->values[3] * m.direction[1];
        float first[4];
        std::memcpy(first, e->further + 16, sizeof first);
        // With a unit facing this is the cosine of the turn made in place_def_part.
        const float b = member.facing[0] * first[2] + member.facing[1] * first[3];
        float nx = member.position[0] - e->values[0], nz = member.position[1] - e->values[1];
        const float nlen = std::sqrt(nx * nx + nz * nz);
        if (nlen > 0.0f) nx /= nlen, nz /= nlen;
        // When the motion is nearly still, the direction is compared with itself and the third
        // limit sees 1. If the aim point is also on the member, both are zero and it sees 0.
        float wx = nx, wz = nz;
        const float vsq = m.velocity[0] * m.velocity[0] + m.velocity[1] * m.velocity[1];
        if (vsq >= plan_constants::kHeadingEpsilon) {
            const float inv = 1.0f / std::sqrt(vsq);
            wx = m.velocity[0] * inv, wz = m.velocity[1] * inv;
        }
        const float alignment = nx * wx + nz * wz;
        e->time = time;
        e->aux = time == -1 ? -1 : plan_tick_add(time, static_cast<int64_t>(static_cast<float>(part.bytes[56]) * kHoldTicks));
        // The first passing part ends the search, so later parts are neither tested nor listed.
        if (ok && a >= k1 && b >= k2 && alignment >= k3) {
            *out = *e;
            return a + b;
        }
    }
    return kNoTargetCost;
}
