// The root view model: its tree after construction, the order of its notifications, its commands,
// the caption queue and popups over fixed update steps, the status signal, the slot row and detach.
#include <gtest/gtest.h>

#include <cstring>

#include "objects/core/fw_assert.h"
#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"
#include "tests/ui/viewmodels/view_model_fixtures.h"
#include "ui/viewmodels/root_model.h"

namespace {

using Names = std::vector<std::string>;
using R = ViewModelRoot;

// Each call builds a separate root, and adopt takes over the use that fw_new hands out. The root
// goes away with its pointer, so no queue, timer or popup state carries over into the next test.
FwPtr<R> make_root() { return FwPtr<R>::adopt(fw_new<R>()); }

// The counts belong together: captions are numbered 0 to 17 with one holder per number, so a
// resting caption of 18 lies one past the last holder and stands for no caption. A change to the
// number of captions has to move both. The six slots start as blank items, not as an empty row.
TEST(Root, NewRootTree) {
    auto root = make_root();
    EXPECT_EQ(root->caption, 0);
    EXPECT_EQ(root->resting_caption, 18);
    EXPECT_EQ(root->list_slot_count, 6);
    ASSERT_NE(root->slot_list.get(), nullptr);
    ASSERT_EQ(root->slot_list->count(), 6u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(root->slot_list->item(i)->kind_code(), SlotItemKind::kBlank);
    ASSERT_EQ(root->caption_holders->count(), 18u);
    for (int32_t i = 0; i < 18; ++i) EXPECT_EQ(root->holder(i)->caption_items()->count(), 0u);
    // flag_c and flag_d start true. The set_flag test further down relies on this: it passes false
    // first, so flag_d really has to change.
    const bool flags[] = {root->flag_a, root->paused, root->flag_b, root->flag_c, root->flag_d, root->flag_e, root->flag_f};
    const bool expected[] = {false, false, false, true, true, false, false};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(flags[i], expected[i]) << i;
    EXPECT_FALSE(root->signal_on);
    EXPECT_FALSE(root->signal_latched);
    ASSERT_EQ(root->section_list->count(), 2u);
    EXPECT_EQ(root->section_list->at(0), root->section_a.get());
    EXPECT_EQ(root->section_list->at(1), root->section_b.get());
    // Both entries belong to section A and the detail to section B. The root's accessors return
    // the sections' own objects, so a write through entry_a() is a write into section A.
    EXPECT_EQ(root->entry_a(), root->section_a->entry(0));
    EXPECT_EQ(root->entry_b(), root->section_a->entry(1));
    EXPECT_EQ(root->detail(), root->section_b->detail());
    for (const auto& c : root->commands) EXPECT_NE(c.get(), nullptr);
}

// A mode change raises the state of the mode being left and of the one being entered, not those of
// all modes: 0 to 3 gives Mode0State and Mode3State, and setting 3 again raises nothing. take()
// also empties the log, so each check sees just the names raised since the previous one.
TEST(Root, DisplayModeRaisesTheChangedStates) {
    auto root = make_root();
    ChangeLog log;
    log.watch(root.get());
    root->set_display_mode(3);
    EXPECT_EQ(log.take(), (Names{"Mode0State", "Mode3State"}));
    root->set_display_mode(3);
    EXPECT_TRUE(log.take().empty());
    // The raised name must also resolve to a member of the type, or a listener could not read the
    // state it was told about. The state reads 2 for the active mode and 0 for an inactive one.
    FwMemberRecord* state = fw_type_find_member(R::type(), fw_symbol_from_name("Mode3State"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(root->get_mode_state<3>(), 2);
    EXPECT_EQ(root->get_mode_state<0>(), 0);
    struct Case {
        uint8_t code;
        // Codes are not modes: 2 and 3 both lead to mode 2, and 7 gives mode 0. The run starts
        // from mode 3, so the first row is a real change, while the last row keeps the 0 that code
        // 7 left.
        int32_t mode;
    } const cases[] = {{1, 1}, {2, 2}, {3, 2}, {7, 0}, {0, 0}};
    for (const Case& c : cases) {
        root->set_mode_code(c.code);
        EXPECT_EQ(root->display_mode, c.mode) << int(c.code);
    }
}

TEST(Root, SettersAndCommands) {
    auto root = make_root();
    ChangeLog log;
    log.watch(root.get());
    root->set_caption(0);  // equal: nothing
    root->set_popup_a(0);  // equal: still raised
    EXPECT_EQ(log.take(), (Names{R::kPopupAMember}));

    // Starting at 16 puts the stepping command next to the end of the range: the first run gives
    // 17, the last caption, and the second wraps to 0 instead of reaching 18.
    root->set_caption(16);
    root->commands[4]->execute(nullptr);
    EXPECT_EQ(root->caption, 17);
    root->commands[4]->execute(nullptr);
    EXPECT_EQ(root->caption, 0);
    log.take();
    // This command flips popup C, so two runs end at 0 again. The two notifications prove that it
    // opened in between.
    root->commands[5]->execute(nullptr);
    root->commands[5]->execute(nullptr);
    EXPECT_EQ(root->popup_c, 0);
    EXPECT_EQ(log.take(), (Names{R::kPopupCMember, R::kPopupCMember}));
    root->commands[0]->execute(nullptr);
    EXPECT_EQ(root->popup_a, 1);
    EXPECT_EQ(root->popup_a_timer, 0.0f);  // commands leave the timers alone
    root->commands[2]->execute(nullptr);
    EXPECT_EQ(root->popup_a, 0);

    // The list slot count resizes only on a change.
    FwObject* first = root->slot_list->item(0);
    // A rebuilt row would also count six items, so the test compares the first item itself to see
    // that an equal count leaves the row alone.
    root->set_list_slot_count(6);
    EXPECT_EQ(root->slot_list->item(0), first);
    root->set_list_slot_count(4);
    EXPECT_EQ(root->slot_list->count(), 4u);
}

// The root announces TextD before the record stores the text. A root handler that reads the text
// back still gets the initial "-", while the record's handler runs after the store and gets "new".
// A listener that needs the new value has to sit on the record.
TEST(Root, TextDRaisesTheRootBeforeTheRecord) {
    auto root = make_root();
    std::vector<std::string> order;
    // The handler reads the text while it runs, so each recorded line holds both the order of the
    // calls and the value visible at that moment.
    struct Watcher {
        std::vector<std::string>* order;
        R* root;
        const char* prefix;
        void on(FwObject*, const FwSymbol* name) {
            order->push_back(std::string(prefix) + fw_symbol_text(*name) + "=" + root->get_text_d());
        }
    } on_root{&order, root.get(), "root:"}, on_record{&order, root.get(), "record:"};
    root->property_changed.add(FwNamedPropertyChangedHandler::member<&Watcher::on>(&on_root));
    root->record()->property_changed.add(FwNamedPropertyChangedHandler::member<&Watcher::on>(&on_record));
    root->set_text_d("new");
    EXPECT_EQ(order, (Names{"root:TextD=-", "record:TextD=new"}));
}

// With one-second steps the first queued caption appears on update 1 and the next ones six updates
// apart, on 7 and 13. On update 19 the queue is empty and the root falls back to the resting
// caption 2, which then stays without further notifications up to step 25.
TEST(Root, CaptionQueueOverFixedSteps) {
    auto root = make_root();
    root->show_caption_text(2, "two");
    root->show_caption_text(5, "five");
    root->show_caption_text(7, "seven");
    EXPECT_EQ(root->resting_caption, 2);  // only indexes up to 3 rest
    // The holder is filled when the caption is queued, not when its turn comes: the text is
    // already there before the first update.
    EXPECT_STREQ(static_cast<CaptionItem*>(root->holder(5)->caption_items()->at(0))->get_caption_text(), "five");
    ChangeLog log;
    log.watch(root.get());
    // Each entry packs the step and the caption into one number, step * 100 + caption, so 705
    // means that caption 5 appeared on step 7. This works because captions stay below 100.
    std::vector<int> shown_at;
    for (int step = 1; step <= 25; ++step) {
        root->update(1.0f);
        if (!log.take().empty()) shown_at.push_back(step * 100 + root->caption);
    }
    EXPECT_EQ(shown_at, (std::vector<int>{102, 705, 1307, 1902}));

    // Refilling a holder replaces its items; an index outside 0-17 is reported and queues nothing.
    root->show_caption_text(5, "again");
    EXPECT_EQ(root->holder(5)->caption_items()->count(), 1u);
    // Both counters are read after the refill, which queues a caption itself, so the comparisons
    // below cover the two refused indexes alone.
    const size_t queued = root->queued_captions();
    const int64_t reports = fw_assert_count();
    root->show_caption_text(18, "x");
    root->show_caption_text(-1, "x");
    EXPECT_EQ(fw_assert_count(), reports + 2);
    EXPECT_EQ(root->queued_captions(), queued);
}

// show_record_choices writes the record and opens popup A for five seconds. Captions can be queued
// meanwhile, but the queue does not advance while the popup is open.
TEST(Root, CaptionsWaitForPopupsAndPausedStepsOnlyPoll) {
    auto root = make_root();
    root->show_record_choices(1, 2, 3);
    EXPECT_EQ(root->record()->choice_b, 2);
    EXPECT_EQ(root->popup_a, 1);
    root->show_caption_text(9, "nine");
    // Four updates use up four of the five seconds, so the popup is still open and caption 9 is
    // still waiting.
    for (int i = 0; i < 4; ++i) root->update(1.0f);
    EXPECT_EQ(root->caption, 0);
    EXPECT_EQ(root->popup_a, 1);
    root->update(1.0f);  // popup A's five seconds end
    EXPECT_EQ(root->popup_a, 0);
    EXPECT_EQ(root->caption, 0);
    // The update that closed the popup did not take a caption as well; that is left to the next
    // running update. Pausing here shows that a paused update leaves the queue alone even with no
    // popup in the way.
    root->paused = true;
    root->update(1.0f);
    EXPECT_EQ(root->caption, 0);
    root->paused = false;
    root->update(1.0f);
    EXPECT_EQ(root->caption, 9);

    // The triple and list captions fill their holders; missing choices read 0.
    root->show_caption_triple("a", "b", "c", 4);
    // The choice passed with a triple goes to the first item alone. The three items have different
    // types, so the order of the collection matters to whoever casts them.
    FwCollection* triple = root->holder(R::kTripleHolder)->caption_items();
    ASSERT_EQ(triple->count(), 3u);
    EXPECT_EQ(triple->at(0)->get_type(), CaptionChoiceItem::type());
    EXPECT_EQ(triple->at(1)->get_type(), CaptionItemAlt::type());
    EXPECT_STREQ(static_cast<CaptionItem*>(triple->at(2))->get_caption_text(), "c");
    // The test keeps its own uses of the interned names across show_caption_list and releases them
    // at the end. Two names with one choice give the items the choices 6 and 0.
    NameHandle* names[2] = {StringPool::instance().intern("one"), StringPool::instance().intern("two")};
    const int32_t choices[1] = {6};
    root->show_caption_list(names, 2, choices, 1);
    FwCollection* list = root->holder(R::kListHolder)->caption_items();
    ASSERT_EQ(list->count(), 2u);
    EXPECT_EQ(static_cast<CaptionChoiceItem*>(list->at(0))->choice, 6);
    EXPECT_EQ(static_cast<CaptionChoiceItem*>(list->at(1))->choice, 0);
    EXPECT_STREQ(static_cast<CaptionItem*>(list->at(1))->get_caption_text(), "two");
    for (NameHandle* n : names) name_release_and_clear(n);
}

// Without s, t or u the two codes are q and r unchanged. With q at 2, the row with s gives 11 and
// the row with t gives 10. In the last row u leaves q at 4 and turns the second code from 3 into
// 12. code_flag is the inverse of p.
TEST(Root, DetailCodes) {
    struct Case {
        bool p;
        int32_t q, r;
        bool s, t, u;
        int32_t code, second;
    } const cases[] = {
        {false, 1, 3, false, false, false, 1, 3},
        {false, 2, 3, false, false, false, 2, 3},
        {true, 2, 3, true, false, false, 11, 3},
        {false, 2, 3, false, true, false, 10, 3},
        {true, 4, 3, false, false, true, 4, 12},
    };
    for (const Case& c : cases) {
        auto root = make_root();
        // Popup C is opened first so that the later 0 proves that showing the codes closes it when
        // popup B opens.
        root->set_popup_c(1);
        root->show_detail_codes(c.p, c.q, c.r, c.s, c.t, c.u);
        EXPECT_EQ(root->detail()->code_1, c.code);
        EXPECT_EQ(root->detail()->code_2, c.second);
        EXPECT_EQ(root->detail()->code_flag, c.p ? 0 : 1);
        EXPECT_EQ(root->popup_b, 1);
        EXPECT_EQ(root->popup_c, 0);
        EXPECT_EQ(root->popup_b_timer, 5.0f);
    }
}

// A reading of 0 opens nothing. Passing false multiplies the value by kUnitFactor before storing
// it, and passing true stores it as it is, so 3 stays 3. With popup B open the reading is still
// stored, but popup C stays closed.
TEST(Root, ReadingsAboveZeroOnly) {
    auto root = make_root();
    root->show_reading(0.0f, true);
    EXPECT_EQ(root->detail()->reading, 0.0f);
    EXPECT_EQ(root->popup_c, 0);
    root->show_reading(2.0f, false);
    EXPECT_FLOAT_EQ(root->detail()->reading, 2.0f * R::kUnitFactor);
    EXPECT_EQ(root->popup_c, 1);
    auto busy = make_root();
    busy->show_detail_codes(true, 1, 1, false, false, false);
    busy->show_reading(3.0f, true);
    EXPECT_EQ(busy->detail()->reading, 3.0f);
    EXPECT_EQ(busy->popup_c, 0);  // popup B keeps priority
}

// An unlatched signal is switched on and off within the same call, which is why SignalOn is raised
// twice and reads false afterwards. The status and the latch are raised before it, so a listener
// on SignalOn can already read both.
TEST(Root, StatusSignalAndConfirmation) {
    auto root = make_root();
    ChangeLog log;
    log.watch(root.get());
    root->raise_signal(3, false);
    EXPECT_EQ(log.take(), (Names{R::kStatusMember, R::kSignalLatchedMember, R::kSignalOnMember, R::kSignalOnMember}));
    EXPECT_FALSE(root->signal_on);
    EXPECT_EQ(root->hold_timer, 5.0f);
    // The hold keeps every other timer still.
    root->show_caption_text(4, "held");
    // Five updates run down the hold. The queue gets its turn on the sixth, where the caption
    // appears.
    for (int i = 0; i < 5; ++i) root->update(1.0f);
    EXPECT_EQ(root->caption, 0);
    root->update(1.0f);
    EXPECT_EQ(root->caption, 4);

    root->raise_signal(2, true);
    EXPECT_TRUE(root->signal_on);
    EXPECT_TRUE(root->signal_latched);
    FwCommand* on = root->commands[6].get();
    FwCommand* off = root->commands[7].get();
    EXPECT_FALSE(on->can_execute(nullptr));
    EXPECT_TRUE(off->can_execute(nullptr));
    int announced = 0;
    // One counter listens on both commands. A flip of signal_on changes what both of them allow,
    // so it counts two announcements: 2 after switching off, 4 after switching on again.
    struct Counter {
        int* n;
        void on(FwObject*) { *n += 1; }
    } counter{&announced};
    on->can_execute_changed.add(FwDelegate<void(FwObject*)>::member<&Counter::on>(&counter));
    off->can_execute_changed.add(FwDelegate<void(FwObject*)>::member<&Counter::on>(&counter));
    off->execute(nullptr);
    EXPECT_FALSE(root->signal_on);
    EXPECT_EQ(announced, 2);
    EXPECT_TRUE(on->can_execute(nullptr));
    on->execute(nullptr);  // still latched: stays on
    EXPECT_TRUE(root->signal_on);
    EXPECT_EQ(announced, 4);
    // The off command left the latch set, which let the on command hold. clear_signal drops the
    // latch as well, so the same on command now ends switched off.
    root->clear_signal();
    EXPECT_FALSE(root->signal_on);
    EXPECT_FALSE(root->signal_latched);
    on->execute(nullptr);  // not latched: a pulse
    EXPECT_FALSE(root->signal_on);
}

TEST(Root, SlotItemsByCode) {
    auto root = make_root();
    // A slot count of 0 makes reset_slots leave an empty row, so the single item found after each
    // call is the one that add_slot_item made.
    root->set_list_slot_count(0);
    struct Case {
        int32_t a, b, kind;
        SlotItemKind made;
        int32_t number;
    } const cases[] = {
        {3, 3, 1, SlotItemKind::kText, 0},
        {5, 3, 1, SlotItemKind::kCountedText, 2},
        {-1, 0, 9, SlotItemKind::kMarker, 0},
        {0, 0, 0, SlotItemKind::kNumber, 0},
        {4, 0, 3, SlotItemKind::kCountedText, 4},
        {1, 0, 4, SlotItemKind::kText, 0},
    };
    for (const Case& c : cases) {
        root->reset_slots();
        root->add_slot_item(c.a, c.b, 0, c.kind);
        ASSERT_EQ(root->slot_list->count(), 1u);
        SlotItem* item = root->slot_list->item(0);
        EXPECT_EQ(item->kind_code(), c.made) << c.a << "," << c.b << "," << c.kind;
        // The counted item carries a minus b: 5 - 3 gives 2 and 4 - 0 gives 4. Equal values of 3
        // give a plain text item instead. The number column matters just for the counted and
        // number rows.
        if (c.made == SlotItemKind::kCountedText) {
            EXPECT_EQ(static_cast<CountedTextSlotItem*>(item)->count, c.number);
        }
        if (c.made == SlotItemKind::kNumber) {
            EXPECT_EQ(static_cast<NumberSlotItem*>(item)->value, c.number);
        }
    }
}

// reset_fields removes the items but keeps list_slot_count at 6, and that kept count lets
// reset_slots build the row again. Texts become empty strings, not the "-" that a new root starts
// with.
TEST(Root, ResetFieldsEmptiesTheRowAndResetSlotsRestoresIt) {
    auto root = make_root();
    root->set_entry_a_pair(157, 125, false);
    root->set_detail_group(1, 2, "g", false);
    root->set_text_d("d");
    root->reset_fields();
    EXPECT_EQ(root->display_mode, 4);
    EXPECT_EQ(root->slot_list->count(), 0u);
    EXPECT_EQ(root->list_slot_count, 6);
    EXPECT_STREQ(root->get_text_d(), "");
    EXPECT_STREQ(root->entry_a()->figures[0].c_str(), "");
    EXPECT_STREQ(root->detail()->get_group_1_text(), "");
    root->reset_slots();
    EXPECT_EQ(root->slot_list->count(), 6u);
}

TEST(Root, FillSampleContent) {
    auto root = make_root();
    TestResources images;
    ChangeLog log;
    log.watch(root.get());
    root->fill_sample();  // no image service: everything but the images
    EXPECT_STREQ(root->section_a->get_title_text(), "Home Eleven");
    EXPECT_EQ(root->section_a->pending_a, nullptr);
    EXPECT_EQ(log.take(), (Names{"Mode0State", "Mode2State"}));  // the number is set silently

    // The mode goes back to 0 so that the second fill has to set 2 again.
    root->resource_service = &images;
    root->set_display_mode(0);
    root->fill_sample();
    ViewModelSection* a = root->section_a.get();
    ViewModelSection* b = root->section_b.get();
    EXPECT_STREQ(a->get_tag_text(), "HOM");
    EXPECT_STREQ(b->get_tag_text(), "AWY");
    EXPECT_EQ(std::strlen(a->get_title_text()), 11u);
    EXPECT_EQ(std::strlen(b->get_title_text()), 9u);
    EXPECT_EQ(b->get_colour_b()->r, 1.0f);
    EXPECT_EQ(a->get_colour_a()->g, ViewModelRoot::kSampleColourA.g);
    // Each section keeps two uses of its image (both pending slots); the root's own use is dropped.
    TestResource* home = images.get(ViewModelRoot::kSampleImageA);
    TestResource* away = images.get(ViewModelRoot::kSampleImageB);
    // Each image counts three uses in total. One is not the section's and is subtracted, which
    // leaves the two for the pending slots.
    EXPECT_EQ(home->references - 1, 2);
    EXPECT_EQ(away->references - 1, 2);
    EXPECT_EQ(a->pending_a, home);
    EXPECT_EQ(b->pending_b, away);

    // record() is not section B's record: the sample gives it 50 and 25, and section B's record 51
    // and 26, so a mix-up of the two would show.
    EXPECT_EQ(root->record()->number_c, 50);
    EXPECT_EQ(root->record()->number_e, 25);
    EXPECT_EQ(b->get_record()->number_c, 51);
    EXPECT_EQ(b->get_record()->number_e, 26);
    const char* figures_a[] = {"157", "125", "6", "2"};
    const char* figures_b[] = {"5", "10", "8", "3"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(root->entry_a()->figures[i].c_str(), figures_a[i]) << i;
        EXPECT_STREQ(root->entry_b()->figures[i].c_str(), figures_b[i]) << i;
    }
    EXPECT_EQ(std::strlen(root->entry_a()->get_text()), 9u);
    EXPECT_EQ(std::strlen(root->entry_b()->get_text()), 10u);
    EXPECT_FLOAT_EQ(root->entry_a()->second_value, 0.2f);
    EXPECT_FLOAT_EQ(root->entry_b()->second_value, 0.8f);
    EXPECT_STREQ(root->detail()->get_group_1_text(), "RPO");
    EXPECT_STREQ(root->detail()->get_group_2_text(), "OVR");
    EXPECT_EQ(root->optional_number.has_value, 1);
    EXPECT_EQ(root->optional_number.value, 2);
    EXPECT_EQ(root->display_mode, 2);
    // A detached root drops the service with its children.
    root->detach();
    EXPECT_EQ(root->resource_service, nullptr);
    // After the detach the sections are null, so this call has to return without reaching into
    // them; getting past it is the check.
    root->fill_sample();
}

// In these calls the last argument picks the pair: false writes number_a and number_b, true writes
// number_d and number_e. flag_d ends up equal to the fourth argument.
TEST(Root, SetFlagWritesTheRecordPairs) {
    auto root = make_root();
    root->set_flag(0, 1, 2, false, false);
    EXPECT_FALSE(root->flag_d);
    EXPECT_EQ(root->record()->number_a, 1);
    EXPECT_EQ(root->record()->number_b, 2);
    root->set_flag(0, 3, 4, true, true);
    EXPECT_TRUE(root->flag_d);
    EXPECT_EQ(root->record()->number_d, 3);
    EXPECT_EQ(root->record()->number_e, 4);
}

// The second detach finds the children already null and must cope with that. Afterwards a valid
// caption index queues nothing because the holders are gone, and get_text_d returns an empty
// string rather than null.
TEST(Root, DetachTwiceAndOperationsAfterIt) {
    auto root = make_root();
    root->detach();
    root->detach();
    EXPECT_EQ(root->section_a.get(), nullptr);
    EXPECT_EQ(root->slot_list.get(), nullptr);
    EXPECT_EQ(root->caption_holders.get(), nullptr);
    for (const auto& c : root->commands) EXPECT_EQ(c.get(), nullptr);
    // Operations that reach a child do nothing.
    root->set_text_d("x");
    root->show_caption_text(2, "x");
    root->add_slot_item(1, 0, 0, 0);
    root->reset_fields();
    root->set_entry_a_values(1.0f, 2.0f);
    root->update(1.0f);
    EXPECT_EQ(root->queued_captions(), 0u);
    EXPECT_STREQ(root->get_text_d(), "");
}

}  // namespace

namespace {

// The unit texts come from the keyed-text table.
TEST(Root, ReadingUnitTextsFromTheKeyedTexts) {
    // The bytes stay alive in this local until the table is unloaded. Passing true for a reading
    // selects the native unit text and passing false the other one, matching the choice between
    // the stored and the multiplied value.
    const std::string file = text_table_file({{R::kNativeUnitKey, "km"}, {R::kOtherUnitKey, "mi"}});
    ASSERT_TRUE(TextTable::load_bytes(file.data(), static_cast<int64_t>(file.size()), false));
    auto root = make_root();
    root->show_reading(5.0f, true);
    EXPECT_STREQ(root->detail()->get_unit_text(), "km");
    root->show_reading(5.0f, false);
    EXPECT_STREQ(root->detail()->get_unit_text(), "mi");
    // The table is shared by the whole process, so it is unloaded here to keep these unit texts
    // out of later tests.
    TextTable::unload();
}

}  // namespace
