#include <gtest/gtest.h>

#include <cstring>

#include "game/bindings/entry_list_script.h"
#include "tests/support/script_fixture.h"

namespace {

EntryRecord entry_with(uint32_t id, const char* label) {
    EntryRecord e{};
    e.reset();
    e.source_id = id;
    std::strncpy(e.header.label_a, label, sizeof e.header.label_a - 1);
    e.main_values.set_value("weight", float(id));
    return e;
}

TEST(TextEntryListOps, InsertSetAndClear) {
    TextEntryList list{};
    list.init();
    ASSERT_TRUE(list.append_copy(entry_with(1, "one")));
    // Inserting at 0 moves the old entry to the second slot.
    ASSERT_NE(list.insert_copy(entry_with(2, "two"), 0), nullptr);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.entries[0].source_id, 2u);
    EXPECT_EQ(list.entries[1].source_id, 1u);
    EXPECT_EQ(list.entries[1].main_values.value_of("weight"), 1.0f);
    // A full list opens no slot and keeps its entries.
    EXPECT_FALSE(list.append_copy(entry_with(3, "three")));
    EXPECT_EQ(list.insert_copy(entry_with(3, "three"), 1), nullptr);
    EXPECT_EQ(list.entries[1].source_id, 1u);
    // Inserting one of the list's own entries copies it before the slots move.
    list.count = 1;
    ASSERT_NE(list.insert_copy(list.entries[0], 0), nullptr);
    EXPECT_EQ(list.entries[0].source_id, 2u);
    EXPECT_EQ(list.entries[1].source_id, 2u);
    // set keeps the slot's option value when the source has none, takes the rest.
    list.entries[1].header.option_value = 42;
    list.entries[1].header.option_set = 1;
    EntryRecord src = entry_with(9, "nine");
    src.main_values.byte_count = 5000;  // cut to the blob's capacity
    ASSERT_TRUE(list.set_at(1, src));
    EXPECT_EQ(list.entries[1].source_id, 9u);
    EXPECT_EQ(list.entries[1].header.option_value, 42);
    EXPECT_EQ(list.entries[1].main_values.byte_count, PropertyBlob::kCapacity);
    EXPECT_STREQ(list.entries[1].header.label_a, "nine");
    EXPECT_FALSE(list.set_at(2, src));
    EXPECT_FALSE(list.set_at(-1, src));
    list.clear();
    EXPECT_EQ(list.count, 0);
    for (const EntryRecord& e : list.entries) {
        EXPECT_EQ(e.main_values.byte_count, 0);
        EXPECT_EQ(e.more_values.byte_count, 0);
    }
}

class EntryListScript : public ScriptFixture {};

TEST_F(EntryListScript, BoxViewAndList) {
    run("box = EntryListBox() view = box.content list = view.list");
    EXPECT_EQ(number("view.count"), 0);
    EXPECT_EQ(number("#list.items"), 0);
    // append copies: a later change to the argument does not reach the list.
    run("e = EntryRecord() e.r_value = 5 ok1 = list:append(e) e.r_value = 6 ok2 = list:append(e) e.r_value = 7");
    EXPECT_TRUE(truth("ok1 and ok2"));
    EXPECT_EQ(number("list.count"), 2);
    EXPECT_EQ(number("list:get(1).r_value"), 5);
    EXPECT_EQ(number("list:at(2).r_value"), 6);
    EXPECT_FALSE(truth("list:append(e)"));
    EXPECT_FALSE(truth("list:insert(e, 1)"));
    EXPECT_EQ(number("view.count"), 2);
    // get outside 1..count is nil; set outside is an argument error.
    EXPECT_TRUE(truth("list:get(0) == nil and list:get(3) == nil"));
    EXPECT_NE(run_error("list:set(3, e)").find("out of range"), std::string::npos);
    run("list:set(2, e)");
    EXPECT_EQ(number("list:get(2).r_value"), 7);
    // iterate yields 1, 2 and stops.
    run("keys = {} for k, v in list:iterate() do keys[#keys + 1] = k * 10 + v.r_value end");
    EXPECT_EQ(number("#keys"), 2);
    EXPECT_EQ(number("keys[1]"), 15);
    EXPECT_EQ(number("keys[2]"), 27);
    EXPECT_EQ(number("list.items[2].r_value"), 7);
    // insert at 1 moves the old entry to slot 2.
    run("list:clear()");
    EXPECT_EQ(number("list.count"), 0);
    run("e.r_value = 1 list:append(e) e.r_value = 2 ok = list:insert(e, 1)");
    EXPECT_TRUE(truth("ok"));
    EXPECT_EQ(number("list:get(1).r_value"), 2);
    EXPECT_EQ(number("list:get(2).r_value"), 1);
    EXPECT_NE(run_error("list:insert(e, 4)").find("out of range"), std::string::npos);
    EXPECT_FALSE(run_error("list:append(box)").empty());
    // A list given to a view is copied into it.
    run("other = TextEntryList() other:append(e) box.content.list = other other:clear()");
    EXPECT_EQ(number("box.content.count"), 1);
    EXPECT_EQ(number("box.content.list:get(1).r_value"), 2);
    // A record's list is edited in place.
    run("r = MatchRecord() rl = TextEntryList.of_record(r) rl:append(e) rl:get(1).r_value = 12");
    EXPECT_EQ(number("TextEntryList.of_record(r).count"), 1);
    EXPECT_EQ(number("TextEntryList.of_record(r):get(1).r_value"), 12);
}

}  // namespace
