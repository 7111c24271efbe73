// The planning modules announce themselves before the program runs: their kernels' job types in
// the job-type list and their classes in the class registry.
#include <gtest/gtest.h>

#include "game/sim/frames/world_frame.h"
#include "game/sim/plan/member_plan.h"
#include "game/sim/plan/member_slot.h"
#include "game/sim/plan/move_choice.h"
#include "game/sim/plan/move_plans.h"
#include "game/sim/plan/option_choice.h"
#include "game/sim/plan/path_slot.h"
#include "game/state/jobs/job_record.h"
#include "script/binding/lua_class.h"
#include "script/binding/registries.h"

extern LuaBoundClass g_move_plan_class;
extern LuaBoundClass g_plan_anchor_class;
extern LuaBoundClass g_path_slot_class;
extern LuaBoundClass g_component3184_class;
extern LuaBoundClass g_move_choice_class;
extern LuaBoundClass g_move_plan_list_class;

namespace {

// Pairs each descriptor with the kernel it must run, so two descriptors with swapped kernels fail
// even though both are listed.
TEST(PlanRegistration, KernelJobTypesAreListedOnce) {
    const struct {
        const JobTypeDescriptor* type;
        SystemFn kernel;
    } kinds[] = {{&g_path_slot_job_type, path_slot_kernel},
                 {&g_move_list_job_type, move_list_kernel},
                 {&g_move_plan_job_type, move_plan_kernel},
                 {&g_member_slot_job_type, member_slot_kernel},
                 {&g_option_choice_job_type, option_choice_kernel},
                 {&g_member_plan_job_type, member_plan_kernel}};
    for (const auto& k : kinds) {
        EXPECT_EQ(job_type_kernel(*k.type), k.kernel);
        int32_t seen = 0;
        // Adds 1 for each entry that is this very descriptor. The scan covers the whole list
        // without stopping at a match, so a type registered twice gives 2 and one left out gives
        // 0.
        for (int32_t i = 0; i < g_job_type_list.count; ++i) seen += g_job_type_list.entries[i] == k.type;
        EXPECT_EQ(seen, 1);
    }
    // Compares each pair of kinds once, since j starts after i; six kinds make 15 pairs. No two
    // may have the same words[1].
    for (size_t i = 0; i < std::size(kinds); ++i)
        for (size_t j = i + 1; j < std::size(kinds); ++j) EXPECT_NE(kinds[i].type->words[1], kinds[j].type->words[1]);
}

// A class's slot is its index in the registry, and 0 is a valid one. The world frame reader and
// writer are checked along with the planning classes, since they draw from the same registry.
TEST(PlanRegistration, ClassesHoldDistinctRegistrySlots) {
    LuaBoundClass* classes[] = {&g_move_plan_class,      &g_plan_anchor_class,        &g_path_slot_class,
                                &g_component3184_class,  &g_move_choice_class,        &g_move_plan_list_class,
                                &g_world_frame_writer_class, &g_world_frame_reader_class};
    for (size_t i = 0; i < std::size(classes); ++i) {
        const int32_t slot = classes[i]->slot;
        // The two range checks are ASSERTs because the slot indexes entries right after them; a
        // bad slot has to end the test before that read.
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, g_lua_class_registry.count);
        EXPECT_NE(g_lua_class_registry.entries[slot], nullptr);
        // Looking back at the earlier classes is enough to compare each pair once.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(classes[j]->slot, slot);
    }
}

}  // namespace
