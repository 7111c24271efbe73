/*
 * Scores the actions a plan member matches and keeps the best near and far choice in a record that
 * persists between runs. The kernel checks its inputs, carries the previous record over, resets it
 * when stale, and evaluates candidates if the gate is open. Choices that are still live compete
 * with new candidates, so a choice changes when it expires, is reset or is beaten. The timing step
 * comes last and marks the record committed after it has held long enough. The record's own
 * functions initialise, reset, copy, blend and release it.
 */
#include "game/sim/plan/option_choice.h"

#include <cmath>
#include <cstring>

#include "game/sim/plan/action_def.h"
#include "game/sim/plan/action_eval.h"
#include "game/sim/plan/move_choice.h"
#include "game/sim/plan/move_plans.h"
#include "game/sim/plan/owner_plan.h"
#include "game/sim/plan/plan_records.h"
#include "game/state/jobs/job_record.h"
#include "game/state/path_track.h"
#include "game/state/world_context.h"
#include "game/types/scheduled_records.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/registries.h"
#include "script/hosting/component_table.h"
#include "vector/value_pair.h"

using namespace plan_constants;
using namespace option_choice;

const JobTypeDescriptor g_option_choice_job_type = make_job_type(option_choice_kernel, hash_name32("option_choice_kernel"));

namespace {

const JobTypeRegistration g_register_option_choice_job(g_option_choice_job_type);

// The log entry of a key: the first valid entry with that key; none gives time 0, entity 128.
KeyEvent log_entry(const KeyEventLog* log, int64_t key) {
    for (const KeyEvent& e : log->entries)
        if (e.valid && e.key == key) return e;
    // The entry is zeroed and so not valid; callers that care test valid, while its time of 0
    // still takes part in the elapsed time.
    KeyEvent none{};
    none.entity = kNoEntity;
    return none;
}

// A scheduled event waiting on the owner key: its state byte (128) is 1 and its key (120) the key.
bool event_waits_on(const void* event, int64_t key) {
    // The fields are read at byte offsets through memcpy, which needs no alignment and respects
    // the aliasing rules.
    const auto* b = static_cast<const uint8_t*>(event);
    int64_t k;
    std::memcpy(&k, b + 120, sizeof k);
    return b[128] == 1 && k == key;
}

float owner_float(const PlanOwnerRecord* owner, int32_t byte) {
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(owner) + byte, sizeof v);
    return v;
}

bool has_target(const Component2896& c) { return c.name_a != nullptr || c.name_b != nullptr; }
// The end is exclusive: at t equal to end_time the choice has already expired.
bool live_at(const Component2896& c, int64_t t) { return has_target(c) && t < c.end_time; }

// The entity of side entry side - 1 (byte 3 of the entry); none for a side outside 1-2 or an entry
// too small to hold it.
EntityIndex side_entity(const void* table, uint8_t side) {
    // element_at takes a non-const pointer, hence the cast; the table is just read here.
    auto* pair = const_cast<ValuePair*>(static_cast<const ValuePair*>(table));
    if (side < 1 || side > 2 || pair->element_size < 4) return kNoEntity;
    return static_cast<const uint8_t*>(ValuePair::element_at(pair, side - 1))[3];
}

// The stored number is read as a double, and the fallback covers a name for which the lookup
// returns null.
double context_number(const WorldContext* context, const char* name, double fallback) {
    const void* v = context_get_number(context, hash_name32(name), 2);
    if (!v) return fallback;
    double d;
    std::memcpy(&d, v, sizeof d);
    return d;
}

// Takes `cand` into `choice` when it scores higher, or equally at a smaller distance.
bool better_than(const Component2896& cand, const Component2896& choice) {
    // The comparison is strict, so a candidate equal in both score and distance does not displace
    // the current choice. Score 10 at distance 3 beats score 10 at distance 4.
    return cand.score > choice.score || (cand.score == choice.score && cand.distance < choice.distance);
}

}  // namespace

// Works in a fixed order: sizes, carry-over, stale reset, gate, candidates, timing. The reset must
// precede the candidates, or old choices of another key would compete with the new ones.
void option_choice_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef* out) {
    // The zeros at 7, 14, 15, 21 and 22 are replaced in the loop by sizes computed from the
    // blocks' own contents, which is why null inputs are skipped first.
    static constexpr int32_t kSizes[kInputs] = {1920, 224, 16, 448, 1, 16, 144, 0, 24, 16, 192, 1540,
                                                12528, 1120, 0, 0, 4064, 144, 704, 38080, 5872, 0, 0};
    for (int32_t i = 0; i < kInputs; ++i) {
        const ComponentRef& r = in[i];
        if (!r.data) continue;
        int32_t expected = kSizes[i];
        if (i == 7) expected = path_track_block_size(r.data);
        if (i == 14) expected = sized_record_size(r.data, 20);
        if (i == 15) expected = sized_record_size(r.data, 24);
        if (i == 21) expected = ValuePair::byte_size(static_cast<const ValuePair*>(r.data));
        if (i == 22) expected = static_cast<int32_t>(static_cast<const ComponentTable*>(r.data)->byte_size());
        if (r.size32() != expected) fatal_error("option choice: an input of the wrong size");
    }
    kernel_check_size(out[0], sizeof(Component5872));
    auto* rec = out[0].as<Component5872>();
    if (!rec) return;
    // The previous record carries over; without one the output keeps what it holds.
    if (in[20].data && in[20].data != out[0].data) Component5872::copy(rec, *in[20].as<const Component5872>());
    // The inputs the kernel reads; without one of them the carried record stays unchanged.
    for (int32_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 14, 16, 17, 18, 19, 21, 22})
        if (!in[i].data) return;

    const auto* tuning = in[0].as<const TunablesRecord>();
    const auto* owner = in[3].as<const PlanOwnerRecord>();
    const uint8_t side = *in[4].as<const uint8_t>();
    const auto* ground = in[5].as<const float>();
    const auto* set = in[6].as<const EntitySet>();
    const auto* track = in[7].as<const PathTrack>();
    const auto* defs = in[8].as<const ActionDefList>();
    const auto* named = in[11].as<const WorldContext>();
    const auto* motion_owner = in[12].as<const uint8_t>();
    const auto* path = in[14].as<const MotionPathRecord>();
    const auto* move = in[16].as<const MoveChoice>();
    const auto* event = in[17].as<const ScheduledEvent>();
    const auto* log = in[18].as<const KeyEventLog>();
    const auto* plan = in[19].as<const Component38080>();
    const auto* events = in[22].as<const ComponentTable>();

    const EntityIndex e = context ? context->entity() : kNoEntity;
    const bool present = set->contains(e);
    const int32_t samples = track->sample_count();
    const EntityIndex lead = context_get_entity(named, hash_name32(kLeadEntityName));
    const int64_t now = in[2].as<const PlanClock>()->now;
    const int64_t key = owner->owner_key;
    // Has two effects: it spares the record of an entity other than the lead from the age-based
    // reset, and it closes the gate so that no candidates are evaluated.
    const bool pending = ScheduledEvent::pending_for(event, now, static_cast<uint64_t>(key)) && event_waits_on(event, key);

    // Stale records.
    if (rec->key != key || owner->owner == 0 ||
        (e != lead && !pending && !(plan_seconds(rec->near.start_time) + kStaleGraceSeconds >= plan_seconds(now))))
        Component5872::reset(rec);

    // The gate.
    const PlanMember& member = plan->current_member;
    // If the entity listed for this side is another one, and its scheduled event waits on the same
    // key, the gate stays closed for this entity.
    const EntityIndex other = side_entity(in[21].data, side);
    bool other_pending = false;
    if (other != kNoEntity && other != e) {
        const void* el = events->element(other);
        other_pending = el && event_waits_on(el, key);
    }
    bool in_range = false;
    const bool run = present && samples != 0 && member.matched_keys.in_use() > 0 && !pending && member.is_active() &&
                     plan->owner == static_cast<uint64_t>(key) && !other_pending;
    if (run) {
        // Clears the old sample before the distance tests, so a run that fails them does not keep
        // an outdated prediction. A time of -1 also makes blend leave the motion alone.
        rec->motion = MotionSample{{0, 0}, {0, 0}, {0, 0}, -1};
        // Expired choices must go before the loop; otherwise a high score that is no longer live
        // could keep out new candidates.
        if (!live_at(rec->near, now)) Component2896::reset(&rec->near);
        if (!live_at(rec->far, now)) Component2896::reset(&rec->far);
        // The owner's ground point sits at bytes 96 and 100. It is measured against the ground
        // input for reach, and against the member's vector_a as a squared distance, which needs no
        // square root.
        const float ox = owner_float(owner, 96), oz = owner_float(owner, 100);
        const float rx = ground[0] - ox, rz = ground[1] - oz;
        const float reach = std::sqrt(rx * rx + rz * rz);
        const float gx = ox - member.vector_a[0], gz = oz - member.vector_a[2];
        const float d2sq = gx * gx + gz * gz;
        int32_t predicting;
        std::memcpy(&predicting, motion_owner + 336, sizeof predicting);
        if (predicting != 0 && reach < tunable_at(tuning, 84) && d2sq < kMemberReachSquared) {
            // After a reset the key is 0 and is set again here, once the distance tests pass.
            // Until then the key test resets the record on each run with a nonzero owner key.
            rec->key = key;
            in_range = true;
            // The motion is predicted for a moment tunable 60 seconds after now, and that sample
            // is what the candidates are evaluated against.
            const int64_t t0 = plan_tick_add(now, plan_ticks(tunable_at(tuning, 60)));
            predict_motion(motion_owner, rec->motion.position, t0, path, rec->motion.direction, rec->motion.velocity, 0);
            rec->motion.time = t0;
            const KeyEvent entry = log_entry(log, key);
            const float elapsed = plan_seconds_between(now, entry.time);
            const int32_t mode = static_cast<int32_t>(context_number(named, kLeadModeName, 0.0));
            const float sign = static_cast<float>(context_number(named, kEvaluationSignName, 0.0));
            float scaled;
            std::memcpy(&scaled, in[1].as<const uint8_t>() + 176, sizeof scaled);
            ActionEvalContext eval_context{};
            eval_context.lead = e == lead && mode == 1;
            eval_context.sign = sign;
            // The sign picks the factor. If the context holds no such number the sign is 0, which
            // takes the non-negative branch.
            eval_context.threshold = scaled * (sign >= 0.0f ? kScaleNonNegative : kScaleNegative);
            float scale;
            std::memcpy(&scale, in[9].data, sizeof scale);
            const EntityIndex event_entity = context_get_entity(named, hash_name32(kEventEntityName));
            const float window = tunable_at(tuning, 224);
            const bool in_window = move->in_window != 0;

            // One candidate is reused for the whole loop: clear_map ends each pass and release
            // follows the last. The loop has no early exit, and a continue added to it would skip
            // the clearing.
            Component2896 cand;
            Component2896::init(&cand);
            const int32_t n = member.matched_keys.in_use();
            for (int32_t i = 0; i < n; ++i) {
                const ActionDef* def = defs->find(member.matched_keys.names[i]);
                ActionEvalInput input{tuning, def, track, &rec->motion, &member, &eval_context, scale, elapsed, entry.time};
                const bool ok = evaluate_action_def(input, &cand);
                // Added before the negative-score test, so the tag can rescue a candidate: -10
                // becomes 1014 and passes.
                if (cand.valid && member.tags.test_bit(21)) cand.score += 1024;
                // Nothing that decides this flag changes inside the loop, so each pass arrives at
                // the same value.
                rec->recent_event = 0;
                if (!in_window) {
                    if (entry.valid && entry.entity == event_entity && plan_seconds_between(member.time, entry.time) < window)
                        rec->recent_event = 1;
                }
                // One failed evaluation clears the flag for the whole run, though later candidates
                // are still evaluated and can still be taken.
                in_range = in_range && ok;
                if (live_at(cand, now)) {
                    bool rejected = false;
                    if (!in_window) {
                        // Looks up the log by the candidate's end time, then takes the first valid
                        // entry with the key found there. A negative index falls back to key 0.
                        // The candidate is dropped if that entry belongs to the event entity and
                        // the end time is less than the window after it.
                        const int32_t at = KeyEventLog::index_at(log->entries, cand.end_time);
                        const KeyEvent h = log_entry(log, at < 0 ? 0 : log->entries[at].key);
                        if (h.valid && h.entity == event_entity && plan_seconds_between(cand.end_time, h.time) < window)
                            rejected = true;
                    }
                    // With tag 53 set, an action whose weight exceeds the limit is dropped for
                    // both near and far.
                    if (!rejected && member.tags.test_bit(53) && def && kDefLimitTag53 < def->weight) rejected = true;
                    if (!rejected && cand.valid) {
                        if (cand.score < 0) {
                            rejected = true;
                        } else if (!(cand.distance > tunable_at(tuning, 76)) && better_than(cand, rec->near)) {
                            Component2896::assign(&rec->near, cand);
                            // Set by the first near choice and kept when a better one replaces it,
                            // so the holding time runs on across changes until the record is
                            // reset.
                            if (rec->first_time == -1) rec->first_time = now;
                        }
                    }
                    // Far has its own distance limit and does not ask for cand.valid, as near
                    // does. The same candidate may be taken for both.
                    if (!rejected && cand.score >= 0 && cand.distance < tunable_at(tuning, 80) && better_than(cand, rec->far))
                        Component2896::assign(&rec->far, cand);
                }
                Component2896::clear_map(&cand);
            }
            Component2896::release(&cand);
        }
    }

    // Timing, every run.
    if (now > rec->last_time) rec->last_time = now;
    if (rec->first_time != -1) {
        const float held = plan_seconds_between(rec->last_time, rec->first_time);
        // Commits when the near choice has been held longer than tunable 72: if that were 0.5, a
        // first time of 10 s commits at 10.6 s. The other path needs a live near choice that
        // started more than the grace period ago. The flag stays set until a reset.
        if (held > tunable_at(tuning, 72))
            rec->committed = 1;
        else if (rec->key != 0 && live_at(rec->near, now) &&
                 plan_seconds(now) > plan_seconds(rec->near.start_time) + kCommitGraceSeconds)
            rec->committed = 1;
    }
    // Stays 0 if the gate was closed or a distance test failed, and otherwise reports whether all
    // evaluations succeeded.
    rec->in_range = in_range ? 1 : 0;
}

// The zeroing must come first, as it would wipe what the two inner init calls set up. The motion
// time is set here because reset does not touch the motion.
Component5872* Component5872::init(Component5872* r) {
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    Component2896::init(&r->near);
    Component2896::init(&r->far);
    r->motion.time = -1;
    reset(r);
    return r;
}

// Leaves the motion as it is; the kernel clears that separately when the gate opens.
void Component5872::reset(Component5872* r) {
    r->key = 0;
    Component2896::reset(&r->near);
    Component2896::reset(&r->far);
    r->first_time = r->last_time = -1;
    r->committed = r->in_range = r->recent_event = 0;
}

void Component5872::copy(Component5872* d, const Component5872& s) {
    // Copying a record onto itself would hand each inner copy the same object as source and
    // target, so it stops here.
    if (d == &s) return;
    d->key = s.key;
    d->motion = s.motion;
    Component2896::copy(&d->near, s.near);
    Component2896::copy(&d->far, s.far);
    d->first_time = s.first_time;
    d->last_time = s.last_time;
    d->committed = s.committed;
    d->in_range = s.in_range;
    d->recent_event = s.recent_event;
}

// Everything but the motion comes from a. The motion is interpolated when both sample times are
// positive; otherwise a's motion stays as copied.
void Component5872::blend(Component5872* out, Component5872* a, Component5872* b, float x) {
    // Both samples are taken before the copy because out may be the same record as b, whose motion
    // the copy would overwrite.
    const MotionSample ma = a->motion, mb = b->motion;
    copy(out, *a);
    if (plan_seconds(ma.time) > 0.0f && plan_seconds(mb.time) > 0.0f) {
        MotionSample& m = out->motion;
        for (int i = 0; i < 2; ++i) {
            // A plain weighted mean: positions 2 and 6 at x = 0.25 give 1.5 + 1.5 = 3.
            m.position[i] = mb.position[i] * x + ma.position[i] * (1.0f - x);
            m.velocity[i] = mb.velocity[i] * x + ma.velocity[i] * (1.0f - x);
        }
        float c = ma.direction[0] * mb.direction[0] + ma.direction[1] * mb.direction[1];
        // Rounding can push the dot product of two unit vectors just above 1, where acos gives not
        // a number.
        if (c > 1.0f) c = 1.0f;
        if (c < kBlendCosMin) c = kBlendCosMin;
        float angle = std::acos(c);
        const float cross = ma.direction[0] * mb.direction[1] - ma.direction[1] * mb.direction[0];
        if (!(cross >= 0.0f)) angle = -angle;  // negative or not a number
        // Turning (x, z) by +angle takes a's direction onto b's (the cross product's sign).
        const float turn = angle * x, cs = std::cos(turn), sn = std::sin(turn);
        // Rotating keeps the length, which mixing the components would not. From (1, 0) to (0, 1)
        // the angle is 90 degrees, so x = 0.5 turns by 45 and gives about (0.707, 0.707).
        float d[2] = {ma.direction[0] * cs - ma.direction[1] * sn, ma.direction[0] * sn + ma.direction[1] * cs};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1]);
        if (l > 0.0f) d[0] /= l, d[1] /= l;
        m.direction[0] = d[0], m.direction[1] = d[1];
        const double step = static_cast<double>(mb.time - ma.time) * x;  // both times positive: no overflow
        // Converting a double outside the int64 range is undefined, so large steps are caught just
        // below 2^63, and a step that is not a number keeps a's time. Times 100 and 200 at x =
        // 0.25 give 125.
        m.time = !(step == step) ? ma.time : (step >= 9.2e18 ? INT64_MAX : (step <= -9.2e18 ? INT64_MIN : plan_tick_add(ma.time, static_cast<int64_t>(step))));
    }
    // Blending uses up its sources: their maps are cleared, except where a source is also the
    // output and now holds the result. Callers must not expect the maps of a or b to survive.
    if (a != out) {
        Component2896::clear_map(&a->near);
        Component2896::clear_map(&a->far);
    }
    if (b != out) {
        Component2896::clear_map(&b->near);
        Component2896::clear_map(&b->far);
    }
}

// Near and far are the members that need releasing; the remaining fields are plain values.
void Component5872::release(Component5872* r) {
    Component2896::release(&r->near);
    Component2896::release(&r->far);
}
