// The start-up group of the tunables modules: registration order and the shared name sets.
#include "game/bindings/tunables_group.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/data/tags/tag_registry.h"
#include "tests/support/script_fixture.h"

namespace {

// Each class's slot is compared with the one before it, so the loop starts at 1. Only the absence
// of gaps is pinned; the slot where the group begins stays free.
TEST(TunablesGroup, NineteenRegistrationsInTheirFixedOrder) {
    static_assert(kTunablesGroupClassCount == 19);
    for (int32_t i = 1; i < kTunablesGroupClassCount; ++i)
        EXPECT_EQ(g_tunables_group_classes[i]->slot, g_tunables_group_classes[i - 1]->slot + 1) << i;
}

class TunablesGroupScript : public ScriptFixture {};

TEST_F(TunablesGroupScript, EveryClassOfTheGroupIsBroughtUp) {
    // The names stand in registration order, since index i pairs a name with the class at the same
    // place in the group. The loop runs to the group's count, not to the array's length, so a
    // class added to the group needs its name added here at the same position.
    const char* names[] = {"LabelledItem", "FixedLabel", "InvocableBase", "BasicInstancePool", "InstancePool",
                           "Enum4D", "Enum5A", "NamedRecord96", "ListsRecordView", "FlagRecordView", "IntHashSet",
                           "ClipRef", "SharedEnum6", "TemplateRelation", "TunablesRecord", "ActionTemplateList",
                           "TrackingRecord", "Enum3C", "ModeFlagRecord"};
    for (int32_t i = 0; i < kTunablesGroupClassCount; ++i) {
        EXPECT_STREQ(g_tunables_group_classes[i]->descriptor.registered_name, names[i]);
        EXPECT_TRUE(truth(std::string("type(") + names[i] + ") == 'table'")) << names[i];
    }
}

// Turns a null handle, which an index past the end of a set gives, into an empty string, so the
// result can always be compared or passed on as text.
std::string text_of(TunablesGroupNameSet set, int32_t i) {
    const NameHandle* n = tunables_group_name(set, i);
    return n ? n->c_str() : "";
}
int32_t tag_bit(TunablesGroupNameSet set, int32_t i) { return TagRegistry::bit_of(NameArg(text_of(set, i).c_str())); }

TEST(TunablesGroup, SharedNamesRecurAsTagsAndAcrossSets) {
    using S = TunablesGroupNameSet;
    EXPECT_EQ(tag_bit(S::kClipKind, 4), 1);
    EXPECT_EQ(tag_bit(S::kRelation, 0), 8);
    EXPECT_EQ(tag_bit(S::kRelation, 1), 1);
    EXPECT_EQ(tag_bit(S::kRelation, 2), 31);
    EXPECT_EQ(tag_bit(S::kTwelve, 0), 0);
    EXPECT_EQ(tag_bit(S::kTwelve, 9), 30);
    EXPECT_EQ(tag_bit(S::kFour, 2), 20);
    EXPECT_EQ(tunables_group_name(S::kEight, 0), tunables_group_name(S::kTwelve, 0));  // one interned name
    EXPECT_EQ(tunables_group_name(S::kEight, 2), tunables_group_name(S::kTwelve, 2));
    EXPECT_NE(tunables_group_name(S::kEight, 1), tunables_group_name(S::kTwelve, 1));
    EXPECT_EQ(tunables_group_name(S::kSix, 6), nullptr);
    // A name in a set need not be a tag: bit_of answers -1 for one that the registry does not
    // hold.
    EXPECT_EQ(tag_bit(S::kSix, 0), -1);
    EXPECT_STREQ(tunables_group_reference_joint()->c_str(), "root_ref");
}

}  // namespace
