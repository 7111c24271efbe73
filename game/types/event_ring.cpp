/*
 * Predicts when a moving object gets to either of two end points and keeps a rolling history of
 * those predictions. end_times_kernel finds the current crossing times on the sampled path;
 * event_ring_kernel reads them through time_until_end, takes the smaller of each and an entity's
 * estimated reach time, and appends the result. average_delay then walks that history from the
 * newest record back. Both kernels first copy the input ring to the output and work on the output,
 * so an early return still hands on a complete ring. Until the first append sets valid,
 * time_until_end reports no prediction, so the first record uses the cap in its place.
 */
#include "game/types/event_ring.h"

#include <cmath>
#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/ground_path.h"
#include "game/types/services/ring_queries.h"
#include "game/types/slots/side_gaps.h"
#include "script/binding/hash.h"

using namespace event_ring_constants;
using gameplay_constants::kUnit;

namespace {
// The scaling is done in double and narrowed last, because a float cannot hold large tick counts
// exactly. Callers pass differences of times.
float seconds(int64_t ticks) { return static_cast<float>(static_cast<double>(ticks) * kSecondsPerTick); }
// The mask works only while kRecords is a power of two: with 64, index 64 becomes 0 and -1 becomes
// 63.
int32_t wrap(int32_t i) { return i & (kRecords - 1); }
}  // namespace

void EventRing::init(EventRing* r) {
    std::memset(r, 0, sizeof *r);
    // Time 0 is a possible time, so -1 marks the unset ones; average_delay stops at a record whose
    // recorded field is -1.
    r->end1_time = r->end2_time = -1;
    for (EventRecord& e : r->records) e = {-1, -1, -1};
}

float EventRing::delay_margin(const SlotPair* pair, const SideGapEstimate& estimate, const EventRing& ring,
                             int64_t now, const SideGapParams& params) {
    const int32_t slot = estimate.slot;
    // The slot number is used as an index only when it is 0 or 1 and a pair is given. Example for
    // the result: an average delay of 2.0, an estimated time of 1.2, p19 of 0.1 and a span ratio
    // of 0.2 leave a margin of 0.5 seconds.
    const int32_t s = pair && (slot == 0 || slot == 1) ? pair->slots[slot].side_a : 0;
    return ring.average_delay(s == 1 ? 2 : 1, now) - (estimate.time_for(s) + params.p19 + estimate.span_ratio);
}

void EventRing::choose_response(const MatchContext*, const SlotPair&, const ComponentTable*, const EventRing&, int64_t,
                                const MatchState*, const SlotPairController&, const void* const[4], int32_t,
                                int32_t*, bool*, bool*, int32_t* out_a, int32_t* out_b) {
    if (out_a) *out_a = 0;
    if (out_b) *out_b = 0;
}

int32_t EventRing::average_delay_for_entity(int32_t mode, const MatchContext*, int32_t, const SlotPair&, const void*,
                                            const EventRing&, const SideGapEstimate*, int64_t, int32_t, float,
                                            const SlotPairController&) {
    return mode;
}

float EventRing::average_delay(int32_t column, int64_t t) const {
    float sum = 0.0f;
    int32_t count = 0;
    if (valid) {
        // Starts at the newest record and steps back through the ring, reading at most 63 of the
        // 64 records.
        for (int32_t k = 0, i = head; k < kRecords - 1; ++k, i = wrap(i - 1)) {
            // Records are appended in time order, so the first one that is too old ends the walk;
            // those behind it are older still.
            const EventRecord& r = records[i];
            // An unset record (never written) ends the run as an old one does.
            if (r.recorded == -1 || seconds(t - r.recorded) >= kDelayWindow) break;
            const int64_t predicted = column == 1 ? r.end1 : r.end2;
            const float lead = seconds(predicted - t);
            // A prediction that has already passed counts as 0 but still enters the count: leads
            // of 2.0 and -0.5 average to 1.0.
            sum += lead > 0.0f ? lead : 0.0f;
            ++count;
        }
    }
    return count ? sum / static_cast<float>(count) : kDelayCap;
}

void end_point(int32_t end, float g, float d, float* x, float* z) {
    *x = 0.0f;
    // The ends use different tests on g. With g = 1 and d = 50, end 1 lies at z = 50; end 2 lies
    // at -50 if g exceeds kSideThreshold and at 50 otherwise.
    if (end == 1) *z = g >= 0.0f ? d : -d;
    else *z = g > ground_path_constants::kSideThreshold ? -d : d;
}

bool EventRing::time_until_end(int32_t end, float g, float d, int64_t now, float* out) const {
    if (!valid) return false;
    const int64_t t = end == 1 ? end1_time : end2_time;
    const float* p = end == 1 ? end1_position : end2_position;
    float ex, ez;
    end_point(end, g, d, &ex, &ez);
    // Stored positions are {x, height, z, 0}, so the ground distance uses elements 0 and 2.
    const float dx = p[0] - ex, dz = p[2] - ez;
    // Written as a negated comparison so that a NaN distance is refused too.
    if (!(std::sqrt(dx * dx + dz * dz) < kNearEnd)) return false;
    // Also refuses the default left by end_times_kernel, which sets the time to its own now when
    // it finds no crossing. The out value is written only on success.
    if (!(now < t)) return false;
    *out = seconds(t - now);
    return true;
}

void EventRing::append(const EventRecord& r) {
    // The head moves before the write, so it is the index of the newest record. The first record
    // after init goes to index 1, and once the ring is full the oldest one is overwritten.
    head = wrap(head + 1);
    records[head] = r;
    valid = 1;
}

float estimate_reach_time(const ReachParams128* params, const Boundary224* boundary, const float* position,
                          int32_t end, float g, float d) {
    float ex, ez;
    end_point(end, g, d, &ex, &ez);
    // Here position is a ground pair {x, z}, unlike the four-element positions stored in the ring.
    const float dx = position[0] - ex, dz = position[1] - ez;
    const float m = std::sqrt(dx * dx + dz * dz);
    // r only selects the speed: it is the distance, held between kUnit and the boundary's
    // max_distance, with kUnit winning if they conflict. The travel time below uses the unlimited
    // distance m.
    float r = boundary && boundary->max_distance < m ? boundary->max_distance : m;
    if (r < kUnit) r = kUnit;
    const float speed = r < params->thresholds[0] ? params->speeds[0]
                        : r < params->thresholds[1] ? params->speeds[1]
                                                    : params->speeds[2];
    float extra = m * kEstB;
    extra = extra < 0.0f ? 0.0f : (extra > kUnit ? kUnit : extra);
    // Example: m = 10 and speed 5 give 0.2 + 2.0 + 0.5 * 0.3 = 2.35 seconds, provided kUnit is at
    // least 0.5 and does not cut the extra term.
    return m * kEstA + m / speed + extra * kEstC;
}

// Replaces both end predictions on each run that has a ring, a subject and a time. The sizes are
// checked before the inputs are cast; the boundary, the path and the enable word may be absent.
void end_times_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(Boundary224));
    kernel_check_size(in[1], sizeof(Word16));
    kernel_check_size(in[2], sizeof(MatchContext));
    kernel_check_size(in[3], sizeof(Component448));
    kernel_check_size(in[4], sizeof(Word16));
    TimeSampleRing::check_size(in[5].data, in[5].size);
    kernel_check_size(in[6], sizeof(EventRing));
    kernel_check_size(out[0], sizeof(EventRing));
    kernel_copy_output(in[6], out[0]);
    auto* ring = out[0].as<EventRing>();
    const auto* boundary = in[0].as<const Boundary224>();
    const auto* context = in[2].as<const MatchContext>();
    const auto* subject = in[3].as<const Component448>();
    const auto* enable = in[4].as<const uint8_t>();
    const auto* path = in[5].as<const TimeSampleRing>();
    if (!ring || !subject || !in[1].data) return;
    const int64_t now = in[1].as<const Word16>()->time;

    const float here[4] = {subject->position[0], subject->height, subject->position[1], 0.0f};
    // The default for both ends is the present time at the object's own position. The returns
    // below and a missing crossing leave it in place, which readers take as no prediction.
    ring->end1_time = ring->end2_time = now;
    std::memcpy(ring->end1_position, here, sizeof here);
    std::memcpy(ring->end2_position, here, sizeof here);

    double gd;
    if (!subject->end_choice.present || subject->phase != kSubjectPhaseEligible || !enable || !*enable ||
        !context_number(context, context_keys::kEndSign, &gd) || !path || path->empty())
        return;
    const float g = static_cast<float>(gd);
    const int64_t first = path->time(path->first), last = path->time(path->last);
    // Keeps the query inside the sampled span, so a time before the first or after the last sample
    // uses that sample's time.
    const int64_t t = now < first ? first : (now > last ? last : now);
    RingVec4 a{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t i0, i1;
    float f;
    // Linear interpolation between two samples: x going from 2 to 6 with f = 0.25 gives 3. If no
    // bracket is found, the start point stays at the origin.
    if (ring_queries::bracket(path, t, &i0, &i1, &f)) {
        a.x = path->x(i0) + (path->x(i1) - path->x(i0)) * f;
        a.y = path->height(i0) + (path->height(i1) - path->height(i0)) * f;
        a.z = path->z(i0) + (path->z(i1) - path->z(i0)) * f;
    }
    // Without a boundary the distance is 0, which puts both targets at the origin.
    const float m = boundary ? boundary->distance : 0.0f;
    const float scales[2] = {ground_path_constants::kEndScaleA, ground_path_constants::kEndScaleB};
    int64_t* times[2] = {&ring->end1_time, &ring->end2_time};
    float* positions[2] = {ring->end1_position, ring->end2_position};
    const int32_t s0 = ring_search(path, t, path->first, path->last);
    const int32_t s1 = ring_search(path, last, path->first, path->last);
    // Extends the search one index past the one found for the last time, but not beyond the path's
    // last index.
    const int32_t stop = s1 + 1 < path->last ? s1 + 1 : path->last;
    for (int k = 0; k < 2; ++k) {
        const RingVec4 target{0.0f, 0.0f, g * m * scales[k], 0.0f};
        // The normal runs from the object's interpolated position to the target, so the plane
        // faces the object's direct line to it and not the z axis.
        const RingVec4 normal{target.x - a.x, target.y - a.y, target.z - a.z, 0.0f};
        int64_t when;
        // Each end is handled on its own: without a crossing it keeps the default while the other
        // may still get a prediction.
        if (!ring_queries::plane_crossing_time(path, s0, stop, target, normal, &when)) continue;
        *times[k] = when;
        RingVec4 p;
        ring_queries::position_at(path, when, &p);
        const float v[4] = {p.x, p.y, p.z, p.w};
        std::memcpy(positions[k], v, sizeof v);
    }
}

void event_ring_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(Boundary224));
    kernel_check_size(in[1], sizeof(ReachParams128));
    kernel_check_size(in[2], sizeof(Word16));
    kernel_check_size(in[3], sizeof(MatchContext));
    kernel_check_size(in[4], sizeof(Component448));
    check_table(in[5]);
    check_table(in[6]);
    kernel_check_size(in[7], sizeof(EventRing));
    check_table(in[8]);
    check_side_pair<SideRecord>(in[9]);
    kernel_check_size(out[0], sizeof(EventRing));
    kernel_copy_output(in[7], out[0]);
    auto* ring = out[0].as<EventRing>();
    const auto* boundary = in[0].as<const Boundary224>();
    const auto* params = in[1].as<const ReachParams128>();
    const auto* context = in[3].as<const MatchContext>();
    const auto* subject = in[4].as<const Component448>();
    const auto* sides = in[9].as<const SidePair<SideRecord>>();
    if (!ring || !params || !subject || !in[2].data) return;
    const int64_t now = in[2].as<const Word16>()->time;

    // At least one of the three context flags must be set for anything to be recorded.
    if (!context_flag(context, context_keys::kFlag1) && !context_flag(context, context_keys::kFlag2) &&
        !context_flag(context, context_keys::kFlag3))
        return;
    // Limits the rate to one record per 0.05 seconds. valid is tested first, since the head of an
    // unused ring holds no real time.
    if (ring->valid && seconds(now - ring->records[ring->head].recorded) < kMinRecordInterval) return;
    const int32_t side = context_side(context, context_keys::kSideNumber);
    if (side == 0) return;
    double gd = 0.0;
    // The result is not tested, so unlike in end_times_kernel a missing end sign does not stop the
    // work.
    context_number(context, context_keys::kEndSign, &gd);
    const float g = static_cast<float>(gd);
    const float d = (boundary ? boundary->distance : 0.0f) * ground_path_constants::kEndScaleA;

    float c[2];
    for (int k = 0; k < 2; ++k) {
        float s;
        // Without a usable prediction the lead is the cap of 10 seconds, and longer ones are cut
        // to it: 12 becomes 10.
        c[k] = ring->time_until_end(k + 1, g, d, now, &s) ? (s < kDelayCap ? s : kDelayCap) : kDelayCap;
    }

    const SideRecord* r = sides ? sides->side(side) : nullptr;
    EntityIndex kept = r ? r->entity : kNoEntity;
    // The side's recorded entity counts only while its owner element exists, has state 1 and
    // carries the subject's owner key. Otherwise it is dropped here, though its recorded time and
    // position may still serve below.
    if (kept != kNoEntity) {
        const auto* o = static_cast<const OwnerState*>(table_element(in[8], kept));
        if (!o || o->state != 1 || o->owner_key != subject->owner_key.bits) kept = kNoEntity;
    }
    // The subject's own lead entity takes precedence over the one kept from the side record.
    const EntityIndex l = subject->lead_entities[0] != kNoEntity ? subject->lead_entities[0] : kept;
    float e[2];
    if (l != kNoEntity) {
        const auto* p = static_cast<const float*>(table_element(in[6], l));
        // With an entity chosen but no position for it, nothing is recorded; there is no fallback
        // to the side record.
        if (!p) return;
        for (int k = 0; k < 2; ++k) e[k] = estimate_reach_time(params, boundary, p, k + 1, g, d);
    } else if (r && r->entity != kNoEntity) {
        // The recorded position is used only if a boundary exists and the search finds no edge
        // with the point outside.
        if (!boundary || boundary->polygon.find_outside_edge(Point2{r->position[0], r->position[1]}) != -1) return;
        // The estimate runs from the record's own time, not from now: a record 1 second old with a
        // reach time of 3 seconds leaves 2. The result can be negative, which average_delay later
        // counts as 0.
        for (int k = 0; k < 2; ++k)
            e[k] = seconds(r->time +
                           static_cast<int64_t>(estimate_reach_time(params, boundary, r->position, k + 1, g, d) * kTicksPerSecond) -
                           now);
    } else {
        return;
    }
    // The earlier of the entity's reach time and the object's predicted arrival wins. As c is
    // capped, no lead exceeds 10 seconds.
    const float lead1 = e[0] < c[0] ? e[0] : c[0];
    const float lead2 = e[1] < c[1] ? e[1] : c[1];
    // Leads are turned back into ticks and stored as absolute times, so that average_delay can
    // measure them against a later time.
    ring->append({now, now + static_cast<int64_t>(lead1 * kTicksPerSecond), now + static_cast<int64_t>(lead2 * kTicksPerSecond)});
}

namespace {
const JobTypeRegistration s_end_times_job(g_end_times_job_type);
const JobTypeRegistration s_event_ring_job(g_event_ring_job_type);
}  // namespace

// The job's hash comes from the text given here, so renaming the function alone does not change
// it.
const JobTypeDescriptor g_end_times_job_type = make_job_type(end_times_kernel, hash_name32("end_times_kernel"));
const JobTypeDescriptor g_event_ring_job_type = make_job_type(event_ring_kernel, hash_name32("event_ring_kernel"));
