// Side gap estimates of the slot pair's entities.
//
// Inputs: 0 slot pair, 1 (208), 2 (663,792) and 4 (344) compared only, 3 match progress, 5 now
// (16), 6 event ring, 7 reach bound (second float of 16 bytes), 8 speed (second float of 8
// bytes), 9 pose anchors, 10 three more points (112), 11 stamp source (192), 12 minimum speed
// (fourteenth float of 144 bytes), 13 field geometry (224), 14 params, 15 input value (32),
// 16 a table of elements that begin with a position.
#include "game/types/slots/side_gaps.h"

#include <cmath>
#include <cstring>

#include "game/data/defs/match_progress.h"
#include "game/state/jobs/job_record.h"
#include "game/types/event_ring.h"
#include "script/binding/hash.h"
#include "script/binding/polygons.h"

using namespace side_gap_constants;

// Estimates, for an entity in one of the pair's two slots, how far its reach is from two mirrored
// side distances and how long closing each gap takes. The job resets the output, finds the
// entity's slot, derives the reach from its points, then fills gaps, offsets and times, and for an
// entity with a side also delays, limits and flags. Six values survive the reset, so a step that
// is skipped for want of input leaves the previous run's result in place.
void SideGapEstimate::reset() {
    const float keep[6] = {own_delay, margin, other_delay, base_delay, choice, input_value};
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // Neither 0 nor 1, so an entity outside the pair is told apart from one in slot 0.
    slot = 2;
    own_delay = keep[0], margin = keep[1], other_delay = keep[2], base_delay = keep[3], choice = keep[4],
    input_value = keep[5];
}

// Picks the third coordinate that lies farthest from 0, with its sign: values from -3 to 2 give
// -3, and a tie takes the lower one. As soon as one point is flagged, the unflagged ones no longer
// count.
void reach_from_anchors(SideGapEstimate* out, const PoseAnchorSet* anchors, const uint8_t* extra_points) {
    float heights[19];
    bool flags[19];
    int32_t n = 0;
    if (anchors)
        for (int32_t i = 0; i < 16; ++i, ++n) heights[n] = anchors->point(i).pos[2], flags[n] = anchors->point(i).on_ground != 0;
    if (extra_points)
        for (int32_t i = 0; i < 3; ++i, ++n) {
            // The extra points are 32 bytes apart, each with its third float at byte 8 and its
            // flag at byte 16.
            std::memcpy(&heights[n], extra_points + 32 * i + 8, 4);
            flags[n] = extra_points[32 * i + 16] != 0;
        }
    bool any_flag = false;
    for (int32_t i = 0; i < n; ++i) any_flag = any_flag || flags[i];
    float lo = 1e30f, hi = -1e30f;
    for (int32_t i = 0; i < n; ++i) {
        if (any_flag && !flags[i]) continue;
        if (heights[i] < lo) lo = heights[i];
        if (heights[i] > hi) hi = heights[i];
    }
    out->flagged_reach = any_flag ? 1 : 0;
    out->reach = n == 0 ? 0.0f : (std::fabs(hi) > std::fabs(lo) ? hi : lo);
}

namespace {

// Zero once j lies beyond d on the same side of 0: for d 3, j 5 gives 0, j 2 gives 1 and j -5
// gives 8.
float gap_to(float j, float d) { return std::fabs(j) > std::fabs(d) && d * j > 0.0f ? 0.0f : std::fabs(j - d); }
// Like gap_to, but going beyond d gives a negative distance instead of 0: for d 3, r 5 gives -2
// and r 2 gives 1.
float offset_to(float r, float d) {
    const float o = std::fabs(r - d);
    return std::fabs(r) > std::fabs(d) && d * r > 0.0f ? -o : o;
}
float time_for_gap(float gap, float d, float speed, float min_speed) {
    // Tested first, so a closed gap costs no time even when the speed points the other way.
    if (gap == 0.0f) return 0.0f;
    // Speed helps when it has the sign of d. With gap 6, d 10 and minimum 2, speed 3 takes 2;
    // speed -3 or 0 takes 3 plus the offset.
    if (d * speed > 0.0f) return gap / std::fmax(std::fabs(speed), min_speed);
    return gap / min_speed + kOpposedOffset;
}
float float_at(const ComponentRef& r, int32_t index) {
    float v = 0.0f;
    if (r.data) std::memcpy(&v, static_cast<const uint8_t*>(r.data) + 4 * index, 4);
    return v;
}

// The choice: when the progress record's definitions hold the key of the current count and code,
// a signed magnitude oriented by the progress, for slot 0 turned away from its entity's position
// when that brings it nearer; slot 1 takes the opposite. A missing key, progress or params keeps
// the previous choice; a missing position element reads as 0.
void choose_side(SideGapEstimate* est, const MatchProgress* progress, const SideGapParams* params,
                 const ComponentTable* table, bool first_slot, uint8_t s0) {
    if (!progress || !params) return;
    DefinitionSet copy;
    copy.copy_from(progress->definitions);
    const uint32_t w = progress->progress_count;
    const int32_t k = progress->progress_code;
    // Swaps codes 1 and 2 and leaves 0 alone. For count 3, code 1 gives key 5 + 2 = 7 and code 2
    // gives key 6.
    const int32_t k_turned = k != 0 ? 3 - k : 0;
    const int32_t key = static_cast<int32_t>(2u * w - 1u) + k_turned;
    // An index equal to the capacity means that the key was not found.
    if (copy.values.find(static_cast<uint32_t>(key)) < copy.values.capacity) {
        float a = params->p17, c = params->p18;
        if (!(progress_orientation(*progress, w, k_turned) > 0.0f)) a = -a, c = -c;
        float q = 0.0f;
        if (const void* p = table ? table->element(s0) : nullptr) {
            float position[4];
            std::memcpy(position, p, sizeof position);
            q = position[0] + position[2];
        }
        // Prefers a: the sign flips when q is nearer to -a than to a by more than the margin, so
        // small differences do not change the choice.
        const bool takes_a = !(std::fabs(q + a) + kSpanFactor < std::fabs(q - a));
        est->choice = first_slot ? (takes_a ? a : -a) : (takes_a ? -a : -c);
    }
    // Reached whether or not the key was found; a return added after the copy would skip it.
    copy.clear();
}

}  // namespace

void system_estimate_side_gaps(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef* out) {
    static constexpr int32_t kSizes[16] = {136, 208, 663792, 409120, 344, 16, 1616, 16, 8, 560, 112, 192, 144, 224, 84, 32};
    static_assert(sizeof(SlotPair) == 136 && sizeof(MatchProgress) == 409120 && sizeof(EventRing) == 1616 &&
                  sizeof(PoseAnchorSet) == 560);
    for (int32_t i = 0; i < 16; ++i) kernel_check_size(in[i], kSizes[i]);
    // The table's size depends on its contents, so it is taken from the table and needs the null
    // test first.
    if (in[16].data) kernel_check_size(in[16], static_cast<int32_t>(in[16].as<ComponentTable>()->byte_size()));
    kernel_check_size(out[0], sizeof(SideGapEstimate));
    auto* est = out[0].as<SideGapEstimate>();
    if (!est) return;
    // Done before the slot test, so that an entity in neither slot ends with slot 2 and cleared
    // estimates instead of old ones.
    est->reset();
    const auto* pair = in[0].as<const SlotPair>();
    const EntityIndex e = context->entity();
    const uint8_t s0 = pair ? pair->slots[0].entity : kSlotNoEntity;
    const uint8_t s1 = pair ? pair->slots[1].entity : kSlotNoEntity;
    // The no-entity byte never counts as being in a slot.
    if (e == kNoEntity || (e != s0 && e != s1)) return;
    const int32_t own = e == s0 ? 0 : 1;
    est->slot = own;
    const int32_t sa = pair->slots[own].side_a, sc = pair->slots[own].side_c;
    reach_from_anchors(est, in[9].as<const PoseAnchorSet>(), in[10].as<const uint8_t>());

    const auto* progress = in[3].as<const MatchProgress>();
    const float d = progress ? static_cast<float>(progress->direction) : 0.0f;
    const float span = float_at(in[13], 44), x = float_at(in[13], 46);
    // The two sides mirror each other around 0. Without progress the direction is 0, both
    // distances are 0 and the reach counts as beyond.
    const float d1 = d * (span * kSpanFactor - x), d2 = -d1;
    const float bound = float_at(in[7], 1);
    float j;
    if (std::fabs(est->reach) >= std::fabs(d1)) {
        j = est->reach;
        est->reach_beyond = 1;
    } else {
        // Without a side the bound is taken as for a non-positive side distance.
        const float ds = sa == 1 ? d1 : (sa == 2 ? d2 : 0.0f);
        // The bound can extend the reach toward the entity's side but not shorten it: reach 3 and
        // bound 5 give 5 on a positive side and 3 otherwise.
        j = ds > 0.0f ? std::fmax(est->reach, bound) : std::fmin(est->reach, bound);
    }
    est->gap_1 = gap_to(j, d1);
    est->gap_2 = gap_to(j, d2);
    // The offsets use the plain reach, so unlike the gaps they ignore the bound.
    est->offset_1 = offset_to(est->reach, d1);
    est->offset_2 = offset_to(est->reach, d2);
    const float speed = float_at(in[8], 1), min_speed = float_at(in[12], 13);
    est->time_1 = time_for_gap(est->gap_1, d1, speed, min_speed);
    est->time_2 = time_for_gap(est->gap_2, d2, speed, min_speed);
    // With d1 45 and j 40 the gaps are 5 and 85, so side 1 is nearer; equal gaps give 2.
    est->nearer_side = est->gap_1 < est->gap_2 ? 1 : 2;
    est->span_ratio = min_speed != 0.0f ? (span - 2.0f * x) / min_speed : 0.0f;
    if (in[11].data) {
        const void* source = nullptr;
        // Bytes 24 to 31 hold a pointer, and the stamp is read 8 bytes into what it points to.
        // When either is missing, the stamp stays 0 from the reset.
        std::memcpy(&source, static_cast<const uint8_t*>(in[11].data) + 24, sizeof source);
        if (source) std::memcpy(&est->stamp, static_cast<const uint8_t*>(source) + 8, 8);
    }
    if (sa != 0) {
        const auto* ring = in[6].as<const EventRing>();
        const int64_t now = in[5].data ? *in[5].as<const int64_t>() : 0;
        const auto* params = in[14].as<const SideGapParams>();
        if (ring) {
            est->base_delay = ring->average_delay(sa, now);
            // The base and own delay must be set before delay_margin, which receives the estimate
            // as it stands. The other delay is still the previous run's value at that point.
            est->own_delay = est->base_delay - (sa == 1 ? est->time_1 : est->time_2);
            if (params) est->margin = EventRing::delay_margin(pair, *est, *ring, now, *params);
            est->other_delay = ring->average_delay(sc, now);
        }
        if (params) {
            float f = float_at(in[15], 0) * kBlendRate;
            // Clamped so the limits stay within their ranges: a range from 2 to 6 gives 3 at f
            // 0.25 and 6 for any f above 1.
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            est->limit_a = params->range_a.start + (params->range_a.end - params->range_a.start) * f;
            est->limit_b = params->range_c.start + (params->range_c.end - params->range_c.start) * f;
            // Without an event ring this compares against the base delay kept from the previous
            // run.
            est->slow = params->p14 > est->base_delay;
            est->wide = params->p15 > std::fabs(est->gap_for(sa));
        }
        const float half = span * kSpanFactor - x;
        est->own_side_distance = (sa == 1 ? d : -d) * half;
        est->other_side_distance = (sc == 1 ? d : -d) * half;
        est->input_value = float_at(in[15], 0);
    }
    // Runs without a side too. Both slots pass slot 0's entity, so they judge the same position
    // and reach matching decisions.
    choose_side(est, progress, in[14].as<const SideGapParams>(), in[16].as<const ComponentTable>(), e == s0, s0);
}

namespace {
// The registration object below is built during static initialisation, so the job is registered
// without an explicit call.
const JobTypeDescriptor g_side_gaps_job_type = make_job_type(system_estimate_side_gaps, hash_name32("system_estimate_side_gaps"));
const JobTypeRegistration s_side_gaps_job(g_side_gaps_job_type);
}  // namespace
