// The catalogue's lookups by id, candidate collection, the random pick and the script list.
#include "game/state/catalogue/graph_choices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/state/catalogue/graph_catalogue.h"
#include "geometry/random.h"
#include "tests/support/script_fixture.h"

// CatalogueScript::SetUp passes this class's descriptor to to_native to get from a script value to
// the native IdTable behind it.
extern LuaBoundClass g_id_table_class;

namespace {

// A graph with `groups` groups, all complete but the one at `incomplete_at` (-1: none).
void set_groups(GraphSlot& s, int groups, int incomplete_at = -1) {
    // An `incomplete_at` of -1 equals no g, so every group is marked complete. With groups 0 the
    // loop adds nothing, which the tests below count as an incomplete graph.
    for (int g = 0; g < groups; ++g) {
        auto* group = graph_new<SetupGroup>();
        group->complete = g == incomplete_at ? 0 : 1;
        s.graph->groups.push(group);
    }
}

// Builds the slot on the stack, appends a copy to the user library and then releases the stack
// slot's own graph. The link pair is `link` and id + 5, so "linked" (id 1030, link 7) carries
// 1035, the value the script test reads back as `extra`. A link of -1 marks the entry as unlinked.
void add_user(IdTable& t, int32_t id, const char* name, int32_t link, int groups, int incomplete_at = -1) {
    GraphSlot s;
    s.construct();
    s.id = id;
    s.set_name(name);
    s.link.ref_a = link;
    s.link.ref_b = id + 5;
    set_groups(s, groups, incomplete_at);
    s.graph->selection_a = 2;
    s.graph->selection_b = 3;
    t.library.append_copy(s);
    s.release_graph();
}
// The id is taken from the count after the append, so a built-in's id equals its position: the
// first gets 0, the second 1. The ASSERT leaves this helper but not the calling test.
void add_builtin(IdTable& t, const char* name, int groups) {
    GraphSlot* s = t.builtins.append();
    ASSERT_NE(s, nullptr);
    s->id = t.builtins.count - 1;
    s->set_name(name);
    set_groups(*s, groups);
}
void add_name(IdTable& t, const char* name) { t.named.names.push(StringPool::instance().intern(name)); }

class CatalogueChoices : public testing::Test {
protected:
    std::unique_ptr<IdTable> table = std::make_unique<IdTable>();
    void SetUp() override {
        add_builtin(*table, "zero", 1);
        add_builtin(*table, "one", 0);  // no groups: incomplete
        // The order of these calls matters: 1030 goes in before 1024, so finding 1024 shows that
        // user graphs are matched by stored id and not by position or sorted order.
        add_user(*table, 1030, "linked", 7, 2);
        add_user(*table, 1024, "loose", -1, 1);
        add_user(*table, 1031, "half", 7, 2, 1);
        add_name(*table, "Attacking");
        // This name yields no candidate in any of the expected lists below, while the names on
        // either side of it do.
        add_name(*table, "hidden_practice");
        add_name(*table, "balanced");
    }
    // Runs one collection and flattens it to `id:present:code` items joined by commas, so a single
    // string comparison checks both content and order. A named entry reads 0:0:12, a graph reads
    // like 1030:1:53.
    std::string ids(bool named, bool builtins, bool unlinked, bool incomplete) {
        DynArray12 out;
        out.init(-1);
        GraphChoices::collect(*table, out, named, builtins, unlinked, incomplete);
        std::string s;
        for (int32_t i = 0; i < out.count; ++i) {
            const GraphChoice& c = out.as<GraphChoice>(i);
            s += (i ? "," : "") + std::to_string(c.id) + ":" + std::to_string(c.present) + ":" + std::to_string(c.code);
        }
        out.release();
        return s;
    }
};

TEST_F(CatalogueChoices, FindById) {
    EXPECT_EQ(table->find(-1), nullptr);
    // Negative ids other than -1 must give null too, not index in front of an array.
    EXPECT_EQ(table->find(-7), nullptr);
    EXPECT_EQ(table->find(1)->name, std::string("one"));
    EXPECT_EQ(table->find(2), nullptr);
    // 1023 lies between the two built-ins and the lowest user id of this table, and belongs to
    // neither.
    EXPECT_EQ(table->find(1023), nullptr);
    EXPECT_EQ(table->find(1024)->name, std::string("loose"));  // the second user slot
    EXPECT_EQ(table->find(1025), nullptr);
}

TEST_F(CatalogueChoices, CollectByFlags) {
    // The complete, linked graph 1030 appears whatever the flags. `unlinked` adds 1024, whose link
    // is -1. `incomplete` adds built-in 1, which has no groups, and 1031, whose second group is
    // unfinished. Names come first, then built-ins, then user graphs in library order.
    struct Case {
        bool named, builtins, unlinked, incomplete;
        const char* expect;
    } cases[] = {
        {true, false, false, false, "0:0:12,0:0:11,1030:1:53"},
        {false, true, false, false, "0:1:53,1030:1:53"},
        {false, true, true, true, "0:1:53,1:1:53,1030:1:53,1024:1:53,1031:1:53"},
        {false, false, true, false, "1030:1:53,1024:1:53"},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(c.named, c.builtins, c.unlinked, c.incomplete), c.expect);
    // Both ways of being incomplete are checked: a graph without groups, and a graph with one
    // unfinished group out of two.
    EXPECT_FALSE(GraphChoices::graph_complete(*table->find(1)));
    EXPECT_FALSE(GraphChoices::graph_complete(*table->find(1031)));
    EXPECT_TRUE(GraphChoices::graph_complete(*table->find(1030)));
}

// The built-in "zero" is complete but is not among the candidates of a pick. The drawn value
// modulo the candidate count selects the entry, so the order of `expected` has to match the order
// of collection.
TEST_F(CatalogueChoices, PickStepsTheGeneratorOnce) {
    // Candidates: attacking, balanced, 1030, 1024 (unlinked included).
    const GraphChoice expected[4] = {{0, 0, 12, {}}, {0, 0, 11, {}}, {1030, 1, 53, {}}, {1024, 1, 53, {}}};
    for (int32_t seed : {1, 2, 3, 99, 12345}) {
        int32_t state = seed;
        GraphChoice c{};
        // An id that no candidate has, so the last check can tell a field left alone from one that
        // was written.
        c.id = -9;
        GraphChoices::pick_random(*table, c, state, true);
        EXPECT_EQ(state, lcg31_step(seed));
        const GraphChoice& e = expected[lcg31_step(seed) % 4];
        EXPECT_EQ(c.present, e.present);
        EXPECT_EQ(c.code, e.code);
        EXPECT_EQ(c.id, e.present ? e.id : -9);  // a named choice leaves the id
    }
    IdTable empty;
    int32_t state = 5;
    // Starts with present set to 1, so the 0 expected below must have been written by the pick.
    // The generator advances even with no candidates, which keeps later draws in step.
    GraphChoice c{7, 1, 53, {}};
    GraphChoices::pick_random(empty, c, state, true);
    EXPECT_EQ(c.present, 0);
    EXPECT_EQ(state, lcg31_step(5));
}

TEST_F(CatalogueChoices, NamesOfChoices) {
    // With `present` set the id decides, and an id found in no slot gives "Custom". With `present`
    // clear the code decides and the id 1030 is ignored. An id of -1 falls back to the code even
    // though `present` is set.
    EXPECT_STREQ(GraphChoices::find_or_default(*table, GraphChoice{1030, 1, 53, {}}), "linked");
    EXPECT_STREQ(GraphChoices::find_or_default(*table, GraphChoice{1099, 1, 53, {}}), "Custom");
    EXPECT_STREQ(GraphChoices::find_or_default(*table, GraphChoice{1030, 0, 12, {}}), "Attacking");
    EXPECT_STREQ(GraphChoices::find_or_default(*table, GraphChoice{-1, 1, 11, {}}), "Balanced");
    table->named.tags = Mask128::bit(100);
    EXPECT_TRUE(GraphChoices::has_tag(*table, 100));
    EXPECT_FALSE(GraphChoices::has_tag(*table, 99));
}

class CatalogueScript : public ScriptFixture {
protected:
    IdTable* table = nullptr;
    void SetUp() override {
        // The base setup has to come first, because `run` and `L` are used straight after it.
        ScriptFixture::SetUp();
        run("cat = IdTable()");
        lua_getglobal(L, "cat");
        table = static_cast<IdTable*>(LuaBinding::to_native(L, &g_id_table_class.descriptor, -1, nullptr));
        // Popping the stack does not end the object's life: the global `cat` still refers to it,
        // so `table` stays usable in the test bodies.
        lua_pop(L, 1);
        ASSERT_NE(table, nullptr);
        add_builtin(*table, "zero", 1);
        add_user(*table, 1030, "linked", 7, 0);
        // The adjacent literals join without a separator. Lua accepts this because the closing
        // parenthesis of a call can be followed directly by the next statement.
        run("cat.named:set_names({'attacking', 'defensive'})"
            "cat.named:set_entries({attacking = {first = 1, second = EntryValue.High}})"
            "cat.named:set_tags({TagNumber.Spin})");
    }
};

TEST_F(CatalogueScript, ChoiceTables) {
    run("list = cat:choices(true, true)");
    // Four entries: the two names, built-in 0 and user graph 1030. The last is listed despite
    // having no groups because the second argument lets incomplete graphs in.
    EXPECT_EQ(number("#list"), 4);
    EXPECT_EQ(text("list[1].kind .. ' ' .. list[1].name .. ' ' .. list[1].label"), "attacking Attacking Attacking");
    EXPECT_TRUE(truth("list[1].id == -1 and list[1].present == false and list[1].extra == -1"));
    EXPECT_TRUE(truth("list[1].first == EntryValue.Low and list[1].second == EntryValue.High"));
    EXPECT_TRUE(truth("list[2].first == EntryValue.Unset and list[2].second == EntryValue.Unset"));  // 67
    EXPECT_TRUE(truth("list[1].incomplete and list[2].incomplete"));
    EXPECT_TRUE(truth("list[3].id == 0 and list[3].present and not list[3].incomplete and list[3].position == 3"));
    EXPECT_TRUE(truth("list[4].name == 'linked' and list[4].extra == 1035 and list[4].incomplete"));
    EXPECT_EQ(number("#cat:choices(false, true)"), 3);  // the groupless graph left out
    EXPECT_EQ(number("cat:instance_size()"), 12464);
    EXPECT_TRUE(truth("cat:has_tag(TagNumber.Spin) and not cat:has_tag(0)"));
    run("c = GraphChoice(); c.id = 1030; c.present = true; c.code = 53");
    EXPECT_EQ(text("cat:choice_name(c)"), "linked");
    // Candidates of a pick: the two named entries (the groupless user graph is incomplete).
    run("g = Lcg31(3); pick = GraphCatalogue.random_choice(cat, g)");
    EXPECT_EQ(number("g.state"), lcg31_step(3));
    // Two candidates remain, so an even draw gives the first name (12) and an odd one the second
    // (13).
    EXPECT_EQ(number("pick.code"), lcg31_step(3) % 2 == 0 ? 12 : 13);
    EXPECT_FALSE(truth("pick.present"));
    // A plain number in place of the generator must raise a script error and not be taken as a
    // seed.
    EXPECT_FALSE(run_error("GraphCatalogue.random_choice(cat, 5)").empty());
}

}  // namespace
