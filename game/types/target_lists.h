#pragma once
// The lists between interpolation and assignment: a side's targets (TargetSampleList), an
// entity's cost row and a side's assignments (one 112-byte record, AssignmentList), the kernels
// that fill cost rows and assign each side's entities to its targets, and a one-byte side class.
#include <cstddef>
#include <cstdint>

#include "game/types/interpolation_sets.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

// One entry: an entity (128: none) and a 32-bit value (a target column, or a cost's float bits).
struct SideAssignment {
    uint8_t assigned_entity;
    uint8_t pad[3];
    int32_t assigned_slot;
};
static_assert(sizeof(SideAssignment) == 8 && offsetof(SideAssignment, assigned_slot) == 4);

struct alignas(16) AssignmentList {
    static constexpr int32_t kCapacity = 10;
    const void* interface;
    int32_t count;
    int32_t capacity;
    uint64_t word;
    SideAssignment entries[kCapacity];

    static void init(AssignmentList* l);
    static void destruct(AssignmentList* l);
    // False when the list is full.
    bool append(uint8_t entity, int32_t value);
    int32_t size() const { return count < 0 ? 0 : (count > kCapacity ? kCapacity : count); }
};
static_assert(sizeof(AssignmentList) == 112 && offsetof(AssignmentList, entries) == 24);

struct TargetSampleList {
    static constexpr int32_t kCapacity = 10;
    const void* interface;
    int32_t count;
    int32_t capacity;
    uint64_t word;
    TargetSample samples[kCapacity];

    static void init(TargetSampleList* l);
    static void destruct(TargetSampleList* l);
    int32_t size() const { return count < 0 ? 0 : (count > kCapacity ? kCapacity : count); }
};
static_assert(sizeof(TargetSampleList) == 264 && offsetof(TargetSampleList, samples) == 24);

namespace target_list_constants {
inline constexpr float kCostDistanceMax = 100.0f;
inline constexpr float kCostTermA = 0.25f;
inline constexpr float kCostTermB = 0.5f;
inline constexpr float kAssignmentLimit = 1.0e30f;
inline constexpr int32_t kMaxRows = 10;
}  // namespace target_list_constants

// Inputs: 0 EntityList (the side's entities), 1 Component16 (the actor's position), 2 an 8-byte
// record (size only), 3 the actor's side byte, 4 a table whose elements begin with the
// threshold-mode byte, 5 SidePair of TargetSampleLists. Output 0: the actor's cost row.
void cost_row_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
// Inputs: 0 SidePair of EntityLists, 1 SidePair of TargetSampleLists, 2 table of cost rows.
// Output 0: SidePair of AssignmentLists (header alignment 16, stride 112).
void side_assignment_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_cost_row_job_type;
extern const JobTypeDescriptor g_side_assignment_job_type;

extern LuaBoundClass g_side_assignment_class;
extern LuaBoundClass g_assignment_entry_class;
extern LuaBoundClass g_assignment_list_class;
extern LuaBoundClass g_cost_row_class;
extern LuaBoundClass g_target_sample_list_class;
extern LuaBoundClass g_side_byte_class;
