/*
 * Describes to the job system what each of six planning kernels reads and writes, sets up the
 * world that holds that data, and runs the kernels in order. Each reference list names PlanWorld
 * members by byte offset, and a JobKind ties a list to its job type, so a producer can build
 * records from a world and an entity list. Results pass through per-entity tables: path slots feed
 * move lists, which feed move plans, which feed member plans, which in turn feed both member slots
 * and option choices. Entities get their elements through add_entity, which refuses unless ready()
 * holds.
 */
#include "game/sim/plan/plan_world.h"

#include <cstring>
#include <utility>

#include "game/state/jobs/job_list.h"
#include "game/types/scheduled_records.h"
#include "vector/value_pair.h"

namespace {

// Carries the byte size of the block along with its offset. The two table forms below pass size 0,
// because their offset leads to a ComponentTable pointer member and not to the data itself.
constexpr JobRef owned(int32_t offset, int32_t size) { return JobRef{JobRefSource::kOwnerValue, offset, size, 0, nullptr}; }
constexpr JobRef element(int32_t offset) { return JobRef{JobRefSource::kTableElement, offset, 0, 0, nullptr}; }
// Hands over the table itself instead of one entity's element; used below for roles and events.
constexpr JobRef whole(int32_t offset) { return JobRef{JobRefSource::kWholeTable, offset, 0, 0, nullptr}; }

// Offset and size come from the same field name, so resizing a block in PlanWorld needs no edit in
// the lists.
#define PW_OWNED(field) owned(static_cast<int32_t>(offsetof(PlanWorld, field)), static_cast<int32_t>(sizeof(PlanWorld::field)))
#define PW_TABLE(field) element(static_cast<int32_t>(offsetof(PlanWorld, field)))

// The kernels' inputs in their order: where each comes from in the world.
const JobRef kPathSlotRefs[kPathSlotInputs] = {
    PW_OWNED(entity_set), PW_OWNED(progress), PW_TABLE(side),   PW_OWNED(tuning),  PW_OWNED(polygon),
    PW_OWNED(scale),      PW_OWNED(clock),    PW_TABLE(owner),  PW_TABLE(anchor),  PW_TABLE(enable),
    PW_OWNED(track),      PW_OWNED(b11280),   PW_OWNED(profile), PW_OWNED(keys),   PW_TABLE(path_slots),
};
// path_slots is also the last input above, so the kernel is given the element that holds its own
// earlier result, or the constructed state on the first step.
const JobRef kPathSlotOutputs[] = {PW_TABLE(path_slots)};

// Position is what gives an entry its meaning, so entries must stay in the kernel's input order.
// The declared array size catches one entry too many at compile time, but a missing one would be
// silently zero-filled at the end.
const JobRef kMoveListRefs[kMoveListInputs] = {
    PW_OWNED(entity_set), PW_OWNED(tuning), PW_OWNED(track),      PW_TABLE(path_slots), PW_TABLE(owner),
    PW_OWNED(clock),      PW_OWNED(profile), PW_TABLE(mover),     PW_OWNED(b1120),      PW_OWNED(b656),
    PW_OWNED(reach_scale), PW_OWNED(named),  PW_TABLE(path_record), PW_OWNED(sized24),  PW_OWNED(b91136),
    PW_OWNED(b64),        PW_OWNED(b16),    PW_OWNED(record864),  PW_OWNED(b3296),      PW_OWNED(member_plans),
};
const JobRef kMoveListOutputs[] = {PW_TABLE(move_lists)};

// Takes move_lists, so it must run after the move list kernel has finished. roles goes in whole,
// while the other tables go in as single elements.
const JobRef kMovePlanRefs[kMovePlanInputs] = {
    PW_OWNED(entity_set), PW_OWNED(progress),   PW_TABLE(side),        PW_OWNED(tuning),   PW_OWNED(curve),
    PW_OWNED(polygon),    PW_OWNED(track),      PW_TABLE(path_slots),  PW_TABLE(owner),    PW_OWNED(clock),
    PW_TABLE(ground_pose), PW_OWNED(profile),   PW_TABLE(mover),       PW_OWNED(b1120),    PW_OWNED(b656),
    PW_OWNED(reach_scale), PW_OWNED(named),     PW_TABLE(path_record), PW_OWNED(sized24),  PW_OWNED(b23552),
    PW_OWNED(b629784),    PW_OWNED(b91136),     PW_OWNED(b64),         PW_OWNED(b16),      PW_TABLE(move_lists),
    PW_OWNED(keys),       PW_OWNED(context),    PW_OWNED(pending),
    whole(static_cast<int32_t>(offsetof(PlanWorld, roles))), PW_OWNED(b40), PW_OWNED(pair),
};
const JobRef kMovePlanOutputs[] = {PW_TABLE(move_choices)};

// Reads previous_plan_states and writes plan_states, two separate tables, so the old state stays
// intact while the new one is built. member_slots is filled later in the step, so the element read
// here dates from the step before.
const JobRef kMemberPlanRefs[member_plan::kInputs] = {
    PW_OWNED(entity_set), PW_OWNED(tuning),   PW_OWNED(defs),     PW_TABLE(owner),      PW_OWNED(b336),
    PW_TABLE(mover),      PW_TABLE(path_record), PW_OWNED(profile), PW_OWNED(clock),    PW_TABLE(move_choices),
    PW_TABLE(events),     PW_OWNED(shared_tags),
    whole(static_cast<int32_t>(offsetof(PlanWorld, roles))),
    PW_OWNED(b56),        PW_OWNED(pair),     PW_TABLE(side),     PW_TABLE(member_slots), PW_TABLE(previous_plan_states),
};
const JobRef kMemberPlanOutputs[] = {PW_TABLE(plan_states)};

// Reads the plan_states element built just before in the same step, which is why the table swap
// has to wait until the end of the step.
const JobRef kMemberSlotRefs[member_slot::kInputs] = {
    PW_OWNED(entity_set), PW_OWNED(tuning),   PW_OWNED(track),    PW_TABLE(path_slots), PW_TABLE(owner),
    PW_OWNED(clock),      PW_OWNED(pair),     PW_TABLE(side),     PW_OWNED(profile),    PW_TABLE(mover),
    PW_OWNED(b1120),      PW_OWNED(b656),     PW_OWNED(reach_scale), PW_OWNED(named),   PW_TABLE(path_record),
    PW_OWNED(sized24),    PW_OWNED(b629784),  PW_OWNED(b23552),   PW_OWNED(b91136),     PW_OWNED(b64),
    PW_OWNED(b16),        PW_TABLE(plan_states), PW_TABLE(events),
};
const JobRef kMemberSlotOutputs[] = {PW_TABLE(member_slots)};

// events appears twice on purpose: once as the entity's own element and once, in the last entry,
// as the whole table. option_choices is both input and output, so the earlier choice is still
// there to read.
const JobRef kOptionChoiceRefs[option_choice::kInputs] = {
    PW_OWNED(tuning),     PW_OWNED(b224),     PW_OWNED(clock),    PW_TABLE(owner),      PW_TABLE(side),
    PW_TABLE(ground_pose), PW_OWNED(entity_set), PW_OWNED(track), PW_OWNED(defs),       PW_OWNED(scale),
    PW_OWNED(profile),    PW_OWNED(context),  PW_TABLE(mover),    PW_OWNED(b1120),      PW_TABLE(path_record),
    PW_OWNED(sized24),    PW_TABLE(move_choices), PW_TABLE(events), PW_OWNED(key_log),  PW_TABLE(plan_states),
    PW_TABLE(option_choices), PW_OWNED(pair),
    whole(static_cast<int32_t>(offsetof(PlanWorld, events))),
};
const JobRef kOptionChoiceOutputs[] = {PW_TABLE(option_choices)};

#undef PW_OWNED
#undef PW_TABLE

const char kPathSlotTag[] = "path slots";
const char kMoveListTag[] = "move lists";
const char kMovePlanTag[] = "move plans";
const char kMemberPlanTag[] = "member plans";
const char kMemberSlotTag[] = "member slots";
const char kOptionChoiceTag[] = "option choices";

// Every table gets the same capacity, kMaxEntities. The result is not checked here; ready() looks
// for null pointers later.
ComponentTable* table_of(size_t alignment, size_t size) {
    return ComponentTable::create(static_cast<int32_t>(alignment), static_cast<int32_t>(size), kMaxEntities);
}

// Builds the records for the list and runs them one by one in index order on the calling thread.
// All of them have run when this returns, so the next kernel can start without a wait.
void run_inline(JobProducer& producer, JobSystem* system, PlanWorld* world, const EntityList& list, float dt) {
    producer.build(system, world, list);
    JobRecord* r = producer.records();
    for (int32_t i = 0; i < producer.record_count(); ++i) job_run_inline(&r[i], dt);
}

}  // namespace

// The input count is the constant that also sizes the array, so the two cannot drift apart. The
// literal 1 is the number of outputs and must change if an output list grows. These constants are
// visible to other sources only because the header declares them extern.
const JobKind g_path_slot_job_kind{&g_path_slot_job_type, JobArgument::kEntity, 0, kPathSlotRefs, kPathSlotInputs,
                                   kPathSlotOutputs, 1, kPathSlotTag};
const JobKind g_move_list_job_kind{&g_move_list_job_type, JobArgument::kEntity, 0, kMoveListRefs, kMoveListInputs,
                                   kMoveListOutputs, 1, kMoveListTag};
const JobKind g_move_plan_job_kind{&g_move_plan_job_type, JobArgument::kEntity, 0, kMovePlanRefs, kMovePlanInputs,
                                   kMovePlanOutputs, 1, kMovePlanTag};

const JobKind g_member_plan_job_kind{&g_member_plan_job_type, JobArgument::kEntity, 0, kMemberPlanRefs, member_plan::kInputs,
                                     kMemberPlanOutputs, 1, kMemberPlanTag};
const JobKind g_member_slot_job_kind{&g_member_slot_job_type, JobArgument::kEntity, 0, kMemberSlotRefs, member_slot::kInputs,
                                     kMemberSlotOutputs, 1, kMemberSlotTag};
const JobKind g_option_choice_job_kind{&g_option_choice_job_type, JobArgument::kEntity, 0, kOptionChoiceRefs,
                                       option_choice::kInputs, kOptionChoiceOutputs, 1, kOptionChoiceTag};

// Binds each producer to its kind, then fills the blocks and creates the tables. Where a block
// needs a value other than zero, the memset comes first, since the other order would wipe that
// value.
PlanWorld::PlanWorld()
    : path_slot_jobs(&g_path_slot_job_kind), move_list_jobs(&g_move_list_job_kind), move_plan_jobs(&g_move_plan_job_kind),
      member_plan_jobs(&g_member_plan_job_kind), member_slot_jobs(&g_member_slot_job_kind), option_choice_jobs(&g_option_choice_job_kind) {
    entity_set.clear();
    std::memset(static_cast<void*>(&progress), 0, sizeof progress);
    std::memset(&polygon, 0, sizeof polygon);
    std::memset(&curve, 0, sizeof curve);
    curve.construct();
    scale[0] = 1.0f, scale[1] = scale[2] = scale[3] = 0.0f;
    clock = PlanClock{0, 0};
    // Builds the track in place inside the raw byte block, whose size kTrackBytes is the header
    // plus 256 samples of 32 bytes. The sample count passed must not exceed the one used for that
    // size.
    PathTrack::construct(track, kTrackSamples);
    std::memset(&profile, 0, sizeof profile);
    std::memset(&keys, 0, sizeof keys);
    keys.time_limit = keys.key_time = keys.first_limit = keys.second_limit = -1;
    std::memset(&context, 0, sizeof context);
    std::memset(&named, 0, sizeof named);
    std::memset(&pending, 0, sizeof pending);
    std::memset(reach_scale, 0, sizeof reach_scale);
    const float one = 1.0f;
    // Writes 1.0f into bytes 20 to 23, the sixth float of the block. Copying the bytes avoids
    // accessing a uint8_t array through a float pointer.
    std::memcpy(reach_scale + 20, &one, 4);
    std::memset(pair, 0, sizeof pair);
    auto* vp = reinterpret_cast<ValuePair*>(pair);
    vp->alignment = 4, vp->element_size = 8;
    std::memset(record864, 0, sizeof record864);
    const int64_t none = -1;
    // Puts a 64-bit -1 into bytes 848 to 855 of the 864.
    std::memcpy(record864 + 848, &none, 8);
    std::memset(sized24, 0, sizeof sized24);
    const int32_t own = sizeof sized24;
    // Stores the block's own size, 48, as an int32 at byte 24.
    std::memcpy(sized24 + 24, &own, 4);
    std::memset(b224, 0, sizeof b224), std::memset(b11280, 0, sizeof b11280), std::memset(b1120, 0, sizeof b1120);
    std::memset(b656, 0, sizeof b656), std::memset(b16, 0, sizeof b16), std::memset(b23552, 0, sizeof b23552);
    std::memset(b629784, 0, sizeof b629784), std::memset(b91136, 0, sizeof b91136), std::memset(b64, 0, sizeof b64);
    std::memset(b40, 0, sizeof b40), std::memset(b3296, 0, sizeof b3296);
    // An empty list: null pointer and zero counts until a caller supplies definitions.
    defs = ActionDefList{nullptr, 0, 0, 0};
    std::memset(&key_log, 0, sizeof key_log);
    std::memset(static_cast<void*>(&member_plans), 0, sizeof member_plans);
    Component38080::init(&member_plans);

    // Arguments are alignment, then element size. The sizes must match the types add_entity casts
    // the elements to; a new table also has to be added to the destructor, ready() and add_entity.
    side = table_of(1, 1);
    owner = table_of(16, sizeof(PlanOwnerRecord));
    anchor = table_of(16, sizeof(SlotAnchor));
    enable = table_of(16, sizeof(PlanFlag16));
    ground_pose = table_of(16, 16);
    mover = table_of(16, 12528);
    path_record = table_of(16, sizeof(MotionPathRecord));
    roles = table_of(4, 1);
    path_slots = table_of(16, sizeof(Component3184));
    move_lists = table_of(16, sizeof(MovePlanList));
    move_choices = table_of(16, sizeof(MoveChoice));
    events = table_of(16, sizeof(ScheduledEvent));
    plan_states = table_of(16, sizeof(Component38080));
    previous_plan_states = table_of(16, sizeof(Component38080));
    std::memset(b336, 0, sizeof b336);
    // Overrides the zeroed first byte, so that no entity has the focus at the start.
    b336[0] = kNoEntity;
    std::memset(b56, 0, sizeof b56);
    shared_tags = Mask128{{0, 0}};
    member_slots = table_of(16, sizeof(MemberSlot));
    option_choices = table_of(16, sizeof(Component5872));
}

// Order matters: the producers go first, then what the option choice elements hold, and the tables
// last, because the elements live inside them. The null check covers a world whose option_choices
// table could not be made.
PlanWorld::~PlanWorld() {
    release();
    if (option_choices)
        for (int32_t i = 0; i < option_choices->count; ++i)
            Component5872::release(reinterpret_cast<Component5872*>(option_choices->slot_element(i)));
    for (ComponentTable* t : {side, owner, anchor, enable, ground_pose, mover, path_record, roles, path_slots, move_lists, move_choices,
                              events, plan_states, previous_plan_states, member_slots, option_choices})
        ComponentTable::destroy(t);
}

// A constructor cannot return failure, so a failed table creation shows up here as a null pointer.
bool PlanWorld::ready() const {
    for (const ComponentTable* t : {side, owner, anchor, enable, ground_pose, mover, path_record, roles, path_slots, move_lists, move_choices,
                                    events, plan_states, previous_plan_states, member_slots, option_choices})
        if (!t) return false;
    return true;
}

// Returns false when a table is missing, when the entity set does not accept the entity, or when
// an insert gives null.
bool PlanWorld::add_entity(EntityIndex e) {
    if (!ready() || !entity_set.add(e)) return false;
    auto* s = static_cast<uint8_t*>(side->insert(e));
    auto* o = static_cast<PlanOwnerRecord*>(owner->insert(e));
    auto* a = static_cast<SlotAnchor*>(anchor->insert(e));
    auto* f = static_cast<PlanFlag16*>(enable->insert(e));
    auto* g = static_cast<float*>(ground_pose->insert(e));
    auto* m = static_cast<uint8_t*>(mover->insert(e));
    auto* p = static_cast<MotionPathRecord*>(path_record->insert(e));
    auto* r = static_cast<uint8_t*>(roles->insert(e));
    auto* c = static_cast<Component3184*>(path_slots->insert(e));
    auto* l = static_cast<MovePlanList*>(move_lists->insert(e));
    auto* k = static_cast<MoveChoice*>(move_choices->insert(e));
    auto* v = static_cast<ScheduledEvent*>(events->insert(e));
    auto* ps = static_cast<Component38080*>(plan_states->insert(e));
    auto* pp = static_cast<Component38080*>(previous_plan_states->insert(e));
    auto* ms = static_cast<MemberSlot*>(member_slots->insert(e));
    auto* oc = static_cast<Component5872*>(option_choices->insert(e));
    // All sixteen pointers are tested before the first write, so no element is initialised through
    // a null pointer.
    if (!s || !o || !a || !f || !g || !m || !p || !r || !c || !l || !k || !v || !ps || !pp || !ms || !oc) return false;
    *s = 0;
    std::memset(o, 0, sizeof *o);
    o->entity = kNoEntity;
    *a = SlotAnchor{{0, 0}, {0, 1}};
    std::memset(f, 0, sizeof *f);
    // Position at the origin and fallback direction (0, 1), the same direction pair the anchor
    // starts with.
    g[0] = g[1] = 0.0f, g[2] = 0.0f, g[3] = 1.0f;
    // The byte count must equal the element size given to the mover table in the constructor.
    std::memset(m, 0, 12528);
    motion_path_record_init(p);
    *r = 0;
    Component3184::construct(c);
    // Whole elements zeroed first, so that the unused plan slots (which frames store) are too.
    std::memset(static_cast<void*>(l), 0, sizeof *l);
    std::memset(static_cast<void*>(k), 0, sizeof *k);
    MovePlanList::init(l);
    MoveChoice::init(k);
    std::memset(static_cast<void*>(v), 0, sizeof *v);
    v->stamp = v->due_time = -1;
    // Both tables need a valid state: the first step reads the previous one, and after the swap
    // the two change roles.
    for (Component38080* state : {ps, pp}) {
        std::memset(static_cast<void*>(state), 0, sizeof *state);
        Component38080::init(state);
    }
    std::memset(static_cast<void*>(ms), 0, sizeof *ms);
    MemberSlot::init(ms);
    std::memset(static_cast<void*>(oc), 0, sizeof *oc);
    Component5872::init(oc);
    return true;
}

// An empty list returns before any dispatch and also before the swap, so the plan states keep
// their places. Each wait is needed because a later kernel reads tables an earlier one writes.
void PlanWorld::step(JobSystem* system, const EntityList& list, float) {
    if (list.size() == 0) return;
    path_slot_jobs.dispatch(system, this, list);
    path_slot_jobs.wait();
    move_list_jobs.dispatch(system, this, list);
    move_list_jobs.wait();
    move_plan_jobs.dispatch(system, this, list);
    move_plan_jobs.wait();
    member_plan_jobs.dispatch(system, this, list);
    member_plan_jobs.wait();
    member_slot_jobs.dispatch(system, this, list);
    member_slot_jobs.wait();
    option_choice_jobs.dispatch(system, this, list);
    option_choice_jobs.wait();
    // Exchanges only the two pointers, no elements. With tables A and B, step one builds A from B
    // and step two builds B from A. After a step the newest states are therefore found in
    // previous_plan_states. The reference lists name the members by offset, so they need no
    // update.
    std::swap(plan_states, previous_plan_states);
}

void PlanWorld::step_inline(JobSystem* system, const EntityList& list, float dt) {
    run_inline(path_slot_jobs, system, this, list, dt);
    run_inline(move_list_jobs, system, this, list, dt);
    run_inline(move_plan_jobs, system, this, list, dt);
    run_inline(member_plan_jobs, system, this, list, dt);
    run_inline(member_slot_jobs, system, this, list, dt);
    run_inline(option_choice_jobs, system, this, list, dt);
    std::swap(plan_states, previous_plan_states);
}

// Releases the producers only; the tables and blocks stay until the destructor, which calls this
// first.
void PlanWorld::release() {
    path_slot_jobs.release();
    move_list_jobs.release();
    move_plan_jobs.release();
    member_plan_jobs.release();
    member_slot_jobs.release();
    option_choice_jobs.release();
}
