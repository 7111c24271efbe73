/*
 * Scores one entity against a pending item and writes the result as an EntityScore. The kernel
 * resets the output to no entity and 0, gathers the optional inputs, and lets choose_item take the
 * first source that applies: plan, event, owner record, then due record. The score adds duration,
 * role, bonus and amount and subtracts the wait and the time left in the window, unless the facing
 * test puts a fixed score in its place.
 */
#include "game/types/due_item_score.h"

#include <cmath>
#include <cstring>

#include "game/sim/plan/option_choice.h"
#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/reach/candidate_choice.h"
#include "game/types/scheduled_records.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "game/types/track_sample.h"
#include "script/binding/hash.h"

using namespace due_item_constants;

namespace {

struct DueItem {
    int64_t due;
    int64_t start;
    float amount;
    float bonus;
};

// Multiplies in double because a float cannot hold every tick count above 16777216 exactly.
float seconds(int64_t ticks) { return static_cast<float>(static_cast<double>(ticks) * kSecondsPerTick); }

// The direction of (x, z), or (0, 1) when it is too short to have one.
void unit_or_forward(float x, float z, float* out) {
    const float sq = x * x + z * z;
    if (sq < kDirectionMinSq) {
        out[0] = 0.0f, out[1] = gameplay_constants::kUnit;
        return;
    }
    const float length = std::sqrt(sq);
    out[0] = x / length, out[1] = z / length;
}

// Picks the item by precedence; false when none applies.
bool choose_item(const Component448& subject, EntityIndex f, EntityIndex j, int64_t now, const Component2896* plan,
                 uint64_t plan_owner, const ScheduledEvent* event, const Component38080* owner_record,
                 const Component4064* due_record, const Component3296* keyed, EntityIndex side_entity, int64_t side_time,
                 DueItem* item) {
    // The sources are not merged: the first match fills the item and returns, and an amount or
    // bonus it does not set stays 0.
    const int32_t mode = subject.end_choice.value;
    const uint64_t owner = subject.owner.bits;
    *item = DueItem{0, 0, 0.0f, 0.0f};
    if (plan && (plan->name_b || plan->name_c) && now < plan->end_time && owner == plan_owner && mode != 3) {
        item->due = plan->end_time, item->start = plan->start_time;
        // Without a side record side_time is kFarFuture, so a plan due before that gets kPlanBonus
        // whichever entity is scored.
        item->bonus = (f == j || side_entity == j || item->due < side_time) ? kPlanBonus : kBaseBonus;
        return true;
    }
    if (event && ScheduledEvent::pending_for(event, now, subject.owner_key.bits)) {
        item->due = event->due_time, item->start = event->stamp;
        item->bonus = event->other_key.present ? kKeyedEventBonus : kBaseBonus;
        if (event->amount.present) item->amount = event->amount.value;
        return true;
    }
    // due_record only confirms the owner here; the times come from the current member.
    if (owner_record && Component38080::is_owner(*owner_record, owner) && due_record && due_record->owner == owner) {
        // The current member: its time, the start word at byte 80 and its optional extra value.
        const PlanMember& e = owner_record->current_member;
        item->due = e.time, item->start = e.key_a;
        if (e.extra_present) item->amount = e.extra;
        // kDurationWeight serves here as a flat bonus, not as a factor.
        item->bonus = keyed && keyed->flag && keyed->key == subject.owner_key.bits ? kDurationWeight : 0.0f;
        return true;
    }
    // A due_time of -1 means none, and one equal to now still counts.
    if (due_record && due_record->valid >= 0 && due_record->due_time != -1 && due_record->due_time >= now &&
        due_record->owner == owner) {
        item->due = due_record->due_time, item->start = due_record->start_time;
        if (due_record->amount_present) item->amount = due_record->amount;
        return true;
    }
    return false;
}

}  // namespace

void due_item_score_kernel(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 24);
    kernel_check_size(in[1], sizeof(TickClock));
    kernel_check_size(in[2], sizeof(Component448));
    kernel_check_size(in[3], sizeof(ComponentTable));
    kernel_check_size(in[4], sizeof(Component4064));
    kernel_check_size(in[5], sizeof(Component38080));
    kernel_check_size(in[6], sizeof(ScheduledEvent));
    kernel_check_size(in[7], sizeof(TimeWindow));
    kernel_check_size(in[8], sizeof(Component5872));
    kernel_check_size(in[9], sizeof(Component40));
    kernel_check_size(in[10], sizeof(MatchContext));
    kernel_check_size(in[11], sizeof(Component3296));
    check_side_pair<DueSideRecord>(in[12]);
    kernel_check_size(in[13], sizeof(EntityScore));
    kernel_check_size(out[0], sizeof(EntityScore));
    // Only entity and score are rewritten later, so anything else in the record stays as in input
    // 13.
    kernel_copy_output(in[13], out[0]);
    auto* result = out[0].as<EntityScore>();
    if (!result) return;

    const EntityIndex j = ctx ? ctx->entity() : kNoEntity;
    const auto* subject = in[2].as<const Component448>();
    const int64_t now = in[1].data ? in[1].as<const TickClock>()->tick : 0;
    const auto* window = in[7].as<const TimeWindow>();
    bool in_window = false;
    float window_left = 0.0f;
    if (window) {
        in_window = TimeRange::contains(TimeRange{window->begin, window->end}, now);
        window_left = seconds(window->end) - seconds(now);
    }
    result->entity = kNoEntity;
    result->score = 0.0f;
    // Without its subject record the kernel has nothing to score.
    if (!subject || !entity_present(in[3].as<const ComponentTable>(), j)) return;
    const EntityIndex f = subject->lead_entities[1] != kNoEntity ? subject->lead_entities[1] : subject->fallback_entity;
    const auto* event = in[6].as<const ScheduledEvent>();
    const auto* choice = in[8].as<const Component5872>();
    const auto* context = in[10].as<const MatchContext>();

    // The working copy of the plan, reset before it is dropped.
    Component2896* plan = nullptr;
    alignas(Component2896) unsigned char plan_bytes[sizeof(Component2896)];
    if (choice) {
        // The buffer is raw bytes, so init has to run before copy. From here on each path must
        // reach the release at the end; a new early return would skip it.
        plan = Component2896::init(reinterpret_cast<Component2896*>(plan_bytes));
        Component2896::copy(plan, choice->near);
    }

    // The side record; a side number other than 1 or 2 counts as none.
    EntityIndex side_entity = kNoEntity;
    int64_t side_time = kFarFuture;
    const int32_t side = context_side(context, kSideKey);
    if (side != 0 && in[12].data) {
        const auto* pair = in[12].as<const SidePair<DueSideRecord>>();
        const DueSideRecord* r = pair->side(side);
        if (r) {
            side_entity = r->entity;
            // A time of 0 stands for none; kept as 0 it would make the due < side_time test fail
            // for a plan.
            side_time = r->time == 0 ? kFarFuture : r->time;
        }
    }

    DueItem item;
    const bool found = choose_item(*subject, f, j, now, plan, choice ? static_cast<uint64_t>(choice->key) : 0, event,
                                   in[5].as<const Component38080>(), in[4].as<const Component4064>(),
                                   in[11].as<const Component3296>(), side_entity, side_time, &item);
    if (found) {
        float role = 0.0f;
        const int32_t mode = subject->end_choice.value;
        // Entity f earns kRoleBonus in any mode. Otherwise the context's kRoleKey entity earns it
        // in mode 3, and in modes 4 and 5 earns kUnit if it is also the side entity.
        if (f != kNoEntity && f == j) {
            role = kRoleBonus;
        } else {
            const EntityIndex b = context_entity(context, kRoleKey);
            if (mode == 3 && j == b) role = kRoleBonus;
            else if ((mode == 4 || mode == 5) && j == b && side_entity == j) role = gameplay_constants::kUnit;
        }
        // Ticks are subtracted as integers first, so a small difference between large times
        // survives the conversion to float.
        const float until = seconds(item.due - now);
        const float duration = seconds(item.due - item.start);
        // Outside the window nothing is deducted for it, even if its end lies ahead.
        if (!in_window) window_left = 0.0f;

        const auto* named = in[9].as<const Component40>();
        bool facing = false;
        if (named && named->entity != kNoEntity && now < named->time) {
            float h[2], p[2];
            unit_or_forward(subject->heading[0], subject->heading[1], h);
            const float ex = event ? event->point[0] : 0.0f, ez = event ? event->point[1] : 0.0f;
            unit_or_forward(subject->position[0] - ex, subject->position[1] - ez, p);
            // p points from the event point, or the origin without an event, to the subject, so
            // this holds when the heading leads away from that point. Point (0, 0), subject (0, 5)
            // and heading (0, 1) give a product of 1.
            if (static_cast<double>(h[0]) * p[0] + static_cast<double>(h[1]) * p[1] > kFacingCos) {
                facing = true;
                result->entity = j;
                // Role, duration and wait play no part here: the named entity gets kPlanBonus,
                // another gets 0.
                result->score = named->entity == j ? kPlanBonus : 0.0f;
            }
        }
        if (!facing) {
            // With role and bonus 0, amount 3, a wait of 2 seconds and 1 second of window left,
            // the sum is the duration term + 3 - 2 - 1, so the duration term alone.
            float score = duration * kDurationWeight;
            score += role;
            score += item.bonus;
            score += item.amount;
            score -= until;
            score -= window_left;
            result->entity = j;
            result->score = score;
        }
    }
    if (plan) Component2896::release(plan);
}

const JobTypeDescriptor g_due_item_score_job_type =
    make_job_type(due_item_score_kernel, hash_name32("due_item_score_kernel"));
namespace {
// Initialised after the descriptor it refers to, because both are defined in this order in one
// file.
const JobTypeRegistration s_due_item_score_job(g_due_item_score_job_type);
}
