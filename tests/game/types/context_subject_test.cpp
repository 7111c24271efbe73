// The match context's lookups and the subject record's layout, defaults and script class.
#include <gtest/gtest.h>

#include <cstring>

#include "game/types/services/match_context.h"
#include "game/types/subject.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(MatchContext, RoleEntitiesSidesAndFlags) {
    MatchContext c;
    c.clear();
    EXPECT_EQ(context_get_number(&c, context_keys::kBowler, kContextNumber), nullptr);
    EXPECT_EQ(context_entity(&c, context_keys::kBowler), kNoEntity);
    EXPECT_FALSE(context_flag(&c, context_keys::kFlag1));

    const struct {
        double stored;
        uint8_t entity;
    } cases[] = {{-1.0, 128}, {3.0, 3}, {3.9, 3}, {300.0, 44}, {-0.5, 0}};
    for (const auto& k : cases) {
        ASSERT_TRUE(c.set_number(context_keys::kBowler, k.stored));
        EXPECT_EQ(context_entity(&c, context_keys::kBowler), k.entity) << k.stored;
    }
    EXPECT_EQ(c.count, 1);  // replaced in place

    c.set_number(context_keys::kSideNumber, 2.0);
    EXPECT_EQ(context_side(&c, context_keys::kSideNumber), 2);
    c.set_number(context_keys::kSideNumber, 3.0);
    EXPECT_EQ(context_side(&c, context_keys::kSideNumber), 0);

    c.set_flag(context_keys::kFlag2, true);
    EXPECT_TRUE(context_flag(&c, context_keys::kFlag2));
    // A number is not a flag, nor a flag a number.
    EXPECT_EQ(context_get_number(&c, context_keys::kFlag2, kContextNumber), nullptr);
    EXPECT_EQ(context_get_number(&c, context_keys::kBowler, kContextFlag), nullptr);
    double v = 0;
    c.set_number(context_keys::kEndSign, -2.5);
    ASSERT_TRUE(context_number(&c, context_keys::kEndSign, &v));
    EXPECT_EQ(v, -2.5);
    EXPECT_TRUE(c.remove(context_keys::kEndSign));
    EXPECT_FALSE(context_number(&c, context_keys::kEndSign, &v));
    EXPECT_EQ(context_get_number(nullptr, context_keys::kFlag2, kContextFlag), nullptr);
}

TEST(MatchContext, FullStoreRefusesNewKeysButReplacesOld) {
    MatchContext c;
    c.clear();
    char key[16];
    for (int i = 0; i < MatchContext::kCapacity; ++i) {
        std::snprintf(key, sizeof key, "k%d", i);
        ASSERT_TRUE(c.set_number(key, i));
    }
    EXPECT_FALSE(c.set_flag("one_more", true));
    EXPECT_TRUE(c.set_number("k5", 50.0));
    double v = 0;
    ASSERT_TRUE(context_number(&c, "k5", &v));
    EXPECT_EQ(v, 50.0);
}

TEST(Subject, DefaultIsZeroExceptTheEntityBytes) {
    alignas(16) unsigned char bytes[448];
    std::memset(bytes, 0xAB, sizeof bytes);
    Component448::init_default(0, bytes);
    // Entity bytes: the four lead entities (0-3), row 7 (56), the fallback (320) and row 25 (380).
    const size_t entity_offsets[] = {0, 1, 2, 3, 56, 320, 380};
    for (size_t i = 0; i < sizeof bytes; ++i) {
        bool is_entity = false;
        for (size_t o : entity_offsets) is_entity |= (o == i);
        EXPECT_EQ(bytes[i], is_entity ? 128 : 0) << "byte " << i;
    }
}

class SubjectScript : public ScriptFixture {};

TEST_F(SubjectScript, SizeMembersAndEnumerations) {
    EXPECT_EQ(number("Component448():instance_size()"), 448);
    run("s = Component448()");
    EXPECT_TRUE(truth("s.target_entity == nil and s.fallback_entity == nil and s.end_choice == nil"));
    run("s.end_choice = EndChoice.second; s.target_entity = 7; s.position = Float2ValueA(1, 2)");
    run("s.phase = SubjectPhase.live; s.status = SubjectStatus.excluded");
    run("s.owner = PackedKey64(5); s.name_index = 3");
    run("c = s:copy()");
    run("return c", 1);
    const auto* s = static_cast<const Component448*>(LuaBinding::to_native(L, &g_subject_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EXPECT_EQ(s->end_choice.value, kEndSecond);
    EXPECT_EQ(s->end_choice.present, 1);
    EXPECT_EQ(s->lead_entities[3], 7);
    EXPECT_EQ(s->position[1], 2.0f);
    EXPECT_EQ(s->phase, kSubjectPhaseEligible);
    EXPECT_EQ(s->status, kSubjectStatusExcluded);
    EXPECT_EQ(s->owner.bits, 5u);
    EXPECT_EQ(text("c.name"), "bowler");
    EXPECT_TRUE(truth("c.status == SubjectStatus.excluded"));
    run("s.end_choice = nil");
    EXPECT_TRUE(truth("s.end_choice == nil"));
    EXPECT_NE(run_error("s.phase = 3").find("SubjectPhase"), std::string::npos);
}

}  // namespace
