/*
 * Builds a list of up to 24 candidate plans for one entity, tags and scores them, and copies the
 * best into the entity's MoveChoice. The kernel gathers candidates from path slot windows,
 * carried-over plans and the tracked path; a first pass tags them and finds the earliest and
 * nearest, and a second scores them with those results. Rejected plans are then removed, the rest
 * sorted and the first one chosen. The work happens in place in the output's own list, so the
 * surviving candidates stay there, sorted, beside the chosen plan.
 */
#include "game/sim/plan/move_choice.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "game/bindings/move_schedule.h"
#include "game/data/defs/match_progress.h"
#include "game/state/jobs/job_record.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/registries.h"
#include "vector/value_pair.h"

using namespace plan_constants;

namespace {

const JobTypeRegistration g_register_move_plan_job(g_move_plan_job_type);

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The threshold is compared with the squared length. A vector below it yields the fallback
// unchanged, which avoids a division by zero; {3, 4} has squared length 25 and gives {0.6, 0.8}.
void normalize_or(const float* v, const float* fallback, float* out) {
    const float l = v[0] * v[0] + v[1] * v[1];
    if (l < kHeadingEpsilon) {
        out[0] = fallback[0], out[1] = fallback[1];
        return;
    }
    const float inv = 1.0f / std::sqrt(l);
    out[0] = v[0] * inv, out[1] = v[1] * inv;
}

void set_tags(MovePlan* p, std::initializer_list<int32_t> bits) {
    for (int32_t b : bits) mask128_set_bit(&p->tags, b);
}

MovePlan* append_plan(PlanList24* list) {
    const int32_t n = list->size();
    if (n >= 24) return nullptr;
    list->count = n + 1;
    return MovePlan::init(&list->plans[n]);
}

int32_t value_pair_size(const void* block) { return ValuePair::byte_size(static_cast<const ValuePair*>(block)); }
int32_t table_size(const void* block) { return static_cast<int32_t>(static_cast<const ComponentTable*>(block)->byte_size()); }

// The values gathered from the inputs for one kernel run; the pointers are borrowed. pose holds
// the ground position in its first two floats and the fallback heading in the next two.
struct Run {
    EntityIndex e;
    const TunablesRecord* tuning;
    const PathTrack* track;
    const PlanOwnerRecord* owner;
    const MovementProfile* profile;
    const float* pose;
    int64_t now;
    int64_t reference;
};

// A path candidate at time k: the track's point there, reached at the profile's speed.
bool path_candidate(const Run& r, PlanList24* list, int64_t k, int32_t kind, std::initializer_list<int32_t> tags) {
    float p[4];
    // Tested before a plan is appended, so a time the track cannot place leaves no half-filled
    // entry in the list.
    if (!r.track->position_at(&k, p)) return false;
    MovePlan* plan = append_plan(list);
    if (!plan) return false;
    std::memcpy(plan->position, p, sizeof p);
    plan->ground_point[0] = p[0], plan->ground_point[1] = p[2];
    r.track->velocity_at(&k, plan->velocity);
    plan->margin = 0.0f;
    const float rel[2] = {plan->ground_point[0] - r.pose[0], plan->ground_point[1] - r.pose[1]};
    normalize_or(rel, r.pose + 2, plan->direction);
    const float distance = std::sqrt(rel[0] * rel[0] + rel[1] * rel[1]);
    const float speed = r.profile->speed();
    // A speed of 0 gives the largest float rather than a division by zero. With distance 6 and
    // speed 3, s is 2 and the plan's time is k plus 2 seconds of ticks.
    const float s = speed > 0.0f ? distance / speed : MovePlan::kLargestFloat;
    plan->travel_seconds = s;
    plan->time = plan_tick_add(k, plan_ticks(s));
    plan->start_time = plan->issue_time = k;
    plan->kind = kind;
    set_tags(plan, tags);
    return true;
}

}  // namespace

const JobTypeDescriptor g_move_plan_job_type = make_job_type(move_plan_kernel, hash_name32("move_plan_kernel"));

void PlanList24::assign(PlanList24* d, const PlanList24* s) {
    if (d == s) return;
    // Only the plans in use are copied; the destination's places past n keep their old content, so
    // readers must go by the count.
    const int32_t n = s->size();
    d->capacity = 24;
    for (int32_t i = 0; i < n; ++i) MovePlan::copy_construct(&d->plans[i], &s->plans[i]);
    d->count = n;
}

MoveChoice* MoveChoice::init(MoveChoice* c) {
    MovePlan::init(&c->plan);
    c->owner_key = 0;
    c->in_window = 0;
    std::memset(c->reserved_a, 0, sizeof c->reserved_a);
    c->anchor = PlanAnchor{{0, 0}, {0, 0}, -1};
    std::memset(c->reserved_b, 0, sizeof c->reserved_b);
    c->plans.count = 0;
    c->plans.capacity = 24;
    std::memset(c->plans.reserved, 0, sizeof c->plans.reserved);
    // Has to follow MovePlan::init, because reset reads the plan's approach values and extra
    // before it writes them back.
    reset(c);
    return c;
}

void MoveChoice::reset(MoveChoice* c) {
    float point[2], dir[2];
    std::memcpy(point, c->plan.approach_point, sizeof point);
    std::memcpy(dir, c->plan.approach_dir, sizeof dir);
    const float extra = c->plan.extra;
    MovePlan::init(&c->plan);
    std::memcpy(c->plan.approach_point, point, sizeof point);
    std::memcpy(c->plan.approach_dir, dir, sizeof dir);
    c->plan.extra = extra;
    c->owner_key = 0;
    c->in_window = 0;
    c->plans.count = 0;
}

void plan_array_remove_at(PlanList24* list, int32_t i) {
    const int32_t n = list->size();
    if (i < 0 || i >= n) return;
    // The ranges overlap, hence memmove. With 5 plans and i = 1, the 3 plans after it move down;
    // removing the last one moves nothing.
    std::memmove(static_cast<void*>(&list->plans[i]), &list->plans[i + 1], sizeof(MovePlan) * static_cast<size_t>(n - i - 1));
    list->count = n - 1;
}

void move_plan_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef* out) {
    // The zeros at 6, 17, 18, 28 and 30 stand for blocks whose size is worked out from their own
    // contents. Inputs 12 to 23 and 29 are checked for size but not otherwise used; 27 is
    // optional.
    static constexpr int32_t kSizes[kMovePlanInputs] = {144,   409120, 1,     1920,   832,   224,   0,  3184, 448,   16,    16,
                                                        192,   12528,  1120,  656,    32,    14880, 0,  0,    23552, 629784, 91136,
                                                        64,    16,     10272, 2688,   1540,  136,   0,  40,   0};
    for (int32_t i = 0; i < kMovePlanInputs; ++i) {
        const ComponentRef& r = in[i];
        if (!r.data) continue;
        int32_t expected = kSizes[i];
        if (i == 6) expected = path_track_block_size(r.data);
        if (i == 17) expected = sized_record_size(r.data, 20);
        if (i == 18) expected = sized_record_size(r.data, 24);
        if (i == 28) expected = table_size(r.data);
        if (i == 30) expected = value_pair_size(r.data);
        if (r.size32() != expected) fatal_error("move choice: an input of the wrong size");
    }
    kernel_check_size(out[0], sizeof(MoveChoice));
    auto* choice = out[0].as<MoveChoice>();
    if (!choice) return;
    MoveChoice::init(choice);

    // The inputs the selection reads; without one of them the output stays reset.
    for (int32_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 24, 25, 26, 28, 30})
        if (!in[i].data) return;
    const auto* set = in[0].as<const EntitySet>();
    const auto* progress = in[1].as<const uint8_t>();
    const uint8_t side = *in[2].as<const uint8_t>();
    const auto* curve = in[4].as<const FourChannelCurve>();
    const auto* polygon = in[5].as<const GroundPolygon>();
    const auto* slots = in[7].as<const Component3184>();
    const auto* carried = in[24].as<const MovePlanList>();
    const auto* keys = in[25].as<const PathKeyRecord>();
    const auto* named = in[26].as<const WorldContext>();
    const auto* pending = in[27].as<const PendingLists>();
    auto* roles_table = in[28].as<ComponentTable>();
    auto* pair = in[30].as<ValuePair>();

    Run r;
    r.e = context ? context->entity() : kNoEntity;
    r.tuning = in[3].as<const TunablesRecord>();
    r.track = in[6].as<const PathTrack>();
    r.owner = in[8].as<const PlanOwnerRecord>();
    r.now = in[9].as<const PlanClock>()->now;
    r.pose = in[10].as<const float>();
    r.profile = in[11].as<const MovementProfile>();
    const TunablesRecord* t = r.tuning;

    if (progress[offsetof(MatchProgress, batting_side)] == side) return;
    const EntityIndex e = r.e;
    if (set->index_of(&e) < 0 || r.track->sample_count() == 0 || !r.owner->active()) return;

    const EntityIndex primary = context_get_entity(named, hash_name32(kPrimaryRoleName));
    // Set before there is a candidate, so a run that ends with no plan still carries the owner's
    // key.
    choice->owner_key = r.owner->owner_key;
    const EntityIndex secondary = context_get_entity(named, hash_name32(kSecondaryRoleName));
    PlanList24* list = &choice->plans;
    list->count = 0;
    const int32_t phase = r.owner->phase;
    const int64_t ref = r.owner->has_reference_time ? r.owner->reference_time : -1;
    r.reference = ref;
    const bool late = plan_seconds_between(r.now, ref) > tunable_at(t, 176);

    // Window candidates.
    const int32_t slot_count = slots->slot_count < 0 ? 0 : (slots->slot_count > 16 ? 16 : slots->slot_count);
    for (int32_t i = 0; i < slot_count; ++i) {
        const PathSlot& s = slots->slots[i];
        const bool near = e == secondary && (phase == 4 || phase == 5);
        float extra;
        std::memcpy(&extra, &s.code_c, 4);
        if (!s.aligned || !s.sampled || ref == -1 || s.sample_key != r.owner->owner) continue;
        if (near && !(kWindowGate < extra)) continue;
        const float q = plan_seconds_between(s.aligned_time, ref);
        const float start = e == primary ? s.params[0] : s.params[2];
        const float end = e == primary ? s.params[1] : s.params[3];
        // Written before the start test, so it is also 1 while the window is yet to open; the last
        // slot to get this far decides it. With a window of 1 to 3 and q = 0.5, in_window is 1 and
        // no plan is added.
        choice->in_window = q <= end;
        if (!(start <= q && q <= end)) continue;
        MovePlan* p = append_plan(list);
        if (!p) break;
        p->time = s.aligned_time;
        std::memcpy(p->ground_point, s.anchor_point, 8);
        std::memcpy(p->direction, s.anchor_heading, 8);
        std::memcpy(p->approach_point, s.approach_point, 8);
        p->has_approach_point = 1;
        std::memcpy(p->approach_dir, s.approach_dir, 8);
        p->has_approach_dir = 1;
        p->approach_time = s.start_time;
        std::memcpy(p->position, s.track_position, 16);
        std::memcpy(p->velocity, s.track_velocity, 16);
        p->travel_seconds = 0.0f;
        p->margin = 0.0f;
        p->start_time = p->issue_time = r.now;
        p->extra = extra;
        p->has_extra = 1;
        p->kind = 3;
        set_tags(p, {s.code_a, s.code_b, 12, 20, 8});
        p->limit = MovePlan::kDefaultLimit;
    }

    // Carried-over plans, leaving one slot for the path candidate.
    bool carried_over = false;
    for (int32_t i = 0; i < carried->size() && list->size() < 23; ++i) {
        if (carried->plans[i].margin < 0.0f) continue;
        MovePlan::copy_construct(&list->plans[list->count++], &carried->plans[i]);
        carried_over = true;
    }

    // The path candidate.
    if (keys->key_time != -1 && path_candidate(r, list, keys->key_time, 1, {18, 2, 60, 30, 57, 56})) {
    } else if (!carried_over) {
        // Reached when the key time is absent or the track has no point there, and no plan was
        // carried over. Window candidates do not prevent this fallback.
        int64_t ft;
        r.track->fallback_time(&ft);
        path_candidate(r, list, ft, late ? 1 : 0, {18, 2, 61});
    }

    const Mask128 required = curve->mask(0, phase), preferred = curve->mask(1, phase), penalised = curve->mask(2, phase),
                  excluded = curve->mask(3, phase);
    int32_t sign = 1;
    if (const void* v = context_get_number(named, hash_name32(kEndSignName), 2)) {
        double d;
        std::memcpy(&d, v, sizeof d);
        // Casting a double outside the int range is undefined, so such a value leaves the sign at
        // 1; NaN fails the comparison too.
        if (std::fabs(d) < 2147483647.0) sign = static_cast<int32_t>(d);
    }
    const float h = polygon->length * kEndScale;
    const float end_a[2] = {0.0f, static_cast<float>(sign) * h}, end_b[2] = {0.0f, -static_cast<float>(sign) * h};
    const uint8_t* flag = static_cast<const uint8_t*>(context_get_number(named, hash_name32(kContextFlagName), 1));
    const bool context_flag = flag && flag[0] != 0;
    bool role_63 = false;
    if (const auto* element = static_cast<const uint8_t*>(roles_table->element(e)); element && element[0] == 63 && phase == 3 &&
                                                                                   side >= 1 && side <= 2) {
        role_63 = static_cast<const uint8_t*>(ValuePair::element_at(pair, side - 1))[3] == e;
    }

    // Tags.
    int64_t earliest = std::numeric_limits<int64_t>::max();
    // A squared distance, as the comparison below takes no square root. If no plan is closer than
    // this, nearest_time keeps its maximum.
    float nearest = kNearestBound;
    int64_t nearest_time = std::numeric_limits<int64_t>::max();
    for (int32_t i = 0; i < list->size(); ++i) {
        MovePlan* p = &list->plans[i];
        if (MoveSchedule::is_due(&ref, r.track, p)) mask128_set_bit(&p->tags, 21);
        if (MoveSchedule::is_due_within(&ref, r.track, p)) mask128_set_bit(&p->tags, 22);
        if (const int32_t c = MoveSchedule::in_range(t, ref, r.track, p)) mask128_set_bit(&p->tags, c);
        if (r.owner->has_level && r.owner->level >= tunable_at(t, 240)) mask128_set_bit(&p->tags, 26);
        if (r.owner->has_level && r.owner->level >= tunable_at(t, 244)) mask128_set_bit(&p->tags, 27);
        // Both times are scaled in double and rounded to float before the subtraction; computing
        // it another way could move a plan across the 248 or 252 threshold.
        const float diff = static_cast<float>(static_cast<double>(p->time) * kSecondsPerTick) -
                           static_cast<float>(static_cast<double>(ref) * kSecondsPerTick);
        if (diff <= tunable_at(t, 248)) mask128_set_bit(&p->tags, 67);
        if (diff > tunable_at(t, 248) && diff <= tunable_at(t, 252)) mask128_set_bit(&p->tags, 68);
        if (context_flag) mask128_set_bit(&p->tags, 55);
        if (keys->first_limit != -1 && p->time <= keys->first_limit) mask128_set_bit(&p->tags, 50);
        if (r.owner->entity != kNoEntity && r.owner->entity != e && keys->second_limit != -1 && p->time <= keys->second_limit)
            mask128_set_bit(&p->tags, 51);
        const bool t21 = p->tags.test_bit(21);
        if (polygon->find_outside_edge(p->ground_point) != -1 && !p->tags.test_bit(60)) mask128_set_bit(&p->tags, 58);
        const float b = polygon->boundary_distance(p->ground_point);
        if (b < tunable_at(t, 200)) mask128_set_bit(&p->tags, 56);
        if (b <= tunable_at(t, 208)) mask128_set_bit(&p->tags, 57);
        const float s = length3(p->velocity);
        if ((!t21 && b < tunable_at(t, 204)) || (t21 && b < tunable_at(t, 208) && !p->tags.test_bit(19))) {
            const float gv[2] = {p->velocity[0], p->velocity[2]};
            const float up[2] = {0.0f, 1.0f};
            float w[2];
            normalize_or(gv, up, w);
            // A dot product of 0 or more means the motion does not run against the plan's
            // direction. A purely vertical velocity is judged as {0, 1}.
            if (s > 0.0f && w[0] * p->direction[0] + w[1] * p->direction[1] >= 0.0f) mask128_set_bit(&p->tags, 30);
        }
        mask128_set_bit(&p->tags, s > 1.0f ? 43 : 42);
        if (static_cast<double>(p->position[1]) < kLowHeight && std::fabs(p->velocity[1]) < 1.0f) mask128_set_bit(&p->tags, 74);
        // Folding the point to the positive half does not change the smaller distance, as the ends
        // mirror each other. With h = 10 and sign 1, the point {3, -6} becomes {3, 6}, which is 5
        // from one end and about 16.3 from the other, so de is 5.
        const float g[2] = {p->ground_point[0], std::fabs(p->ground_point[1])};
        const float da = std::hypot(g[0] - end_a[0], g[1] - end_a[1]), db = std::hypot(g[0] - end_b[0], g[1] - end_b[1]);
        const float de = da < db ? da : db;
        if (de < tunable_at(t, 196)) mask128_set_bit(&p->tags, 52);
        if (de < tunable_at(t, 192)) mask128_set_bit(&p->tags, 53);
        if (de < tunable_at(t, 188)) mask128_set_bit(&p->tags, 54);
        int32_t band = height_band(p->position, r.profile);
        if (band == 2 && t21) band = 3;
        mask128_set_bit(&p->tags, band);
        if (role_63) mask128_set_bit(&p->tags, 63);
        // The earliest time and the nearest plan are taken over the whole list, including plans
        // rejected later, which is why scoring waits for a second loop.
        if (p->time < earliest) earliest = p->time;
        const float dx = p->ground_point[0] - r.pose[0], dz = p->ground_point[1] - r.pose[1];
        if (dx * dx + dz * dz < nearest) {
            nearest = dx * dx + dz * dz;
            nearest_time = p->time;
        }
    }

    // Scores.
    const bool pending_lists = pending && (pending->first_count > 0 || pending->second_count > 0);
    for (int32_t i = 0; i < list->size(); ++i) {
        MovePlan* p = &list->plans[i];
        int32_t score = 0;
        const bool ok = Mask128::match_score(p->tags, required, preferred, penalised, excluded, &score);
        const bool t21 = p->tags.test_bit(21);
        // A mask match is not enough for the primary entity in phase 4 or 5: a plan with bit 21
        // inside the centre band also needs a known level at or above the floor.
        const bool centre_reject = e == primary && (phase == 4 || phase == 5) && t21 && std::fabs(p->position[2]) < kCentreBand &&
                                   (!r.owner->has_level || r.owner->level < kLevelFloor);
        if (!ok || centre_reject) {
            p->score = kRejected;
            continue;
        }
        // The bonuses add to the mask score: a plan earning both this and the one below gains
        // 3072.
        if (phase == 4 && t21) score += 2048;
        // The nearest plan is recognised by its time, so another plan with the same time can
        // qualify as well. That time also has to fall within the tunable's seconds of the earliest
        // plan.
        if (e == primary && tunable_at(t, 232) > p->margin && p->time < plan_tick_add(earliest, plan_ticks(tunable_at(t, 228))) &&
            p->time == nearest_time) {
            mask128_set_bit(&p->tags, 44);
            score += 1024;
        }
        p->score = score;
        // Set after the match, like bit 44, so neither assignment influences this run's mask
        // score.
        if (pending_lists) mask128_set_bit(&p->tags, 69);
    }
    // Runs from the end so that a removal shifts only plans already looked at.
    for (int32_t i = list->size() - 1; i >= 0; --i)
        if (list->plans[i].score == kRejected) plan_array_remove_at(list, i);
    // Stable insertion sort, highest score first.
    for (int32_t i = 1; i < list->size(); ++i) {
        MovePlan key;
        std::memcpy(static_cast<void*>(&key), &list->plans[i], sizeof key);
        int32_t j = i - 1;
        // The strict comparison keeps equal scores in list order: window candidates first, then
        // carried-over plans, then the path candidate. Scores 5, 8, 5 become 8, 5, 5 with the
        // first 5 still ahead.
        while (j >= 0 && list->plans[j].score < key.score) {
            std::memcpy(static_cast<void*>(&list->plans[j + 1]), &list->plans[j], sizeof key);
            --j;
        }
        std::memcpy(static_cast<void*>(&list->plans[j + 1]), &key, sizeof key);
    }
    if (list->size() == 0) return;
    MovePlan::copy(&choice->plan, &list->plans[0]);
    // Otherwise the anchor keeps the -1 time from init, which ran at the start of this call.
    if (choice->plan.approach_time != -1 && !choice->plan.tags.test_bit(21))
        choice->anchor = PlanAnchor{{choice->plan.approach_point[0], choice->plan.approach_point[1]},
                                    {choice->plan.approach_dir[0], choice->plan.approach_dir[1]},
                                    choice->plan.approach_time};
    uint32_t flags;
    r.track->sample_flags(r.track->last, &flags);
    // When the flag of value 2 is clear on the last sample, the chosen plan's kind is replaced,
    // even a window candidate's 3. The copy in the list keeps its own kind.
    if ((flags & 2u) == 0) choice->plan.kind = late ? 1 : 0;
}
