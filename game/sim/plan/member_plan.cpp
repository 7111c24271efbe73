/*
 * Replans every member held in a plan component, as a registered job kernel. It checks its inputs,
 * starts from the previous component, and then either resets it, leaves it as copied or refreshes
 * it. For a refresh, each member gets a predicted motion, tags derived from it, the keys whose
 * definitions accept those tags, and three scored choices. The tags must be complete before the
 * matching, since every later step filters definitions by them. The selected member's results are
 * also mirrored into the component's current fields.
 */
#include "game/sim/plan/member_plan.h"

#include <cmath>
#include <cstring>

#include "game/sim/plan/action_def.h"
#include "game/sim/plan/def_target.h"
#include "game/sim/plan/move_choice.h"
#include "game/sim/plan/move_plans.h"
#include "game/sim/plan/plan_records.h"
#include "game/state/jobs/job_record.h"
#include "game/state/world_context.h"
#include "game/types/scheduled_records.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/registries.h"
#include "script/hosting/byte_grid.h"
#include "script/hosting/component_table.h"
#include "vector/value_pair.h"

using namespace member_plan;

const JobTypeDescriptor g_member_plan_job_type = make_job_type(member_plan_kernel, hash_name32("member_plan_kernel"));

namespace {

// Must stay below the descriptor: objects in one file are initialised in order, and this one uses
// it.
const JobTypeRegistration g_register_member_plan_job(g_member_plan_job_type);

void set_bit(Mask128* m, uint32_t n) { *m = *m | Mask128::bit(n); }
// Both ends are included, so 12 to 16 clears five bits.
void clear_bits(Mask128* m, uint32_t from, uint32_t to) {
    for (uint32_t b = from; b <= to; ++b) Mask128::clear_bit(m, b);
}
int64_t part_key(const ActionDefPart& p) {
    int64_t k;
    std::memcpy(&k, p.bytes + kPartKeyByte, sizeof k);
    return k;
}
float part_hold(const ActionDefPart& p) {
    float s;
    std::memcpy(&s, p.bytes + kPartHoldByte, sizeof s);
    return s;
}
// Clamped to the array's capacity, so callers can index parts with any value below the result.
int32_t bucket_count(const ActionDef& d, int32_t kind) {
    const int32_t n = d.buckets[kind].count;
    return n < 0 ? 0 : n > kPartBucketCapacity ? kPartBucketCapacity : n;
}
bool accepts(const Mask128& tags, const ActionDef& d, int32_t* score) {
    return Mask128::match_score(tags, d.required, d.preferred, d.penalised, d.excluded, score);
}

}  // namespace

// Class 2 is never returned here; the kernel uses it for a member without a role entry. Unlisted
// values below 64 give 7, and 64 and above give 8. The kernel itself acts only on class 3.
int32_t member_role_class(uint8_t c) {
    switch (c) {
        case 63: return 0;
        case 42: case 51: case 52: case 53: case 54: case 55: case 56: return 1;
        case 8: case 9: case 12: case 13: case 15: case 20: case 30: case 37: case 38: return 3;
        case 23: case 24: case 25: case 31: case 32: case 33: case 40: case 41: case 44: case 46: case 48: case 58: return 4;
        case 14: case 16: case 19: case 26: case 61: case 62: return 5;
        case 6: case 7: case 10: case 11: return 6;
        case 22: return 8;
        default: return c >= 64 ? 8 : 7;
    }
}

void member_plan_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef* out) {
    // Sizes are in input order. The zeros at 6, 12 and 14 are placeholders for inputs whose size
    // is worked out from their own contents below. A null input skips the check.
    static constexpr int32_t kSizes[kInputs] = {144, 1920, 24, 448, 336, 12528, 0, 192, 16, 4064, 144, 16, 0, 56, 0, 1, 3296, 38080};
    for (int32_t i = 0; i < kInputs; ++i) {
        const ComponentRef& r = in[i];
        if (!r.data) continue;
        int32_t expected = kSizes[i];
        if (i == 6) expected = sized_record_size(r.data, 20);
        if (i == 12) expected = static_cast<int32_t>(static_cast<const ComponentTable*>(r.data)->byte_size());
        if (i == 14) expected = ValuePair::byte_size(static_cast<const ValuePair*>(r.data));
        if (r.size32() != expected) fatal_error("member plan: an input of the wrong size");
    }
    kernel_check_size(out[0], sizeof(Component38080));
    auto* c = out[0].as<Component38080>();
    if (!c) return;
    // Done before the check for absent inputs, so that an early return still leaves an initialised
    // output.
    Component38080::init(c);
    for (int32_t i = 0; i < kInputs; ++i)
        if (i != 16 && !in[i].data) return;  // the kernel reads every input but the member slot

    const auto* set = in[0].as<const EntitySet>();
    const auto* tuning = in[1].as<const TunablesRecord>();
    const auto* defs = in[2].as<const ActionDefList>();
    const auto* owner = in[3].as<const PlanOwnerRecord>();
    const EntityIndex focus = in[4].as<const uint8_t>()[0];
    const auto* path = in[6].as<const MotionPathRecord>();
    const void* profile = in[7].data;
    const int64_t now = in[8].as<const PlanClock>()->now;
    const auto* move = in[9].as<const MoveChoice>();
    const auto* event = in[10].as<const ScheduledEvent>();
    const auto* shared = in[11].as<const Mask128>();
    const auto* roles = in[12].as<const ComponentTable>();
    const uint8_t level_byte = in[13].as<const uint8_t>()[0];
    auto* pair = const_cast<ValuePair*>(in[14].as<const ValuePair>());
    const uint8_t side = *in[15].as<const uint8_t>();
    const auto* previous = in[17].as<const Component38080>();
    const EntityIndex e = context ? context->entity() : kNoEntity;
    const int64_t key = owner->owner_key;

    if (!set->contains(e) || key != move->owner_key) {
        Component38080::reset(c);
        return;
    }
    // The copy comes before the next two tests because both depend on it: a matching pending event
    // returns with the previous plan carried over unchanged, and the ownership test reads the
    // copied component.
    Component38080::assign(c, *previous);
    int64_t event_key;
    std::memcpy(&event_key, reinterpret_cast<const uint8_t*>(event) + 120, sizeof event_key);
    if (ScheduledEvent::pending_for(event, now, static_cast<uint64_t>(key)) &&
        reinterpret_cast<const uint8_t*>(event)[128] == 1 && event_key == key)
        return;
    if (!Component38080::is_owner(*c, static_cast<uint64_t>(key))) {
        Component38080::reset(c);
        return;
    }

    const int64_t t0 = plan_tick_add(now, plan_ticks(tunable_at(tuning, kLookAheadByte)));
    const uint8_t* role = roles->element(e) ? static_cast<const uint8_t*>(roles->element(e)) : nullptr;
    const int32_t role_class = role ? member_role_class(*role) : 2;
    EntityIndex side_entity = kNoEntity;
    // Side 1 or 2 picks element 0 or 1 of the pair. The entity is the element's fourth byte, hence
    // the minimum size of 4.
    if (side >= 1 && side <= 2 && pair->element_size >= 4)
        side_entity = static_cast<const uint8_t*>(ValuePair::element_at(pair, side - 1))[3];
    const int32_t phase = owner->phase;
    const float level = static_cast<float>(level_byte) * kLevelScale;
    const float reach = tunable_at(tuning, kReachByte), max_arrival = tunable_at(tuning, kArrivalByte);
    const float min_hold = tunable_at(tuning, kMinHoldByte), max_hold = tunable_at(tuning, kMaxHoldByte);
    const ActionDef* entries = defs->entries;
    const int32_t def_count = entries ? (defs->count < 0 ? 0 : defs->count) : 0;

    const int32_t members = c->members_in_use();
    for (int32_t i = 0; i < members; ++i) {
        PlanMember& m = c->members.entries[i];
        // A member without candidate keys or without a time has nothing to plan. Past this point
        // m.time is a real tick, which choice B relies on.
        if (m.candidate_keys.count <= 0 || m.time == -1) {
            PlanMember::reset(&m);
            continue;
        }
        // Members are carried over from the previous component, so the matched list has to be
        // rebuilt from empty.
        m.matched_keys.count = 0;
        TargetMotion motion;
        predict_motion(in[5].data, motion.position, t0, path, motion.direction, motion.velocity, 0);
        motion.t0 = t0;
        const float* P = motion.position;
        const float* V = motion.velocity;
        const float speed = std::sqrt(V[0] * V[0] + V[1] * V[1]);
        // The tags also come from the previous run, so the old speed band is removed before the
        // new one is set.
        clear_bits(&m.tags, 12, 16);
        const int32_t band = band_index_in_row(speed, profile, 0);
        // Bit 46 pins the band tag to 12 whatever the speed; otherwise band 2 sets bit 14, for
        // example. Bands 0 to 4 stay inside the range just cleared.
        set_bit(&m.tags, m.tags.test_bit(46) ? 12 : static_cast<uint32_t>(12 + band));
        if (event->owner.bits == static_cast<uint64_t>(key) && band_index_in_row(speed, profile, 1) > 2) set_bit(&m.tags, 17);
        const bool on_side = side_entity != kNoEntity && side_entity == e;
        if (role && *role == 63 && on_side) {
            set_bit(&m.tags, 62);
            if (phase == 3) set_bit(&m.tags, 63);
        }
        if (role_class == 3 && on_side) {
            set_bit(&m.tags, 65);
            if (phase == 3) set_bit(&m.tags, 63);
        }
        if (e == focus && phase == 4) set_bit(&m.tags, 64);

        // Heading of the member, then the direction sector of the motion around it.
        float hx, hz;
        const float* vb = m.vector_b;
        const float l2 = vb[0] * vb[0] + vb[1] * vb[1] + vb[2] * vb[2];
        // The length includes the vertical part, so hx and hz alone may be shorter than 1 and are
        // normalised again below. A purely vertical vector leaves both at 0 and ends up with the
        // fixed heading (1, 0).
        if (l2 > kVelocityEpsilon && std::sqrt(l2) > 0.0f) {
            const float l = std::sqrt(l2);
            hx = vb[0] / l, hz = vb[2] / l;
        } else {
            hx = m.facing[0], hz = m.facing[1];
        }
        const float h2 = hx * hx + hz * hz;
        if (h2 >= kHeadingEpsilon) {
            const float l = std::sqrt(h2);
            hx /= l, hz /= l;
        } else {
            hx = 1.0f, hz = 0.0f;
        }
        float e1 = motion.direction[0], e2 = motion.direction[1];
        // With bit 19 the motion is taken to run straight against the heading, which makes the
        // angle below half a turn.
        if (m.tags.test_bit(19)) e1 = -hx, e2 = -hz;
        // The arguments are a cross and a dot product, so the result is signed and tells the two
        // sides of the heading apart. Swapping the operands would mirror the sectors.
        const float angle = std::atan2(hz * e1 - hx * e2, hx * e1 + hz * e2);
        float y = angle * kDegreesPerRadian + kSectorOffset;
        // The comparison is false for NaN as well, so a NaN angle lands at 0.
        y = y > 0.0f ? std::fmin(y, kSectorMax) : 0.0f;
        int32_t sector_bit = 0;
        // The first sector whose upper bound is not passed wins, bound included, so the table
        // relies on ascending bounds.
        for (const Sector& s : kDirectionSectors)
            if (y <= s.upper) {
                sector_bit = s.bit;
                break;
            }
        clear_bits(&m.tags, 33, 39);
        if (sector_bit) set_bit(&m.tags, static_cast<uint32_t>(sector_bit));
        clear_bits(&m.tags, 70, 73);
        // The level tags add up: each threshold met sets its own bit. A level that meets only the
        // first two sets 70 and 71.
        for (int32_t k = 0; k < 4; ++k)
            if (level >= tunable_at(tuning, kLevelBytes[k])) set_bit(&m.tags, static_cast<uint32_t>(70 + k));
        // Merged after the range clears so that shared bits in those ranges survive, and before
        // the matching so that they take part in it.
        m.tags = m.tags | *shared;

        // Matched keys.
        const int32_t keys = m.candidate_keys.in_use();
        // Keys without a definition, or whose definition rejects the tags, are dropped. The rest
        // keep their order until the list is full.
        for (int32_t k = 0; k < keys; ++k) {
            const ActionDef* d = defs->find(m.candidate_keys.names[k]);
            int32_t q;
            if (d && accepts(m.tags, *d, &q) && m.matched_keys.count < kPlanNameCapacity)
                m.matched_keys.names[m.matched_keys.count++] = m.candidate_keys.names[k];
        }

        // The member's plan list holds at least the three choices written below.
        if (c->plans.count <= i) c->plans.count = i + 1;
        PlanChoiceList& list = c->plans.lists[i];
        list.capacity = kPlanChoiceCapacity;
        list.fill_defaults();
        PlanChoice& one = list.choices[1];
        PlanChoice& two = list.choices[2];

        // Choice A: the best-scoring, then cheapest target of the kind-1 definitions.
        PlanTarget::reset(&one.second);
        one.kind = 1;
        // Choice A matches on the measured band even where bit 46 pinned the tag. With band 3 and
        // bit 46 set, m.tags holds 12 but choice_tags holds 15. Choices B and C use m.tags.
        Mask128 choice_tags = m.tags;
        clear_bits(&choice_tags, 12, 16);
        set_bit(&choice_tags, static_cast<uint32_t>(12 + band));
        // One list collects the parts from all definitions tried for this member, so early
        // definitions can use up its room.
        Component38080::Candidates candidates;
        candidates.count = 0, candidates.capacity = kPlanCandidateCapacity, candidates.reserved = 0;
        int32_t best = -1;
        float best_cost = def_target::kNoTargetCost;
        for (int32_t d = 0; d < def_count; ++d) {
            const ActionDef& def = entries[d];
            int32_t q;
            if (bucket_count(def, 1) == 0 || !accepts(choice_tags, def, &q)) continue;
            PlanTarget target;
            PlanTarget::reset(&target);
            const float cost = score_def_target(*tuning, motion, def, m, &target, &candidates);
            // The target was reset and is written only when a part passes, so a zero key means
            // that the definition gave no target.
            if (target.key != 0 && q >= 0 && (q > best || (q == best && cost < best_cost))) {
                best = q, best_cost = cost;
                one.second = target;
            }
        }
        // Every member fills a local list, but only the selected member's is kept. Entries past
        // the new count are not rewritten, so readers must go by count.
        if (i == c->selected) {
            const int32_t n = Component38080::bounded(candidates.count, kPlanCandidateCapacity);
            c->candidates.count = n;
            std::memcpy(static_cast<void*>(c->candidates.entries), candidates.entries, sizeof(PlanTarget) * static_cast<size_t>(n));
        }

        // Choice B: the first keyed kind-1 part of the best-scoring definition, held before the time.
        PlanTarget::reset(&one.first);
        best = -1;
        for (int32_t d = 0; d < def_count; ++d) {
            const ActionDef& def = entries[d];
            int32_t q;
            if (bucket_count(def, 1) == 0 || !accepts(m.tags, def, &q)) continue;
            const ActionDefPart* part = nullptr;
            for (int32_t p = 0; p < bucket_count(def, 1) && !part; ++p) {
                const ActionDefPart& candidate = def.buckets[1].parts[p];
                if (candidate.kind() == 1 && part_key(candidate) != 0) part = &candidate;
            }
            // Since an equal score is skipped, the earliest of several equally good definitions
            // wins.
            if (!part || q < 0 || q <= best) continue;
            // The lower limit is applied last and wins if the two cross. With limits 0.5 and 2, a
            // hold of 3 counts as 2, and the resulting time is that far before the member's own.
            const float hold = std::fmax(std::fmin(part_hold(*part), max_hold), min_hold);
            PlanTarget::reset(&one.first);
            one.first.key = part_key(*part);
            one.first.time = plan_tick_add(m.time, -plan_ticks(hold));
            best = q;
        }

        // Choice C: the last reachable kind-2 part of the best-scoring definition.
        PlanTarget::reset(&two.first);
        PlanTarget::reset(&two.second);
        two.kind = 2;
        best = -1;
        for (int32_t d = 0; d < def_count; ++d) {
            const ActionDef& def = entries[d];
            int32_t q;
            if (bucket_count(def, 2) == 0 || !accepts(m.tags, def, &q)) continue;
            bool picked = false;
            int64_t pick_key = 0, pick_time = -1;
            // There is no break, so a later part that qualifies replaces an earlier pick.
            for (int32_t p = 0; p < bucket_count(def, 2); ++p) {
                const ActionDefPart& part = def.buckets[2].parts[p];
                if (part.kind() != 2) continue;
                const float dx = m.position[0] - P[0], dz = m.position[1] - P[1];
                const float dist = std::sqrt(dx * dx + dz * dz);
                int64_t time = t0;
                // The same reasoning as arrival_time, but with the member's own position as the
                // point and this kernel's limits. At distance 6 and closing speed 4 the time is
                // 1.5 after t0; a part at or beyond max_arrival is passed over.
                if (dist > kReachEpsilon) {
                    const float closing = (dx / dist) * V[0] + (dz / dist) * V[1];
                    if (closing > kReachEpsilon) {
                        const float tt = dist / closing;
                        if (tt >= max_arrival) continue;
                        time = plan_tick_add(t0, plan_ticks(tt));
                    } else if (dist >= reach) {
                        continue;
                    }
                }
                picked = true, pick_key = part_key(part), pick_time = time;
            }
            if (!picked || pick_key == 0 || q < 0 || q <= best) continue;
            PlanTarget::reset(&two.second);
            two.second.key = pick_key;
            two.second.time = pick_time;
            // The member is meant to stay put here: the target is its present position and facing.
            two.second.values[0] = m.position[0], two.second.values[1] = m.position[1];
            two.second.values[2] = m.facing[0], two.second.values[3] = m.facing[1];
            best = q;
        }

        // Has to follow all three choices, since it copies the finished list. In current_member
        // only the matched keys and the tags are refreshed; its other fields stay as they were.
        if (i == c->selected) {
            PlanChoiceList::assign(&c->current_plan, list);
            const int32_t n = m.matched_keys.in_use();
            c->current_member.matched_keys.count = n;
            std::memcpy(c->current_member.matched_keys.names, m.matched_keys.names, sizeof(NameHandle*) * static_cast<size_t>(n));
            c->current_member.tags = m.tags;
        }
    }
}
