#pragma once
// The match AI's field kernels: the per-frame refresh of the two sides' coverage grids and the
// kernels that decide with them. None has callers in the engine: the job system runs them through
// the job types this module appends at start-up.
#include <cstdint>

#include "game/ai/field/field_records.h"
#include "game/types/fieldgrid/field_grid.h"
#include "game/types/services/match_context.h"
#include "script/binding/registries.h"
#include "script/hosting/component_table.h"

// Names of the match-context values the field kernels read. The side number is the one every
// gameplay kernel reads.
namespace field_keys {
inline constexpr const char* kActiveSide = context_keys::kSideNumber;
inline constexpr const char* kGroupId = "group_id";
inline constexpr const char* kEntityA = "entity_a";
inline constexpr const char* kEntityB = "entity_b";
inline constexpr const char* kEntityC = "entity_c";
inline constexpr const char* kSwitch3 = "context_switch_3";
}  // namespace field_keys

// Seconds between two refreshes of one side's grid; a refresh happens only when strictly more
// time has passed since the grid's last one.
inline constexpr double kGridRefreshInterval = 0.25;

// Sizes of the kernels' fixed inputs.
inline constexpr int32_t kMatchContextSize = 1540;
inline constexpr int32_t kTimeComponentSize = 16;
inline constexpr int32_t kStampComponentSize = 8;

extern const JobTypeDescriptor g_field_grid_update_job_type;

// Inputs: 0 time (16), 1 presence lists (pair of EntityList), 2 Component448, 3 (224) and 4 (a
// table), checked only, 5 target table, 6 plan table, 7 fallback table, 8 lead lists (pair of
// EntityList), 9 (32), checked only, 10 current pair of SideRace. Output 0: the new pair.
void side_race_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
// Inputs: 0 pair of EntityList, 1 score table (an EntityScore first), 2 current pair of
// EntityRanking. Output 0: the new pair.
void entity_ranking_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused,
                           ComponentRef* out);
// Inputs: 0 ChoiceSettings (80), 1 a pair checked only, 2 match context, 3 Component448, 4 pair of
// EntityRanking, 5 previous pair of EntityChoice. Output 0: the new pair (header written here).
void entity_choice_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused,
                          ComponentRef* out);
// Inputs: 0 (224), 1 flag table (a flag in each element's second byte), 2 match context, 3 a pair
// of EntityList (the other side), 4 position table, 5 a pair of EntityList (the candidates), 6 the
// choice component (32; its first float steers the choice), 7 code table (the role code first),
// 8 the choosers' options (5), 9 the current Component10768. Output 0: the new list.
void direction_choice_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused,
                             ComponentRef* out);
// Inputs: 0 (224), 1 a table and 3 a pair of EntityList, checked only, 2 match context, 4 the
// current Component10768. Output 0: the new list, every request marked handled.
void request_mark_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_direction_choice_job_type;
extern const JobTypeDescriptor g_request_mark_job_type;
extern const JobTypeDescriptor g_side_race_job_type;
extern const JobTypeDescriptor g_entity_ranking_job_type;
extern const JobTypeDescriptor g_entity_choice_job_type;

namespace field_kernels {
// A component table input: required, and its size must be the one its header gives.
void check_table(const ComponentRef& ref);
// A value pair input, when present: its size must be the one its header gives.
void check_pair(const ComponentRef& ref);
// Copies the current pair into the output when they differ; both must have the size the
// output's header gives, and its elements `element_size` bytes, else the process ends.
void copy_pair_output(const ComponentRef& current, const ComponentRef& output, int32_t element_size);
// Entities of list element `index` of a pair of entity lists (count clamped to the element);
// zero entities for an absent pair.
int32_t pair_list(const ComponentRef& pair, int32_t index, const uint8_t** entities);
}  // namespace field_kernels
