#pragma once
// The planning part of the match world: the blocks and component tables that the path slot, plan
// list, move plan, member slot and option choice kernels read and write, the declarative reference lists that feed the
// generic job producer (one list per kernel, in the kernel's input order), and a step that runs
// the kernels on the job system's workers one after the other, waiting between them.
#include <cstddef>
#include <cstdint>

#include "game/bindings/move_schedule.h"
#include "game/bindings/tunables_record.h"
#include "game/data/defs/match_progress.h"
#include "game/sim/plan/move_choice.h"
#include "game/sim/plan/member_plan.h"
#include "game/sim/plan/member_slot.h"
#include "game/sim/plan/move_plans.h"
#include "game/sim/plan/option_choice.h"
#include "game/sim/plan/action_def.h"
#include "game/sim/plan/path_slot.h"
#include "game/state/jobs/job_producer.h"
#include "game/state/world_context.h"

// A 16-byte block of one flag byte (the enable flag of the path slots).
struct PlanFlag16 {
    uint8_t value;
    uint8_t reserved[15];
};
static_assert(sizeof(PlanFlag16) == 16);

struct PlanWorld {
    static constexpr int32_t kTrackSamples = 256;
    static constexpr int32_t kTrackBytes = PathTrack::kHeaderSize + kTrackSamples * 32;

    // Blocks shared by every entity (the producer hands their address and size).
    alignas(16) EntitySet entity_set;
    alignas(16) MatchProgress progress;
    alignas(16) TunablesRecord tuning;
    alignas(16) GroundPolygon polygon;
    alignas(16) FourChannelCurve curve;
    alignas(16) float scale[4];
    alignas(16) PlanClock clock;
    alignas(16) uint8_t track[kTrackBytes];
    alignas(16) MovementProfile profile;
    alignas(16) PathKeyRecord keys;
    alignas(16) WorldContext context;
    alignas(16) NamedRecordContext named;
    alignas(16) PendingLists pending;
    alignas(16) uint8_t reach_scale[32];
    alignas(16) uint8_t pair[24];  // ValuePair of two 8-byte side entries
    alignas(16) uint8_t record864[864];
    alignas(16) uint8_t sized24[48];  // a record whose int32 at 24 is its size
    alignas(16) ActionDefList defs;    // the definitions (none unless a caller points it at some)
    alignas(16) KeyEventLog key_log;
    alignas(16) uint8_t b336[336];  // the focus record: its first byte the focus entity
    alignas(16) uint8_t b56[56];    // the level record: its first byte the level
    alignas(16) Mask128 shared_tags;  // tags added to every member
    alignas(16) Component38080 member_plans;  // a member plan state the plan lists only size-check
    // Records the kernels only size-check.
    alignas(16) uint8_t b224[224];
    alignas(16) uint8_t b11280[11280];
    alignas(16) uint8_t b1120[1120];
    alignas(16) uint8_t b656[656];
    alignas(16) uint8_t b16[16];
    alignas(16) uint8_t b23552[23552];
    alignas(16) uint8_t b629784[629784];
    alignas(16) uint8_t b91136[91136];
    alignas(16) uint8_t b64[64];
    alignas(16) uint8_t b40[40];
    alignas(16) uint8_t b3296[3296];

    // Per-entity tables (capacity 128 each).
    ComponentTable* side = nullptr;         // uint8 side number
    ComponentTable* owner = nullptr;        // PlanOwnerRecord
    ComponentTable* anchor = nullptr;       // SlotAnchor
    ComponentTable* enable = nullptr;       // PlanFlag16
    ComponentTable* ground_pose = nullptr;  // float x, z, fallback direction x, z
    ComponentTable* mover = nullptr;        // 12,528-byte component
    ComponentTable* path_record = nullptr;  // MotionPathRecord
    ComponentTable* roles = nullptr;        // one role byte per entity
    ComponentTable* path_slots = nullptr;   // Component3184 (path slot output)
    ComponentTable* move_lists = nullptr;   // MovePlanList (plan list output)
    ComponentTable* move_choices = nullptr; // MoveChoice (move plan output)
    ComponentTable* events = nullptr;       // ScheduledEvent
    // Each entity's member plan state: the member plan kernel builds `plan_states` from
    // `previous_plan_states`; the step swaps the two when it ends.
    ComponentTable* plan_states = nullptr;
    ComponentTable* previous_plan_states = nullptr;
    ComponentTable* member_slots = nullptr; // MemberSlot (member slot output)
    ComponentTable* option_choices = nullptr;  // Component5872 (option choice output)

    JobProducer path_slot_jobs;
    JobProducer move_list_jobs;
    JobProducer move_plan_jobs;
    JobProducer member_plan_jobs;
    JobProducer member_slot_jobs;
    JobProducer option_choice_jobs;

    // Zeroed blocks in their initial states and empty tables; false when a table cannot be made.
    // A PlanWorld is large (about 1 MB): allocate it on the heap.
    PlanWorld();
    ~PlanWorld();
    PlanWorld(const PlanWorld&) = delete;
    PlanWorld& operator=(const PlanWorld&) = delete;
    bool ready() const;

    PathTrack* path_track() { return reinterpret_cast<PathTrack*>(track); }
    // Gives the entity an element in every per-entity table, each in its initial state.
    bool add_entity(EntityIndex e);

    // Runs the six kernels for the listed entities on the job system's workers, in order,
    // waiting for each before the next starts.
    void step(JobSystem* system, const EntityList& list, float dt);
    // The same kernels in a plain loop on the calling thread (the records built as for step).
    void step_inline(JobSystem* system, const EntityList& list, float dt);
    void release();
};

extern const JobKind g_path_slot_job_kind;
extern const JobKind g_move_list_job_kind;
extern const JobKind g_move_plan_job_kind;
extern const JobKind g_member_plan_job_kind;
extern const JobKind g_member_slot_job_kind;
extern const JobKind g_option_choice_job_kind;
