// The attribute slot list and picker from scripts, over a written definition table, a player
// record and a career state: locks, levels and progress, the listing rules, moves and paging.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "game/data/defs/skill_table.h"
#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"
#include "tests/ui/elements/team_fixture.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/attribute_level_costs.h"
#include "ui/elements/attribute_lists.h"
#include "ui/widgets/ui_item_list.h"

namespace {

// Definitions: id i; groups 0 (ids 1-10), 1 (11-20), 2 (21-30), 3 (31-40), 4 (0 and 41-72) and 7
// (73, a group without limits); category i mod 4; name "a<i>"; an icon name for even ids.
void write_definitions() {
    for (int32_t i = 0; i < SkillTable::kEntries; ++i) {
        SkillDefinition& d = g_skill_table.entries[i];
        d.init_default();
        d.id = static_cast<uint8_t>(i);
        d.class_a = static_cast<uint8_t>(i % 4);
        d.class_b = static_cast<uint8_t>(i == 0 ? 4 : i <= 40 ? (i - 1) / 10 : i == 73 ? 7 : 4);
        std::snprintf(d.name, sizeof d.name, "a%d", i);
        if (i % 2 == 0) std::snprintf(d.alt_name, sizeof d.alt_name, "i%d", i);
    }
}

class AttributeListsTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        write_definitions();
        const std::string table = text_table_file({{"attr_slot_lock", "Opens at"},
                                                   {"attr_level", "Level"},
                                                   {"attr_empty_title", "Empty"},
                                                   {"attr_a41_bowling", "Forty-one"},
                                                   {"attr_a5_bowling", "Five"}});
        ASSERT_TRUE(TextTable::load_bytes(table.data(), int64_t(table.size()), false));
        env_.set(kEnvTextureService, &textures_);
        run("p = PlayerDataRecord(); db = CareerDatabase()");
        run("function ids(panel) local t = {} for i = 1, panel:item_count() do t[panel:attribute_at(i)] = true end"
            " return t end");
    }
    void TearDown() override {
        WidgetFixture::TearDown();
        TextTable::unload();
        for (SkillDefinition& d : g_skill_table.entries) d.init_default();
    }
    FakeTextures textures_;
};

TEST_F(AttributeListsTest, SlotsTakeLocksLevelsAndProgressFromTheCareer) {
    run("for i, pair in ipairs({{11, 2}, {0, 0}, {5, 1}, {80, 0}, {41, 3}, {0, 0}, {0, 0}}) do"
        " p:set_attribute(i, pair[1], pair[2]) end");
    run("db:set_points(50); db:add_level_threshold(100); db:add_level_threshold(10); db:add_level_threshold(40)");
    run("db:set_slot_unlock_level(3, 3); db:set_slot_unlock_level(5, 2)");
    run("db:set_attribute_value(5, 250); db:set_attribute_value(41, 1500)");
    run("l = UiAttributeList(env); l:load_slots(p, true, db)");
    EXPECT_EQ(number("l:item_count()"), 7);
    run("l:select_index(0)");
    EXPECT_TRUE(truth("l.selected_slot.locked and l.selected_slot.forced_lock"));  // lock-first
    run("l:select_index(2)");  // opens at career level 3, 2 reached
    EXPECT_TRUE(truth("l.selected_slot.locked and not l.selected_slot.forced_lock"));
    EXPECT_EQ(text("l.selected_slot.title"), "");  // scripts read no title of a locked slot
    auto* list = object<UiAttributeList>("l", g_ui_attribute_list_class);
    EXPECT_EQ(std::string(list->slot(2)->title->c_str()), "Opens at 4");
    EXPECT_FLOAT_EQ(list->slot(2)->progress, 0.75f);  // 250 lies 150 into the 100-300 level
    run("l:select_index(4)");  // opens at level 2: reached
    EXPECT_TRUE(truth("not l.selected_slot.locked and l.selected_slot.level == 3"));
    EXPECT_EQ(text("l.selected_slot.title"), "Forty-one");
    EXPECT_EQ(text("l.selected_slot.level_text"), "Level 4");
    EXPECT_FLOAT_EQ(static_cast<float>(number("l.selected_slot.progress")), 1.0f);  // at the full sum: clamped
    // Ids of 74 and above use definition 0: an empty slot with no progress bar.
    run("l:select_index(3)");
    EXPECT_TRUE(truth("l.selected_attribute == 0 and l.selected_slot.progress_text == ''"));
    EXPECT_EQ(std::string(list->slot(3)->title->c_str()), "Empty");
    EXPECT_EQ(textures_.live(), 6);  // two lock icons, four empty-slot icons, no icon for id 41
    EXPECT_TRUE(truth("l:select_attribute(41) and l.selected_attribute == 41 and not l:select_attribute(9)"));
    EXPECT_EQ(number("l.selected_definition.id"), 41);
    EXPECT_EQ(number("l:attribute_at(0) + l:attribute_at(8)"), 0);
    // Without the career state nothing is locked and nothing has progress.
    run("l:load_slots(p, true)");
    EXPECT_EQ(textures_.live(), 4);  // the lock icons were given back: only the empty slots' remain
    EXPECT_TRUE(truth("l:select_index(0) and not l.selected_slot.locked and l.selected_slot.progress_text == ''"));
}

TEST_F(AttributeListsTest, SlotMovesWrapAndPageTheFirstRow) {
    run("l = UiAttributeList(env); l:load_slots(p, false); l:set_grid(1, 4, 1.0)");
    struct Case {
        int from, delta;
        bool within;
        int to;
    } cases[] = {{6, 1, false, 0}, {0, -1, false, 6}, {6, 1, true, 0}, {2, 1, true, 3}, {3, -1, true, 2}};
    for (const Case& c : cases) {
        run("l:select_index(" + std::to_string(c.from) + ")");
        run(std::string("l:move(") + std::to_string(c.delta) + ", " + (c.within ? "true" : "false") + ")");
        EXPECT_EQ(number("l:selected_index()"), c.to) << c.from << " by " << c.delta << (c.within ? " within" : "");
    }
    run("l:select_index(5)");
    EXPECT_EQ(number("l.first_row"), 4);  // the page start
    run("l:set_grid(9, 4, 1.0)");
    EXPECT_EQ(number("l.columns_field"), 1);  // only lowered
    run("l:set_grid(0, 4, 1.0)");
    EXPECT_FALSE(truth("l:move(1, false) or l:move(1, true)"));
    auto* list = object<UiAttributeList>("l", g_ui_attribute_list_class);
    EXPECT_EQ(list->visible_range().end, 0);
}

TEST_F(AttributeListsTest, PickerListsWhatTheRoleTypeAndValueAllow) {
    // Role 0 limits {2, 1, 1, 2}: group 1 (two held) and group 2 (one held) are full.
    run("p.role = 0; p.type = 1; for i, id in ipairs({11, 12, 1, 21, 31, 0, 0}) do p:set_attribute(i, id, 0) end");
    run("k = UiAttributePicker(env); k:load_slots(p, 1, 5)");
    EXPECT_EQ(number("k:item_count()"), 1 + 9 + 1 + 9 + 32);  // 0, group 0, the held 11, group 3, group 4
    EXPECT_TRUE(truth("ids(k)[11] and not ids(k)[12] and not ids(k)[1] and ids(k)[0] and not ids(k)[73]"));
    run("k:load_slots(p, 8, 5)");  // a slot outside 1-7 holds nothing
    EXPECT_FALSE(truth("ids(k)[11]"));
    // Types: group 1 for types up to 2, group 2 for 3 and 4; roles outside the table close 0-3.
    run("for i = 1, 7 do p:set_attribute(i, 0, 0) end; p.role = 2");
    struct Case {
        int role, type, count;
        const char* check;
    } cases[] = {
        {2, 0, 63, "ids(k)[15] and not ids(k)[25]"},
        {2, 3, 63, "ids(k)[25] and not ids(k)[15]"},
        {2, 5, 53, "not ids(k)[15] and not ids(k)[25]"},
        {7, 0, 33, "ids(k)[41] and not ids(k)[5]"},
    };
    for (const Case& c : cases) {
        run("p.role = " + std::to_string(c.role) + "; p.type = " + std::to_string(c.type) + "; k:load_slots(p, 1, 5)");
        EXPECT_EQ(number("k:item_count()"), c.count) << c.role << "/" << c.type;
        EXPECT_TRUE(truth(c.check)) << c.check;
    }
    // The career's least values bar low values, except for the held attribute; levels come from
    // the accumulated values (at or above the sum of the five costs: level 1).
    run("p.role = 2; p.type = 0; db:set_minimum_value(2, 45, 9); db:set_minimum_value(2, 46, 9)");
    run("db:set_attribute_value(42, 1500); db:set_attribute_value(44, 150); p:set_attribute(3, 46, 0)");
    run("k:load_slots(p, 3, 5, db)");
    EXPECT_TRUE(truth("not ids(k)[45] and ids(k)[46]"));
    auto* picker = object<UiAttributePicker>("k", g_ui_attribute_picker_class);
    auto level_of = [&](int32_t id) {
        for (const auto& e : picker->entries)
            if (e->attribute == id) return std::string(e->level_text->c_str());
        return std::string("absent");
    };
    EXPECT_EQ(level_of(42), "Level 1");
    EXPECT_EQ(level_of(44), "Level 2");
    EXPECT_EQ(level_of(0), "");  // id 0 has no level
    EXPECT_TRUE(truth("k:select_attribute(44) and k.selected_attribute == 44 and k.selected_definition.id == 44"));
    run("k:set_grid(8, 2)");
    EXPECT_EQ(number("k.columns_field"), 6);
    run("k:select_index(13)");
    EXPECT_EQ(number("k.first_row"), 2);  // row 2 starts the second page of two rows
    run("k:clear_entries()");
    EXPECT_EQ(textures_.live(), 0);
    EXPECT_TRUE(truth("k.selected_definition == nil and k.selected_attribute == 0"));
}

}  // namespace
