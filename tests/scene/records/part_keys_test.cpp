// Part keys, join names and composed names of slots and their neighbours.
#include "scene/records/part_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/objects/interactive_object.h"
#include "scene/script/interactive_assets.h"

namespace {

std::string str(const PathString& p) { return std::string(p.data, static_cast<size_t>(p.length)); }
std::string tail(const PathString& p) { return str(p).substr(g_part_key_prefix->length()); }

// Level table t, column c, list l gets `levels`.
void add_levels(InteractiveAssets& a, int t, int c, int l, std::initializer_list<int32_t> levels) {
    LevelTable& table = a.level_tables[t];
    while (table.count <= c) static_cast<LevelColumn*>(table.insert_at(table.count))->init(-1);
    LevelColumn& column = table.as<LevelColumn>(c);
    while (column.count <= l) static_cast<LevelList*>(column.insert_at(column.count))->init(-1);
    for (int32_t v : levels) ASSERT_TRUE(column.as<LevelList>(l).push(v));
}

class PartKeys : public testing::Test {
protected:
    InteractiveAssets assets;
    InteractiveObjectDesc a, p, n;
    PathString out;
    void SetUp() override { out.init(); }
};

TEST_F(PartKeys, KeyNumbersVariantsAndPrefix) {
    a.kind = 1;
    a.key_number_a = 5;
    a.key_number_b = 9;
    InteractiveObject::write_part_text(assets, a, p, n, 0, out);
    EXPECT_EQ(str(out).rfind(g_part_key_prefix->c_str(), 0), 0u);
    EXPECT_EQ(g_part_key_prefix->length(), 29u);
    EXPECT_EQ(g_matching_prefix->length(), 34u);
    EXPECT_EQ(g_join_prev, g_colour_key_red);  // one text, one interned name
    EXPECT_NE(g_join_next, g_join_both);
    EXPECT_EQ(tail(out), "fence_main_p1_v1_b_0_9");  // kind 1 writes 0 for key_number_a
    InteractiveObject::write_attachment_text(a, p, n, out);
    EXPECT_EQ(tail(out), "none_main_v1_b_5_9");  // unchanged in attachment keys
    InteractiveObject::write_mode_part_text(assets, a, p, n, out);
    EXPECT_EQ(tail(out), "none_main_p1_v1_b_5_9");

    // Part 0 of kinds 4 and 5 in slots 0 and 10 adds 100 to the variant.
    a.kind = 4;
    a.part_variant[0] = 2;
    const struct {
        int32_t slot, part, v;
    } cases[] = {{10, 0, 103}, {0, 0, 103}, {9, 0, 3}, {10, 1, 1}};
    for (const auto& c : cases) {
        a.slot_index = c.slot;
        EXPECT_EQ(InteractiveObject::part_key_variant(a, c.part), c.v) << c.slot << " " << c.part;
    }
    a.slot_index = 10;
    InteractiveObject::write_part_text(assets, a, p, n, 0, out);
    EXPECT_NE(tail(out).find("_v103_"), std::string::npos);
}

TEST_F(PartKeys, LevelRuleJoinsByNeighbourKindsVariantsAndLevels) {
    add_levels(assets, 0, 0, 0, {1, 3, 5});  // kind 2 uses table 0
    a.kind = p.kind = n.kind = 2;
    a.part_variant[0] = 1;  // level 3
    p.part_variant[0] = 2;  // level 5: 3 <= 5 joins
    n.part_variant[0] = 0;  // level 1: no join
    EXPECT_EQ(interactive_join_name(assets, a, p, n, 0), g_join_prev);
    n.part_variant[0] = 1;  // the same index joins
    EXPECT_EQ(interactive_join_name(assets, a, p, n, 0), g_join_both);
    // Neighbours of another kind do not count...
    p.kind = n.kind = 3;
    EXPECT_EQ(interactive_join_name(assets, a, p, n, 0), g_join_none);
    // ...unless the slot's own variant is -1, equal to the index of a neighbour that does not count.
    a.part_variant[0] = -1;
    EXPECT_EQ(interactive_join_name(assets, a, p, n, 0), g_join_both);
    // Kinds outside 2 to 5 always join both.
    a.kind = 1;
    EXPECT_EQ(interactive_join_name(assets, a, p, n, 0), g_join_both);
}

TEST_F(PartKeys, StepsLinksAndModeLevels) {
    p.step_count = a.step_count = 2;
    p.step_offset[2] = 1.0f;
    EXPECT_FALSE(interactive_steps_match(a, p));
    a.step_count = p.step_count = 0;
    EXPECT_TRUE(interactive_steps_match(a, p));

    // Link -1 on both sides with different part counts: x_link becomes -1 and they link.
    a.kind = p.kind = n.kind = 3;
    p.part_count = 2;
    n.kind = 4;
    EXPECT_EQ(interactive_pick_value(a, p, n), g_join_prev);

    // Mode part level number: 1 + part_count for kinds other than 0 and 1, 1 beyond 3.
    a.mode = 0;
    a.kind = 3;
    a.part_count = 3;
    InteractiveObject::write_mode_part_text_b(assets, a, p, n, out);
    EXPECT_NE(tail(out).find("_l1_"), std::string::npos) << tail(out);
    a.part_count = 2;
    InteractiveObject::write_mode_part_text_b(assets, a, p, n, out);
    EXPECT_NE(tail(out).find("_l3_"), std::string::npos) << tail(out);

    // Mode joins use table 3 column 0 list 0, without the equal-index shortcut.
    add_levels(assets, 3, 0, 0, {4, 2});
    a.mode = p.mode = n.mode = 1;
    a.param_b = 1;  // level 2
    p.param_b = 0;  // level 4: joins
    n.param_b = 7;  // no level
    EXPECT_EQ(interactive_mode_join(assets, a, p, n, &InteractiveObjectDesc::param_b), g_join_prev);
    n.mode = 0;
    n.param_b = 1;
    EXPECT_EQ(interactive_mode_join(assets, a, p, n, &InteractiveObjectDesc::param_b), g_join_prev);
}

TEST_F(PartKeys, ComposedAndMatchingNames) {
    NameHandle* name = interactive_compose_fitting_name(3, 2);
    EXPECT_STREQ(name->c_str(), "bench_end");
    name_release(name);
    name = interactive_compose_name(9, 0);  // outside the table: the empty first name
    EXPECT_STREQ(name->c_str(), "_main");
    name_release(name);

    for (const char* text : {"Kit_3_A", "kit_1_B", "Kit_3_C", "KIT_3_D", "kit_3_E"})
        ASSERT_TRUE(assets.name_list.push(StringPool::instance().intern(text)));
    interactive_matching_name(assets, 2, 2, out);  // the third name holding "_3_"
    EXPECT_EQ(str(out), std::string(g_matching_prefix->c_str()) + "kit_3_d");
    interactive_matching_name(assets, 2, 9, out);
    EXPECT_EQ(str(out), g_matching_prefix->c_str());
}

}  // namespace

namespace {

// The linked part carries the link rule's join and the raw key_number_a (no kind-1 rule); the
// label carries the finish name and param_a + 1; the side links are the fitting part texts.
TEST_F(PartKeys, LinkedPartLabelAndSideLinkKeys) {
    a.kind = p.kind = n.kind = 1;  // "fence"
    a.part_count = p.part_count = 2;
    a.link_index = p.link_index = 3;
    a.key_number_a = 5;
    a.key_number_b = 9;
    n.part_count = 1;  // n's link reads as -1: no join
    InteractiveObject::write_linked_part_text(a, p, n, out);
    EXPECT_EQ(tail(out), "fence_main_linked2_3_r_5_9");
    a.finish_kind = 3;
    a.param_a = 6;
    InteractiveObject::write_label_text(a, out);
    EXPECT_EQ(tail(out), "glass_7");
    a.finish_kind = 9;  // outside the finish table: the empty name
    InteractiveObject::write_label_text(a, out);
    EXPECT_EQ(tail(out), "_7");
    a.kind = 5;
    a.fitting_style = 2;
    a.part_variant[2] = 4;
    InteractiveObject::write_fitting_part_text(a, 2, out);
    EXPECT_EQ(tail(out), "deck_main_p3_seat_v5_b_5_9");
}

}  // namespace
