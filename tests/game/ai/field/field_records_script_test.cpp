// Scripts read race, ranking and choice records; their pairs are known to the descriptor map.
#include <gtest/gtest.h>

#include "game/ai/field/field_records.h"
#include "tests/support/script_fixture.h"
#include "vector/value_pair.h"

// Pushes C++ records into a Lua state as globals and reads them back through script expressions,
// checking field values, names and instance sizes. The fixture owns the records, and set_global
// binds one to a global name through its class descriptor. A separate test without a script state
// looks up the pair descriptor for each record class in the process-wide map.
extern LuaBoundClass g_side_race_class;
extern LuaBoundClass g_entity_ranking_class;
extern LuaBoundClass g_entity_choice_class;
extern LuaBoundClass g_side_race_pair_class;
extern LuaBoundClass g_entity_ranking_pair_class;
extern LuaBoundClass g_entity_choice_pair_class;

namespace {

class FieldRecordsScript : public ScriptFixture {
protected:
    // Object values are pushed by reference: the records outlive the script state.
    SideRace fresh = SideRace::make_default(), r = SideRace::make_default();
    EntityRanking ranking = EntityRanking::make_default();
    EntityChoice c = EntityChoice::make_default();
    template <class T>
    void set_global(const char* name, LuaBoundClass& c, const T& value) {
        // The push leaves one value on the Lua stack and lua_setglobal pops it, so the stack depth
        // is unchanged. The parameter c hides the fixture's member of the same name here.
        c.descriptor.push(L, &c.descriptor, &value);
        lua_setglobal(L, name);
    }
};

// An untouched default record stands beside a filled one, so the nil entities and the false
// has_time are shown to come from the defaults. The flags are bytes in C++ but must read as
// booleans in Lua.
TEST_F(FieldRecordsScript, SideRaceReadsAsValuesAndNames) {
    set_global("fresh", g_side_race_class, fresh);
    r.lead_entity = 4;
    r.time = 1234;
    r.state = kRaceOpposed;
    r.point[0] = 2.5f;
    r.holds_other = 1;
    set_global("race", g_side_race_class, r);
    EXPECT_FALSE(truth("fresh.has_time"));
    EXPECT_EQ(text("fresh.state_name"), "even");
    EXPECT_TRUE(truth("fresh.lead_entity == nil and fresh.previous_lead_entity == nil"));
    EXPECT_TRUE(truth("race.has_time"));
    EXPECT_EQ(text("race.state_name"), "opposed");
    EXPECT_EQ(number("race.lead_entity"), 4);
    EXPECT_EQ(number("race.point.x"), 2.5);
    EXPECT_TRUE(truth("race.holds_other and not race.holds_primary"));
    EXPECT_EQ(number("race:instance_size()"), 64);
}

TEST_F(FieldRecordsScript, RankingScoresAndChoices) {
    ranking.count = 1;
    ranking.lists[0].count = 2;
    ranking.lists[0].entries[0] = {9, 0.75f};
    ranking.lists[0].entries[1] = {3, 0.5f};
    set_global("ranking", g_entity_ranking_class, ranking);
    // The length comes from lists[0].count, not from the capacity of the entry array. Script
    // indices start at 1, so scores[1] is entries[0] with entity 9, and scores[2] is entries[1]
    // with score 0.5.
    EXPECT_EQ(number("#ranking.scores"), 2);
    EXPECT_EQ(number("ranking.scores[1].entity"), 9);
    EXPECT_EQ(number("ranking.scores[2].score"), 0.5);
    EXPECT_TRUE(truth("ranking.scores[1].nil_field_3 == nil"));

    c.entities[0] = 6;
    set_global("chosen", g_entity_choice_class, c);
    // The script-made choice starts with a nil entity, so the 6 read after copy can only have come
    // from chosen.
    run("fresh = EntityChoice()");
    EXPECT_TRUE(truth("fresh.entity == nil"));
    run("fresh:copy(chosen)");
    EXPECT_EQ(number("fresh.entity"), 6);
    EXPECT_EQ(number("fresh:instance_size()"), 40);
    EXPECT_EQ(number("ChoiceSettings():instance_size()"), 80);
}

TEST(FieldRecordPairs, DescriptorsAreEnteredAtStartUp) {
    const ClassDescriptorMap& map = ClassDescriptorMap::instance();
    // The map is keyed by the address of the element class's descriptor, taken as an integer. This
    // test enters nothing itself, so the entries must already be there when it runs.
    EXPECT_EQ(map.find(reinterpret_cast<uintptr_t>(&g_side_race_class.descriptor)), &g_side_race_pair_class.descriptor);
    EXPECT_EQ(map.find(reinterpret_cast<uintptr_t>(&g_entity_ranking_class.descriptor)),
              &g_entity_ranking_pair_class.descriptor);
    EXPECT_EQ(map.find(reinterpret_cast<uintptr_t>(&g_entity_choice_class.descriptor)),
              &g_entity_choice_pair_class.descriptor);
}

}  // namespace
