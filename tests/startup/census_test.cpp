/*
 * Registers two script classes, one job type and one static chain node while the binary's statics
 * are initialised, then compares the counts per folder with the registries' own totals. The test
 * body registers nothing itself, so its results depend on those initialisers having run before it.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/binding/registries.h"

namespace {

void no_registration(LuaRegistrationContext*) {}
int32_t g_census_slot_a = -1, g_census_slot_b = -1;
LuaClassRegistry& registry() { return g_lua_class_registry; }
// Statics in one source file are initialised in order of declaration, so the second class takes
// the slot right after the first.
const int32_t s_census_a = registry().add(no_registration, &g_census_slot_a);
const int32_t s_census_b = registry().add(no_registration, &g_census_slot_b);
constinit const JobTypeDescriptor kCensusJob{{1, 2}};
const JobTypeRegistration s_census_job(kCensusJob);
StaticNode s_census_node{};
const StaticChainLink s_census_link(s_census_node);

}  // namespace

// The process-wide registries against the modules linked into this binary: every entry is counted
// under the folder of the module that made it.
TEST(RegistryCensus, CountsByModuleGroupAddUpToTheRegistries) {
    RegistryGroupCount groups[256];
    const int32_t n = registry_counts_by_group(groups, 256);
    ASSERT_GT(n, 0);
    // Checked before the loop, which would otherwise read past the array.
    ASSERT_LE(n, 256);
    int32_t totals[kRegistryKinds] = {};
    const RegistryGroupCount* here = nullptr;
    const RegistryGroupCount* binding = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        // The group name comes with a length, so the string is built from both.
        const std::string group(groups[i].group, groups[i].group_length);
        for (int k = 0; k < kRegistryKinds; ++k) totals[k] += groups[i].counts[k];
        if (group == "tests/startup") here = &groups[i];
        if (group == "script/binding") binding = &groups[i];
    }
    EXPECT_EQ(totals[kRegistryLuaClass], g_lua_class_registry.count);
    EXPECT_EQ(totals[kRegistryType], g_type_registry.count);
    EXPECT_EQ(totals[kRegistryJobType], g_job_type_list.count);
    // The node registered above is the only one in the chain.
    EXPECT_EQ(totals[kRegistryStaticNode], 1);
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(here->counts[kRegistryLuaClass], 2);
    EXPECT_EQ(here->counts[kRegistryJobType], 1);
    EXPECT_EQ(here->counts[kRegistryStaticNode], 1);
    ASSERT_NE(binding, nullptr);  // the binding core's own classes
    EXPECT_GT(binding->counts[kRegistryLuaClass], 0);
    EXPECT_EQ(g_census_slot_b, g_census_slot_a + 1);
    EXPECT_EQ(g_static_node_chain.head, &s_census_node);
}
