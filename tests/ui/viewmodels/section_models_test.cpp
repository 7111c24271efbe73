// The graded value, entry, detail, record and section view models: defaults, levels, the order of
// their notifications, members read and written through their types, and images applied as named
// resources turn ready.
#include <gtest/gtest.h>

#include <cmath>

#include "objects/core/fw_startup.h"
#include "tests/ui/viewmodels/view_model_fixtures.h"
#include "ui/viewmodels/section_models.h"

namespace {

using Names = std::vector<std::string>;

// The new object starts with one reference, and adopt takes that one over without adding another,
// so the object is released when the returned pointer goes out of scope.
template <typename T>
FwPtr<T> make() {
    return FwPtr<T>::adopt(fw_new<T>());
}

// Looks the name up on the object's runtime type. Callers use the result without checking it, so
// the name must be a member that type knows.
FwMemberRecord* member(FwObject* o, const char* name) { return fw_type_find_member(o->get_type(), fw_symbol_from_name(name)); }

TEST(GradedValue, LevelsAtTheThresholdsAndNotificationOrder) {
    auto g = make<ViewModelGradedValue>();
    EXPECT_STREQ(g->get_text(), "");
    EXPECT_EQ(g->level, 0);
    struct Case {
        float value;
        int32_t level;
    };
    // The largest float below the first threshold. Together with the exact threshold in the cases
    // it pins the bound as inclusive: kLevel1 itself gives level 1, the float just under it gives
    // 0.
    const float below = std::nextafter(ViewModelGradedValue::kLevel1, 0.0f);
    // NaN compares false with every threshold and must land on level 0, as a negative value does.
    // The top level has no upper bound, so 1000 still gives 3.
    for (const Case& c : {Case{ViewModelGradedValue::kLevel1, 1}, Case{ViewModelGradedValue::kLevel2, 2},
                          Case{ViewModelGradedValue::kLevel3, 3}, Case{below, 0}, Case{NAN, 0}, Case{-1.0f, 0},
                          Case{1000.0f, 3}}) {
        g->set_value(c.value);
        EXPECT_EQ(g->level, c.level) << c.value;
    }
    ChangeLog log;
    log.watch(g.get());
    // The same value is set twice because the setter does not compare: each call raises Value and
    // then Level, even when neither has changed.
    g->set_value(30.0f);
    g->set_value(30.0f);
    EXPECT_EQ(log.take(), (Names{"Value", "Level", "Value", "Level"}));
    // The value goes last, so the derived Level closes the sequence. The list holds just these
    // four names because take() empties the log each time.
    g->set_all("abc", 2.0f, 80.0f);
    EXPECT_EQ(log.take(), (Names{"Text", "SecondValue", "Value", "Level"}));
    EXPECT_STREQ(g->get_text(), "abc");
    EXPECT_EQ(g->second_value, 2.0f);
    EXPECT_EQ(g->level, 3);
}

TEST(GradedValue, NoListenerBuildsNoSymbol) {
    auto g = make<ViewModelGradedValue>();
    // The name must not be used anywhere else in this test program. If something else had already
    // made a symbol of it, the first lookup would find one although nobody listens.
    const char* kName = "UnheardMemberName91";
    fw_notify_property_changed(g.get(), kName);
    EXPECT_EQ(fw_symbol_lookup(kName), kFwNoSymbol);
    ChangeLog log;
    log.watch(g.get());
    // The same call with a listener attached has to build the symbol, since the listener is told
    // the member by it. This shows that the earlier absence came from having no listener.
    fw_notify_property_changed(g.get(), kName);
    EXPECT_NE(fw_symbol_lookup(kName), kFwNoSymbol);
    EXPECT_EQ(log.take(), (Names{kName}));
}

TEST(Entry, FiguresStartBlankAndFormatDecimals) {
    auto e = make<ViewModelEntry>();
    for (const FwString23& f : e->figures) EXPECT_STREQ(f.c_str(), kViewModelBlankText);
    ChangeLog log;
    log.watch(e.get());
    // Members count from 1 and the array from 0, so Figure2 is figures[1]. The same shift makes
    // index 0 raise Figure1 further down.
    e->set_figure_2(125);
    EXPECT_STREQ(e->figures[1].c_str(), "125");
    EXPECT_EQ(log.take(), (Names{"Figure2"}));
    // The greatest unsigned 32-bit number; formatting it as signed would give -1.
    e->set_figure_4(4294967295u);
    EXPECT_STREQ(e->figures[3].c_str(), "4294967295");
    // A long text moves to the heap (freed with the entry; the sanitizer run checks it).
    e->set_figure_text(0, "a figure text well past twenty-three");
    EXPECT_FALSE(e->figures[0].is_inline());
    // Writing an equal text raises again, and it replaces a text that is already on the heap, so
    // the earlier block must not leak.
    e->set_figure_text(0, "a figure text well past twenty-three");
    EXPECT_EQ(log.take(), (Names{"Figure4", "Figure1", "Figure1"}));
}

TEST(Detail, DefaultsAndSampleOrder) {
    auto d = make<ViewModelDetail>();
    EXPECT_EQ(d->code_1, 3);
    EXPECT_EQ(d->code_2, 3);
    EXPECT_EQ(d->code_flag, 0);
    EXPECT_STREQ(d->get_unit_text(), "");
    ChangeLog log;
    log.watch(d.get());
    FwString23 t1("first"), t2("a second text longer than the inline room");
    // The two texts cross over: the first argument ends in group 2 and the second in group 1. The
    // last four names raised come in the order that set_all gives them.
    d->fill_sample(t1, t2);
    EXPECT_EQ(log.take(), (Names{"CodeFlag", "Group1Text", "Group1First", "Group1Second", "Group2Text", "Group2First",
                                 "Group2Second", "Code1", "Code2", "Reading", "Text", "SecondValue", "Value", "Level"}));
    EXPECT_STREQ(d->get_group_1_text(), "a second text longer than the inline room");
    EXPECT_STREQ(d->get_group_2_text(), "first");
    EXPECT_EQ(d->group_1_second, 124);
    EXPECT_EQ(d->group_2_second, 26);
    EXPECT_EQ(d->reading, 139.5f);
    EXPECT_EQ(t2.size(), 0u);  // the caller's texts were freed
    // Members through the type: an enumeration member boxes to its enumeration.
    FwPtr<FwObject> box = FwPtr<FwObject>::adopt(member(d.get(), "Code1")->get_box(d.get()));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->get_type(), reflected_enum_boxed_type(kThirteenValueEnum));
    // Starts at a value the enumeration box should not give, so a call that returned true without
    // writing would be caught. The 2 is what the sample stored over the default 3.
    int32_t v = -1;
    EXPECT_TRUE(static_cast<FwBox*>(box.get())->enum_value(&v));
    EXPECT_EQ(v, 2);
}

TEST(Record, DefaultsFillAndEqualValuesNotify) {
    auto r = make<ViewModelRecord>();
    EXPECT_EQ(r->choice_a, 2);
    EXPECT_EQ(r->choice_b, 4);
    EXPECT_EQ(r->choice_c, 2);
    EXPECT_STREQ(r->get_text_a(), kViewModelBlankText);
    EXPECT_EQ(r->text_e.size(), 9u);
    r->set_text_d("kept d");
    ChangeLog log;
    log.watch(r.get());
    // The 7 is read back from NumberC, the 9 from NumberE and the text from TextC. ChoiceA is
    // raised although it stays at its default 2, so fill does not compare either. TextD is neither
    // raised nor changed, and NumberE is raised before NumberD, unlike the order of declaration.
    r->fill(7, 9, "filled");
    EXPECT_EQ(log.take(), (Names{"NumberA", "NumberB", "NumberC", "TextA", "TextB", "TextC", "NumberE", "NumberD",
                                 "ChoiceA", "ChoiceB", "ChoiceC"}));
    EXPECT_EQ(r->choice_a, 2);
    EXPECT_EQ(r->choice_b, 3);
    EXPECT_EQ(r->choice_c, 0);
    EXPECT_EQ(r->number_d, 5);
    EXPECT_EQ(r->number_c, 7);
    EXPECT_EQ(r->number_e, 9);
    EXPECT_STREQ(r->get_text_c(), "filled");
    EXPECT_STREQ(r->get_text_d(), "kept d");
    EXPECT_STREQ(r->get_text_f(), kViewModelBlankText);
    r->set_number_a(0);
    r->set_choice_b(99);  // out of range: stored as it is
    EXPECT_EQ(r->choice_b, 99);
    EXPECT_EQ(log.take(), (Names{"NumberA", "ChoiceB"}));
    // A long text keeps its heap block when a short one follows.
    r->set_text_b("a record text that is longer than the inline room");
    r->set_text_b("short");
    EXPECT_FALSE(r->text_b.is_inline());
    EXPECT_STREQ(r->get_text_b(), "short");
}

TEST(Record, MembersAreDeclaredInOrderAndWriteThroughTheSetters) {
    auto r = make<ViewModelRecord>();
    auto* type = static_cast<FwClassType*>(ViewModelRecord::type());
    const char* expected[] = {"NumberA", "NumberB", "NumberC", "TextA", "TextB", "ChoiceA", "ChoiceB",
                              "ChoiceC", "TextC", "NumberD", "NumberE", "TextD", "TextE", "TextF"};
    // Fatal on a mismatch, because the loop indexes the members up to 14.
    ASSERT_EQ(type->members.count, 14u);
    for (uint32_t i = 0; i < 14; ++i) EXPECT_STREQ(fw_symbol_text(type->members[i]->name), expected[i]);
    ChangeLog log;
    log.watch(r.get());
    FwPtr<FwObject> text = FwPtr<FwObject>::adopt(fw_box_string("via member", 10));
    // The TextC notification is the proof that a write through the member record runs the setter;
    // storing straight into the field would raise nothing.
    member(r.get(), "TextC")->set_from_box(r.get(), text.get());
    EXPECT_STREQ(r->get_text_c(), "via member");
    EXPECT_EQ(log.take(), (Names{"TextC"}));
}

TEST(Section, ChildrenColoursAndTexts) {
    auto s = make<ViewModelSection>();
    EXPECT_EQ(s->colour_a.r, 1.0f);
    EXPECT_EQ(s->colour_b.a, 1.0f);
    ASSERT_EQ(s->detail_list->count(), 1u);
    // The accessors read the lists, and each list must hold the very object its field points to,
    // not an equal copy.
    EXPECT_EQ(s->detail(), s->detail_model.get());
    ASSERT_EQ(s->entry_list->count(), 2u);
    EXPECT_EQ(s->entry(0), s->entry_0.get());
    EXPECT_EQ(s->entry(1), s->entry_1.get());
    EXPECT_EQ(s->entry_list->get_type(), FwCollection::type());
    EXPECT_FALSE(s->image_a);

    ChangeLog log;
    log.watch(s.get());
    s->set_tag_text("Home");
    s->set_tag_text("hOME");  // differs only in case: nothing
    EXPECT_STREQ(s->get_tag_text(), "Home");
    s->set_tag_text("Home!");
    // Unlike the tag text, the title is not compared with its old value, so the same text raises
    // twice.
    s->set_title_text("T");
    s->set_title_text("T");
    const FwColourValue white{1, 1, 1, 1};
    s->set_colour_a(&white);  // equal: nothing
    const FwColourValue red{1, 0, 0, 1};
    // A change of colour A is announced under the type name of the colour value, while colour B is
    // announced under its member name.
    s->set_colour_a(&red);
    s->set_colour_b(&red);
    EXPECT_EQ(log.take(),
              (Names{"TagText", "TagText", "TitleText", "TitleText", fw_type_name(fw_type_colour_value()), "ColourB"}));
    EXPECT_EQ(s->colour_a.g, 0.0f);

    // The same image keeps its count and still raises.
    FwPtr<FwImageSource> image = FwPtr<FwImageSource>::adopt(fw_image_create_empty(fw_mem_alloc(sizeof(FwImageSource))));
    s->set_image_a(image.get());
    // Taken after the first assignment, so it includes the section's own reference. Assigning the
    // same image again must leave the count level, with no reference gained or lost.
    const int32_t held = image->ref_count();
    s->set_image_a(image.get());
    EXPECT_EQ(image->ref_count(), held);
    EXPECT_EQ(log.take(), (Names{"ImageA", "ImageA"}));
}

TEST(Section, EntryBeyondTheListIsReportedAndNull) {
    auto s = make<ViewModelSection>();
    // The entry_1 field still holds its object; only the list gets shorter. The null below
    // therefore shows that entry() goes by the list.
    s->entry_list->remove_at(1);
    // The count runs on across tests, so only the difference is checked.
    const int64_t reports = fw_assert_count();
    EXPECT_EQ(s->entry(1), nullptr);
    EXPECT_EQ(fw_assert_count(), reports + 1);
    // Tied to the place in the source where the report is raised; an edit that moves that
    // assertion needs a new figure here.
    EXPECT_EQ(fw_assert_last_line(), 52);
}

TEST(Section, PendingImagesApplyOnceWhenReady) {
    // Declared outside the block so that the resources outlive the section, and their counts can
    // be read after it is gone.
    TestResources resources;
    TestResource* a = resources.get("images/a");
    TestResource* b = resources.get("images/b");
    TestResource* old = resources.get("images/old");
    {
        auto s = make<ViewModelSection>();
        ChangeLog log;
        log.watch(s.get());
        // A pending handle takes one reference on top of the one held here, 1 to 2. A null handle
        // is allowed for either slot.
        s->set_pending_images(old, nullptr);
        EXPECT_EQ(old->references, 2);
        s->set_pending_images(a, b);  // the old one goes unapplied
        EXPECT_EQ(old->references, 1);
        EXPECT_EQ(a->references, 2);
        // Nothing is ready yet, so polling raises nothing and both handles stay pending.
        s->poll_images();
        EXPECT_TRUE(log.take().empty());
        b->ready = true;
        // Each slot is polled by itself: B is applied while A goes on waiting.
        s->poll_images();
        EXPECT_EQ(log.take(), (Names{"ImageB"}));
        ASSERT_TRUE(s->image_b);
        ASSERT_TRUE(s->image_b->proxy);
        EXPECT_EQ(s->image_b->proxy->source(), b);
        EXPECT_EQ(s->image_b->proxy->width(), 64);
        EXPECT_EQ(s->pending_b, nullptr);
        EXPECT_EQ(b->references, 2);  // ours and the proxy's
        // The pending slot was cleared when the image was applied, so a further poll does not
        // raise ImageB again.
        s->poll_images();
        EXPECT_TRUE(log.take().empty());
        // A null handle releases the old one and leaves its slot empty.
        s->set_pending_images(nullptr, nullptr);
        EXPECT_EQ(a->references, 1);
        EXPECT_EQ(s->pending_a, nullptr);
        // Leaves a handle pending on purpose, so that the section's destruction has one to give
        // back.
        s->set_pending_images(a, nullptr);
    }
    // The section gave back its pending use and the image's proxy its use.
    EXPECT_EQ(a->references, 1);
    EXPECT_EQ(b->references, 1);
}

TEST(SectionTypes, ResolveByNameAfterStartUp) {
    fw_framework_start(nullptr);
    for (const char* name : {"ViewModelItem", "ViewModelEntry", "ViewModelDetail", "ViewModelRecord",
                             "ViewModelSection", "NotifyingObject", "FwImageSource"}) {
        EXPECT_NE(fw_type_find(fw_symbol_from_name(name)), nullptr) << name;
    }
    EXPECT_EQ(ViewModelEntry::type()->base(), ViewModelGradedValue::type());
    EXPECT_EQ(ViewModelGradedValue::type()->base(), NotifyingObject::type());
    // The temporary record lives until the end of the whole statement, so the cast works on a live
    // object, and its result is only compared with null.
    EXPECT_NE(fw_dynamic_cast(FwChangeNotifier::type(), make<ViewModelRecord>().get()), nullptr);
}

}  // namespace
