// Slot items, caption items, the caption holder and the slot row list: equality answers, text
// storage, where the row places new items, rebuilding the row from a record table, and the row's
// two commands.
#include <gtest/gtest.h>

#include <string>

#include "objects/core/fw_assert.h"
#include "tests/ui/viewmodels/view_model_fixtures.h"
#include "ui/viewmodels/holder_list.h"
#include "ui/viewmodels/section_models.h"

namespace {

template <typename T, typename... A>
FwPtr<T> make(A&&... args) {
    return FwPtr<T>::adopt(fw_new<T>(static_cast<A&&>(args)...));
}
template <typename T, typename... A>
FwPtr<SlotItem> slot(A&&... args) {
    return FwPtr<SlotItem>::adopt(fw_new<T>(static_cast<A&&>(args)...));
}

// The kinds of a row, one letter each: P placeholder, B blank, M marker, N number, T text, C counted.
std::string kinds(const ViewModelList& list) {
    static const char kLetters[] = "PBMNTC";
    std::string out;
    for (uint32_t i = 0; i < list.count(); ++i) out += kLetters[static_cast<int>(list.item(i)->kind_code())];
    return out;
}

TEST(SlotItems, EqualityByValueTextFlagAndCount) {
    struct Case {
        FwPtr<SlotItem> a, b;
        bool equal;
    };
    const Case cases[] = {
        {slot<NumberSlotItem>(4), slot<NumberSlotItem>(4), true},
        {slot<NumberSlotItem>(4), slot<NumberSlotItem>(5), false},
        {slot<TextSlotItem>("ab", true), slot<TextSlotItem>("ab", true), true},
        {slot<TextSlotItem>("ab", true), slot<TextSlotItem>("ab", false), false},
        {slot<TextSlotItem>("ab", true), slot<TextSlotItem>("abc", true), false},
        {slot<TextSlotItem>("ab", true), slot<TextSlotItem>("ac", true), false},
        {slot<CountedTextSlotItem>(2, "ab", false), slot<CountedTextSlotItem>(2, "ab", false), true},
        {slot<CountedTextSlotItem>(2, "ab", false), slot<CountedTextSlotItem>(3, "ab", false), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a->equals(c.b.get()), c.equal);
}

TEST(SlotItems, LongTextOnTheHeapAndMembersByName) {
    const std::string thirty(30, 'x');
    auto item = make<CountedTextSlotItem>(7, thirty.c_str(), true);
    EXPECT_EQ(std::string(item->text.c_str()), thirty);
    EXPECT_FALSE(item->text.is_inline());
    // The number member bears one name in both number-carrying classes.
    FwMemberRecord* counted = fw_type_find_member(item->get_type(), fw_symbol_from_name(SlotItem::kValueMember));
    auto number = make<NumberSlotItem>(9);
    FwMemberRecord* plain = fw_type_find_member(number->get_type(), fw_symbol_from_name(SlotItem::kValueMember));
    ASSERT_NE(counted, nullptr);
    ASSERT_NE(plain, nullptr);
    // Every class answers a distinct kind code.
    auto p = make<SlotPlaceholderItem>();
    auto b = make<BlankSlotItem>();
    auto m = make<MarkerSlotItem>();
    auto t = make<TextSlotItem>("a", false);
    const int codes[] = {int(p->kind_code()), int(b->kind_code()), int(m->kind_code()), int(number->kind_code()),
                         int(t->kind_code()), int(item->kind_code())};
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j) EXPECT_NE(codes[i], codes[j]);
}

TEST(CaptionItems, TextsChoiceAndTypeChain) {
    const std::string thirty(30, 'k');
    auto item = make<CaptionChoiceItem>(thirty.c_str(), "shown", 20);
    EXPECT_EQ(std::string(item->get_caption_key()), thirty);
    EXPECT_STREQ(item->get_caption_text(), "shown");
    EXPECT_EQ(item->get_choice(), 20);  // no range check
    EXPECT_EQ(item->get_type(), CaptionChoiceItem::type());
    EXPECT_NE(fw_dynamic_cast(CaptionItem::type(), item.get()), nullptr);
    EXPECT_NE(fw_dynamic_cast(CaptionItemAlt::type(), item.get()), nullptr);
    // The choice member's getter boxes the value as given.
    FwMemberRecord* choice = fw_type_find_member(item->get_type(), fw_symbol_from_name(CaptionItem::kChoiceMember));
    ASSERT_NE(choice, nullptr);

    ChangeLog log;
    log.watch(item.get());
    item->set_caption_text("shown");  // the same text raises again
    item->set_caption_key("k");
    item->set_choice(3);
    EXPECT_EQ(log.take(), (std::vector<std::string>{CaptionItem::kTextMember, CaptionItem::kKeyMember,
                                                    CaptionItem::kChoiceMember}));
    EXPECT_STREQ(item->get_caption_key(), "k");
}

TEST(SlotList, SetCountGivesFreshBlanks) {
    auto list = make<ViewModelList>();
    EXPECT_EQ(list->slot_count, -1);
    list->set_count(6);
    EXPECT_EQ(kinds(*list), "BBBBBB");
    FwObject* first = list->item(0);
    first->add_ref();
    list->add_item(fw_new<NumberSlotItem>(1));
    EXPECT_EQ(list->cursor, 0);
    list->set_count(2);
    EXPECT_EQ(kinds(*list), "BB");
    EXPECT_EQ(list->cursor, -1);
    EXPECT_NE(list->item(0), first);  // replaced, not reused
    first->release();
    // A negative count acts as 0: the row empties, nothing is reported.
    const int64_t reports = fw_assert_count();
    list->set_count(-3);
    EXPECT_EQ(list->count(), 0u);
    EXPECT_EQ(fw_assert_count(), reports);
}

TEST(SlotList, AddItemPlacesAtTheCursor) {
    auto list = make<ViewModelList>();
    list->set_count(6);
    list->add_item(fw_new<NumberSlotItem>(1));  // takes a slot: replaces item 0
    EXPECT_EQ(kinds(*list), "NBBBBB");
    list->add_item(fw_new<TextSlotItem>("x", false));  // advances without a slot: inserted
    EXPECT_EQ(kinds(*list), "NTBBBBB");
    EXPECT_EQ(list->cursor, 1);
    list->add_item(fw_new<MarkerSlotItem>());  // neither: appended at the end
    EXPECT_EQ(kinds(*list), "NTBBBBBM");
    list->add_item(fw_new<TextSlotItem>("y", true));  // the marker goes, the slot is taken
    EXPECT_EQ(kinds(*list), "NTTBBBB");
    EXPECT_EQ(list->cursor, 2);

    // With the cursor on the last item anything is appended.
    auto full = make<ViewModelList>();
    full->set_count(1);
    full->add_item(fw_new<NumberSlotItem>(1));
    full->add_item(fw_new<NumberSlotItem>(2));
    EXPECT_EQ(kinds(*full), "NN");
    EXPECT_EQ(full->cursor, 1);
}

TEST(SlotList, SyncFromTableKeepsEqualItems) {
    auto list = make<ViewModelList>();
    list->set_count(6);
    SlotRecordTable table;
    ASSERT_TRUE(table.add(0, 0, 0, 0, 7));  // number 7, takes a slot
    ASSERT_TRUE(table.add(0, 0, 1, 1, 3));  // kind 1: counted text, count 2, no slot of its own
    ASSERT_TRUE(table.add(0, 0, 3, 0, 0));  // kind 3, count 0: plain text taking a slot
    list->sync_from_table(table);
    EXPECT_EQ(kinds(*list), "NCTBBBB");
    EXPECT_EQ(static_cast<CountedTextSlotItem*>(list->item(1))->count, 2);
    FwObject* before[7];
    for (uint32_t i = 0; i < 7; ++i) before[i] = list->item(i);
    list->sync_from_table(table);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(list->item(i), before[i]) << i;
    table.records[0].second = 8;
    list->sync_from_table(table);
    EXPECT_NE(list->item(0), before[0]);
    EXPECT_EQ(static_cast<NumberSlotItem*>(list->item(0))->value, 8);
    EXPECT_EQ(list->item(1), before[1]);

    // More slot-taking records than slots: no blanks, and the sync ends.
    SlotRecordTable many;
    for (int i = 0; i < 8; ++i) many.add(0, 0, 0, 0, i);
    list->sync_from_table(many);
    EXPECT_EQ(kinds(*list), "NNNNNNNN");
    // A shorter table trims the row; a selector above 1 is a marker.
    SlotRecordTable one;
    one.add(2, 0, 0, 0, 0);
    list->set_count(2);
    list->sync_from_table(one);
    EXPECT_EQ(kinds(*list), "MBB");
}

TEST(SlotList, RecordTableHoldsTwenty) {
    SlotRecordTable table;
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(table.add(0, 0, 0, 0, i));
    EXPECT_FALSE(table.add(0, 0, 0, 0, 99));
    EXPECT_EQ(table.count, 20);
    EXPECT_EQ(table.records[19].second, 19);
}

TEST(SlotList, Commands) {
    auto list = make<ViewModelList>();
    struct Case {
        FwObject* parameter;
        int32_t count;  // -1: unchanged
    } const cases[] = {
        {fw_box_float(2.5f), 3},
        {fw_box_float(1.4f), 1},
        {fw_box_float(-2.5f), -3},
        {fw_box_int(4), -1},
        {nullptr, -1},
    };
    for (const Case& c : cases) {
        list->slot_count = -1;
        list->set_count_command->execute(c.parameter);
        EXPECT_EQ(list->slot_count, c.count);
        if (c.parameter) c.parameter->release();
    }
    list->set_count(2);
    list->set_item_kind(7);
    list->add_item_command->execute(nullptr);
    EXPECT_EQ(kinds(*list), "BB");
    list->set_item_kind(2);
    list->set_item_number(3);
    list->set_item_text("zz");
    list->add_item_command->execute(nullptr);
    EXPECT_EQ(kinds(*list), "CBB");
    auto* counted = static_cast<CountedTextSlotItem*>(list->item(0));
    EXPECT_EQ(counted->count, 3);
    EXPECT_STREQ(counted->text.c_str(), "zz");
    EXPECT_FALSE(counted->flag);
}

TEST(Holder, StartsEmptyAndReleasesItsItems) {
    auto holder = make<ViewModelHolder>();
    ASSERT_NE(holder->caption_items(), nullptr);
    EXPECT_EQ(holder->caption_items()->count(), 0u);
    CaptionItem* item = fw_new<CaptionItem>("", "a");
    holder->caption_items()->add(item);
    EXPECT_EQ(item->ref_count(), 2);
    holder.reset();
    // The holder's collection held the only other reference.
    EXPECT_EQ(item->ref_count(), 1);
    item->release();
}

}  // namespace
