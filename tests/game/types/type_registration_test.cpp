// The start-up forms the further gameplay types register through, checked on local registries,
// and the slots the modules of the play records, actions and decisions were given.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "game/types/action_record.h"
#include "game/types/entry_chooser.h"
#include "game/types/pair_response.h"
#include "game/types/play_records.h"
#include "game/types/action_slot.h"
#include "game/types/choice_window.h"
#include "game/types/flag_pair.h"
#include "game/types/float_holders.h"
#include "game/types/kind_names.h"
#include "game/types/kinded_vector.h"
#include "game/types/labelled_mark.h"
#include "game/types/side_assignment_value.h"
#include "game/types/tuning_block.h"
#include "game/types/unit_enumeration.h"
#include "script/binding/registries.h"

namespace {

TEST(TypeRegistration, NewDescriptorHasAnEmptyInlineMemberTable) {
    // Made on the heap because the descriptor carries its member storage inside itself.
    auto bound = std::make_unique<LuaBoundClass>();
    const LuaMemberTable& t = bound->descriptor.members;
    EXPECT_EQ(t.fields.capacity, 21);  // max(16 + 1, 16 x 100 / 75)
    EXPECT_EQ(t.fields.limit, 16);
    EXPECT_EQ(t.fields.grow_step, 16);
    EXPECT_EQ(t.fields.count, 0);
    // Key -1 marks a free entry, so it can't serve as a real key.
    EXPECT_EQ(t.fields.empty_key, -1);
    EXPECT_EQ(t.fields.entry_size, 40);
    // The table points into its own object, so a bytewise copy would still point at the storage of
    // the source.
    EXPECT_EQ(t.entries, static_cast<const void*>(t.inline_storage.data()));
    // 21 entries of 40 bytes come to 840, which must fit inline for the table to start without a
    // separate allocation.
    EXPECT_LE(21u * 40u, sizeof(t.inline_storage));
}

// Both functions are empty, since the registry test needs only two addresses to tell apart.
void registration_a(LuaRegistrationContext*) {}
void registration_b(LuaRegistrationContext*) {}

TEST(TypeRegistration, SlotIsTheCountWhenTheInitialiserRan) {
    auto registry = std::make_unique<LuaClassRegistry>();  // value-initialised: empty
    // Starting at -1 shows that add wrote the slot, since 0 is itself a valid slot.
    int32_t a = -1, b = -1;
    EXPECT_EQ(registry->add(registration_a, &a), 0);
    EXPECT_EQ(registry->add(registration_b, &b), 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(registry->count, 2);
    EXPECT_EQ(registry->entries[1], &registration_b);

    auto jobs = std::make_unique<JobTypeList>();
    // The list keeps the addresses of these descriptors, so they must live as long as the list
    // does. Static storage ensures that.
    static constexpr JobTypeDescriptor kFirst{{1, 2}}, kSecond{{3, 4}};
    // Constructing the object is what registers the descriptor, and the order of construction sets
    // the order in the list.
    JobTypeRegistration first(kFirst, *jobs);
    JobTypeRegistration second(kSecond, *jobs);
    EXPECT_EQ(jobs->count, 2);
    EXPECT_EQ(jobs->entries[0], &kFirst);
    EXPECT_EQ(jobs->entries[1], &kSecond);
}

TEST(TypeRegistration, EachClassOfTheseModulesHasItsOwnSlot) {
    // These globals get their slots during static initialisation, before any test runs. The
    // numbers depend on the order in which the modules start, so the test checks that slots are
    // valid and distinct and not what they are.
    LuaBoundClass* const classes[] = {
        &g_play_setting5_class, &g_play_setting3_class, &g_play_kind_class,      &g_play_options_class,
        &g_play_window_class,   &g_play_record_class,   &g_play_record_list_class, &g_play_stage_class,
        &g_play_setting3b_class, &g_play_record_full_class, &g_play_enum_a_class, &g_play_enum_b_class,
        &g_play_enum_c_class,   &g_play_enum_d_class,   &g_play_enum_e_class,    &g_play_enum_f_class,
        &g_play_state_class,    &g_action_group_class,  &g_action_category_class, &g_action_kind_class,
        &g_action_side_class,   &g_action_spec_class,   &g_action_event_class,   &g_event_object_class,
        &g_action_slot_kind_class, &g_action_slot_phase_class, &g_action_slot_class, &g_labelled_mark_class,
        &g_flag_pair_class,     &g_tuning_block_class,  &g_kind_names_class,     &g_single_float_class,
        &g_wide_float_value_class, &g_float_value_class, &g_choice_window_class, &g_unit_enumeration_class,
        &g_vector_kind_class,   &g_kinded_vector_class, &g_pair_state_class,     &g_entry_chooser_class,
        &g_side_assignment_value_class};
    std::set<int32_t> slots;
    for (LuaBoundClass* c : classes) {
        // The two range checks stop the test on failure because the slot is used as an index right
        // after them.
        ASSERT_GE(c->slot, 0);
        ASSERT_LT(c->slot, g_lua_class_registry.count);
        EXPECT_NE(g_lua_class_registry.entries[c->slot], nullptr);
        slots.insert(c->slot);
    }
    // A set drops duplicates, so two classes sharing a slot would make it smaller than the array.
    EXPECT_EQ(slots.size(), std::size(classes));
}

}  // namespace
