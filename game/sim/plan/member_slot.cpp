/*
 * Picks, for one entity, which member of the owner's member plan it goes with, and writes that
 * member and its plan list into the slot. The kernel checks input sizes, initialises the slot,
 * then tries in turn a pending scheduled event, the plan's current member and the other members in
 * stored order; the first success ends the run. member_reachable answers for those other members
 * by running a what-if motion on a scratch state, and take does the copying. The slot's owner is
 * written along the way, so it can be set though no member was taken.
 */
#include "game/sim/plan/member_slot.h"

#include <cmath>
#include <cstring>

#include "game/sim/plan/move_plans.h"
#include "game/sim/plan/plan_records.h"
#include "game/state/jobs/job_record.h"
#include "game/state/path_track.h"
#include "game/state/sim_query.h"
#include "game/state/world_context.h"
#include "game/types/services/motion_planning.h"
#include "game/types/scheduled_records.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/registries.h"
#include "script/hosting/component_table.h"
#include "vector/value_pair.h"
#include "script/binding/saturating_cast.h"

using namespace member_slot;

const JobTypeDescriptor g_member_slot_job_type = make_job_type(member_slot_kernel, hash_name32("member_slot_kernel"));

namespace {

const JobTypeRegistration g_register_member_slot_job(g_member_slot_job_type);

float ground_distance(const float* a, const float* b) {
    const float dx = a[0] - b[0], dz = a[1] - b[1];
    return std::sqrt(dx * dx + dz * dz);
}

// The member and the plan list it goes with, taken into the slot.
void take(MemberSlot* slot, const PlanMember& m, const PlanChoiceList* plan) {
    PlanMember::assign(&slot->current_member, m);
    if (plan)
        PlanChoiceList::assign(&slot->plan, *plan);
    else
        slot->plan.count = 0;
    // Written after the assignment so that the taken state, 3, replaces whatever counter the
    // source member had.
    slot->current_member.state = kTakenState;
}

}  // namespace

static_assert(SimScratchState::kHeaderBytes == kStampedHeaderBytes, "the scratch state holds the stamped header");

bool member_reachable(const PlanMember& m, const ComponentRef* in, MemberSlot* slot, float reach) {
    const int64_t now = in[5].as<const PlanClock>()->now;
    // A time of -1 means none. A member due exactly now still passes, with 0 seconds left, and can
    // then succeed by the entity standing within reach. The early return leaves the slot's flag as
    // it was.
    if (m.state < kLeastState || m.time == -1 || now > m.time) return false;
    const auto* profile = in[8].as<const MovementProfile>();
    // Through fmin, tag 12 brings the cap to 0 or below whatever the member's own limit: a limit
    // of 5 with the tag gives 0.
    const float profile_cap = m.tags.test_bit(12) ? 0.0f : profile->speed_cap();
    const float cap = std::fmin(m.value_d, profile_cap);
    const float seconds = plan_seconds_between(m.time, now);
    // The what-if start: a scratch state prepared from the world at the clock.
    SimScratchState state;
    StampedRecord::construct_header_at(state.header);
    // The order is the one SimWorldInputs expects, not the inputs' numbering (13 comes before 12,
    // 15 before 14). The pointers are untyped, so a swapped pair would still compile.
    const SimWorldInputs world{{in[19].data, in[10].data, in[11].data, in[13].data, in[12].data, in[8].data, in[15].data,
                                in[14].data, in[17].data, in[16].data, in[18].data}};
    float weight = 0.0f;
    if (in[20].data) std::memcpy(&weight, in[20].data, sizeof weight);
    prepare_sim_state(&state, &now, in[9].data, world, weight, 1);
    bool ok = ground_distance(m.position, state.position) <= reach;
    if (!ok) {
        static const uint16_t kReachRecordKey = named_record_key(kMemberReachRecordName);
        SimQuery query;
        float distance = 0.0f;
        init_sim_query(&query, &state, kReachRecordKey, nullptr, nullptr, m.position, &distance, m.facing, cap, 0);
        float remaining = 0.0f;
        const float arrival = sim_state_step(&state, query, saturating_cast<int64_t>(seconds * kTicksPerSecond), &remaining);
        // Both must hold: the run may end within reach but too late, or in time but too far away.
        ok = remaining <= reach && arrival <= seconds;
    }
    slot->flag = ok ? 1 : 0;
    return ok;
}

void member_slot_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef* out) {
    // The zeros at 2, 3, 6, 14 and 15 are placeholders replaced below; apart from 3, these blocks
    // get their size from their own contents.
    static constexpr int32_t kSizes[kInputs] = {144, 1920, 0,      0,     448,   16, 0,  1,     192,   12528, 1120, 656,
                                                32,  14880, 0,     0,     629784, 23552, 91136, 64, 16, 38080, 144};
    for (int32_t i = 0; i < kInputs; ++i) {
        const ComponentRef& r = in[i];
        if (!r.data) continue;
        int32_t expected = kSizes[i];
        if (i == 2) expected = path_track_block_size(r.data);
        if (i == 3) expected = 3184;
        if (i == 6) expected = ValuePair::byte_size(static_cast<const ValuePair*>(r.data));
        if (i == 14) expected = sized_record_size(r.data, 20);
        if (i == 15) expected = sized_record_size(r.data, 24);
        if (r.size32() != expected) fatal_error("member slot: an input of the wrong size");
    }
    kernel_check_size(out[0], sizeof(MemberSlot));
    auto* slot = out[0].as<MemberSlot>();
    if (!slot) return;
    MemberSlot::init(slot);
    // The inputs the kernel reads; without one of them the slot stays empty.
    for (int32_t i : {0, 1, 2, 4, 5, 6, 7, 8, 9, 14, 21, 22})
        if (!in[i].data) return;

    const auto* set = in[0].as<const EntitySet>();
    const auto* tuning = in[1].as<const TunablesRecord>();
    const auto* track = in[2].as<const PathTrack>();
    const auto* owner = in[4].as<const PlanOwnerRecord>();
    const int64_t now = in[5].as<const PlanClock>()->now;
    auto* pair = const_cast<ValuePair*>(in[6].as<const ValuePair>());
    const uint8_t side = *in[7].as<const uint8_t>();
    const auto* profile = in[8].as<const MovementProfile>();
    const auto* plan = in[21].as<const Component38080>();
    const auto* event = in[22].as<const ScheduledEvent>();
    const EntityIndex e = context ? context->entity() : kNoEntity;

    // Only the side's two entities (bytes 3 and 4 of its entry) of an active owner take members; a
    // side outside 1-2 selects no entry.
    bool listed = false;
    // The element size is tested first because bytes 3 and 4 are read from the entry. Side 1 reads
    // element 0 and side 2 element 1.
    if (side >= 1 && side <= 2 && pair->element_size >= 5) {
        const auto* entry = static_cast<const uint8_t*>(ValuePair::element_at(pair, side - 1));
        listed = e != kNoEntity && (entry[3] == e || entry[4] == e);
    }
    if (!set->contains(e) || track->sample_count() == 0 || !owner->active() || tunable_byte(tuning, 133) == 0 || !listed) {
        MemberSlot::reset(slot);
        return;
    }
    const uint64_t key = static_cast<uint64_t>(owner->owner_key);
    // A pending event takes the current member with no test of its time, state or reach, and
    // before the plan's owner is compared with the key.
    if (ScheduledEvent::pending_for(event, now, key)) {
        slot->owner = key;
        slot->flag = 1;
        take(slot, plan->current_member, &plan->current_plan);
        return;
    }
    MemberSlot::reset(slot);
    if (plan->owner != key) return;
    slot->owner = key;

    float reach = tunable_at(tuning, 136);
    if (reach < 0.0f) reach = profile->fallback_radius();

    const PlanMember& current = plan->current_member;
    // The same state and time limits as in member_reachable, but here a predicted position is
    // compared, without a trial run. If this fails, the other members are tried.
    if (current.candidate_keys.count > 0 && current.state >= kLeastState && current.time != -1 && now <= current.time) {
        float at[2], direction[2], velocity[2];
        predict_motion(in[9].data, at, current.key_b, in[14].as<const MotionPathRecord>(), direction, velocity, 0);
        if (ground_distance(current.position, at) <= reach) {
            slot->flag = 1;
            take(slot, current, &plan->current_plan);
            return;
        }
    }
    const int32_t n = plan->members_in_use();
    // The first reachable member wins, not the nearest, so the stored order matters.
    for (int32_t i = 0; i < n; ++i) {
        const PlanMember& m = plan->members.entries[i];
        if (i == plan->selected || m.candidate_keys.count <= 0) continue;
        if (member_reachable(m, in, slot, reach)) {
            // Plan list i belongs to member i. With fewer lists than members, the later members
            // are taken with an empty plan.
            take(slot, m, i < plan->plans_in_use() ? &plan->plans.lists[i] : nullptr);
            return;
        }
    }
}
