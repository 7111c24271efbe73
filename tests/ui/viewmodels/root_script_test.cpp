// The root view model and the phase driver driven from scripts with fixed steps: queued captions,
// timed popups, a latched signal confirmed through its commands, a slot row synced from a table,
// and a phase driver cycling through its phases.
#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"
#include "tests/ui/viewmodels/view_model_fixtures.h"
#include "ui/viewmodels/phase_driver.h"
#include "ui/viewmodels/phased_controls.h"
#include "ui/viewmodels/root_model.h"
#include "ui/viewmodels/section_models.h"

namespace {

using Names = std::vector<std::string>;

class RootScripts : public ScriptFixture {
protected:
    // Reads a script global as a native object. The pop takes the value off the Lua stack again,
    // so calls leave the stack balanced. The helper adds no use of its own: the script global
    // keeps the object alive, and the pointer is good while that global still holds it.
    template <typename T>
    T* global(const char* name, LuaBoundClass& bound) {
        lua_getglobal(L, name);
        auto* o = static_cast<T*>(static_cast<FwObject*>(LuaBinding::to_native(L, &bound.descriptor, -1, nullptr)));
        lua_pop(L, 1);
        return o;
    }
};

TEST_F(RootScripts, CaptionsPopupsSignalAndSlotRow) {
    run(R"(
        root = ViewModelRoot.new()
        root:show_caption_text(2, "two")
        root:show_caption_text(5, "five")
        shown = {}
        for step = 1, 12 do
            root:update(1.0)
        end
    )");
    auto* root = global<ViewModelRoot>("root", g_view_model_root_class);
    ASSERT_NE(root, nullptr);
    // Caption 2 appears on update 1 and caption 5 on update 7, so 5 is still up after twelve. The
    // next change would be due on update 13.
    EXPECT_EQ(root->caption, 5);
    EXPECT_EQ(number("root.slot_count"), 6);

    // A timed popup holds the queue back for its five seconds.
    run(R"(
        root:show_record_choices(1, 2, 3)
        root:show_caption_text(7, "seven")
        for step = 1, 3 do root:update(1.0) end
    )");
    // Three of the popup's five seconds have passed. Caption 5 has outlived its own time, because
    // the queue stands still while the popup is open.
    EXPECT_EQ(root->popup_a, 1);
    EXPECT_EQ(root->caption, 5);
    // The second of these updates closes the popup and the third takes caption 7 from the queue.
    // Stopping after two would still find caption 5.
    run("for step = 1, 3 do root:update(1.0) end");
    EXPECT_EQ(root->popup_a, 0);
    EXPECT_EQ(root->caption, 7);

    // A latched signal stays on until the interface confirms it through the off command.
    run("root:raise_signal(3, true)");
    EXPECT_TRUE(root->signal_on);
    EXPECT_EQ(root->status, 3);
    EXPECT_FALSE(root->commands[6]->can_execute(nullptr));
    root->commands[7]->execute(nullptr);
    EXPECT_FALSE(root->signal_on);
    EXPECT_TRUE(root->commands[6]->can_execute(nullptr));

    // The slot row from a table: three records, two taking slots, then blanks up to six.
    run(R"(
        t = SlotRecordTable()
        t:add(0, 0, 0, 0, 7)
        t:add(0, 0, 1, 1, 3)
        t:add(0, 0, 3, 0, 0)
        root:sync_slots(t)
    )");
    EXPECT_EQ(number("t.count"), 3);
    // All three records add an item, but just two of them count against the six slots, so four
    // blanks follow: 3 + 4 = 7 items, the last one at index 6.
    ASSERT_EQ(root->slot_list->count(), 7u);
    EXPECT_EQ(root->slot_list->item(0)->kind_code(), SlotItemKind::kNumber);
    EXPECT_EQ(root->slot_list->item(6)->kind_code(), SlotItemKind::kBlank);

    run("root.slot_count = 4");
    EXPECT_EQ(root->slot_list->count(), 4u);
    run("root:set_mode_code(3)");
    // The comparison is made in the script because the property reads there as a value of the
    // DisplayMode enumeration. Code 3 leads to mode 2, not to mode 3.
    EXPECT_TRUE(truth("root.display_mode == DisplayMode.Mode2"));
    run("root:fill_sample()");
    EXPECT_EQ(root->record()->number_c, 50);
    EXPECT_EQ(root->optional_number.value, 2);
}

// The root's enumeration arguments take values of their own script enumeration (or plain
// integers in range); a value of another enumeration or out of range is an argument error.
TEST_F(RootScripts, EnumerationArguments) {
    run(R"(
        root = ViewModelRoot.new()
        root:set_popup_a(PopupState.Shown)
        root:set_popup_c(DetailPopup.On)
        root:raise_signal(SignalStatus.Right, false)
        root:show_caption_text(CaptionSlot.Caption14, "x")
        root:show_caption_triple("a", "b", "c", CaptionChoice.Choice12)
        root.display_mode = DisplayMode.Mode5
        mode = root.display_mode
    )");
    auto* root = global<ViewModelRoot>("root", g_view_model_root_class);
    EXPECT_EQ(root->popup_a, 1);
    EXPECT_EQ(root->popup_c, 1);
    EXPECT_EQ(root->status, 3);
    // The triple was queued after caption 14, so its holder, 10, stands at the back of the queue.
    EXPECT_EQ(root->caption_queue.back(), 10);
    EXPECT_EQ(root->holder(14)->caption_items()->count(), 1u);
    EXPECT_EQ(static_cast<CaptionChoiceItem*>(root->holder(10)->caption_items()->at(0))->choice, 12);
    EXPECT_EQ(root->display_mode, 5);
    EXPECT_TRUE(truth("mode == DisplayMode.Mode5"));
    EXPECT_EQ(number("DisplayMode.value(mode)"), 5);

    // The list covers the ways an argument can be refused: a value of another enumeration, an
    // integer just outside the range at either end, and a string that merely spells a name.
    // PopupState.Shown and DetailPopup.On both stand for 1, so the enumeration itself has to be
    // checked, not just the number.
    for (const char* bad : {"root:set_popup_a(DetailPopup.On)", "root:set_status(PopupState.Shown)",
                            "root:set_caption(18)", "root:set_popup_b(2)", "root:raise_signal(-1, true)",
                            "root.display_mode = 6", "root:show_caption_triple('a', 'b', 'c', 13)",
                            "root:set_caption('Caption1')"}) {
        EXPECT_NE(run_error(bad), "") << bad;
    }
    EXPECT_EQ(root->popup_b, 0);
    EXPECT_EQ(root->display_mode, 5);
    // 18 is accepted here although set_caption(18) was refused above: the resting caption can be
    // none, the current one cannot.
    run("root:lock_resting_caption(18)");  // the no-caption value
    EXPECT_EQ(root->resting_caption, 18);

    // Declaration orders; the status names are the status control's state prefixes.
    auto order = [&](const char* e) {
        // Builds a short script that walks the enumeration with its own iterator and collects the
        // integers in a global table, which is then read back one index at a time from 1, as Lua
        // counts.
        run(std::string("order = {} for _, v in ") + e + ".iterate(" + e + ") do order[#order + 1] = " + e +
            ".value(v) end");
        std::vector<int> values;
        for (int i = 1; i <= number("#order"); ++i) values.push_back(int(number("order[" + std::to_string(i) + "]")));
        return values;
    };
    // The iterator follows the declaration order, not the numeric one: status 3 comes before 2,
    // and caption 4 comes right after 0. Sorting the entries by value would fail here.
    EXPECT_EQ(order("SignalStatus"), (std::vector<int>{0, 1, 3, 2, 4}));
    EXPECT_EQ(order("CaptionSlot"), (std::vector<int>{0, 4, 1, 2, 3, 5, 6, 7, 14, 8, 9, 10, 11, 12, 13, 15, 16, 17}));
    EXPECT_EQ(order("CaptionChoice").size(), 13u);
    EXPECT_EQ(order("DisplayMode").size(), 6u);
    // The names array is indexed by value, so the lookup goes by number and does not depend on the
    // declaration order checked above.
    for (int v = 0; v < 5; ++v) {
        EXPECT_EQ(text("SignalStatus.name_of(SignalStatus[" + std::to_string(v) + "])"), kFiveValueEnum.names[v]);
    }
}

// Missing arguments must raise a script error instead of reading as defaults. A refused caption
// must also leave the queue as it was, hence the 0 after the call with 18. A choices table shorter
// than the names is allowed, and the gap reads 0.
TEST_F(RootScripts, ArgumentChecks) {
    run("root = ViewModelRoot.new()");
    EXPECT_FALSE(run_error("root:set_flag(1, 2, 3, true)").empty());  // five arguments needed
    run("root:set_flag(0, 1, 2, true, false)");
    auto* root = global<ViewModelRoot>("root", g_view_model_root_class);
    EXPECT_EQ(root->record()->number_a, 1);
    for (const char* hint : {"set_hint_a", "set_hint_b", "set_hint_c", "set_hint_d", "set_hint_e", "set_hint_f",
                             "set_hint_g"}) {
        run(std::string("root:") + hint + "('x')");
        EXPECT_FALSE(run_error(std::string("root:") + hint + "()").empty()) << hint;
    }
    EXPECT_FALSE(run_error("root:show_caption_text(18, 'x')").empty());
    EXPECT_EQ(root->queued_captions(), 0u);
    EXPECT_FALSE(run_error("root:sync_slots(3)").empty());
    run("root:show_caption_list({'one', 'two'}, {4})");
    FwCollection* list = root->holder(ViewModelRoot::kListHolder)->caption_items();
    ASSERT_EQ(list->count(), 2u);
    EXPECT_EQ(static_cast<CaptionChoiceItem*>(list->at(1))->choice, 0);
    run("root:set_optional_number(5)");
    EXPECT_EQ(root->optional_number.has_value, 1);
    EXPECT_EQ(root->optional_number.value, 5);
}

// Setting a phase raises the values derived from it first and the phase itself last. Setting the
// second phase also puts the first back to 0 with its own round of notifications, so the two are
// not left running together.
TEST(PhaseDriver, DefaultsStartsAndCodes) {
    auto m = FwPtr<PhaseDriverModel>::adopt(fw_new<PhaseDriverModel>());
    EXPECT_TRUE(m->at_rest);
    EXPECT_TRUE(m->hold_at_phase_2);
    EXPECT_TRUE(m->hold_at_phase_4);
    EXPECT_EQ(m->state, 0);
    EXPECT_EQ(m->get_status(), 4);

    ChangeLog log;
    log.watch(m.get());
    m->set_phase_first(2);
    EXPECT_EQ(log.take(), (Names{"PastFirstState", "AtRest", "PhaseFirst"}));
    m->set_phase_second(3);
    EXPECT_EQ(log.take(), (Names{"PastFirstState", "AtRest", "PhaseFirst", "PastFirstState", "AtRest", "PhaseSecond"}));
    EXPECT_EQ(m->phase_first, 0);
    m->set_state(0);
    EXPECT_TRUE(log.take().empty());

    auto held = FwPtr<PhaseDriverModel>::adopt(fw_new<PhaseDriverModel>());
    // From state 3 the second phase starts, at 1. The hold at phase 2 is dropped and the one at
    // phase 4 stays until release_hold. From state 0, start_without_hold starts the first phase
    // instead and drops both holds.
    held->start_with_hold(3);
    EXPECT_EQ(held->state, 3);
    EXPECT_EQ(held->get_status(), 2);
    EXPECT_EQ(held->phase_second, 1);
    EXPECT_FALSE(held->hold_at_phase_2);
    EXPECT_TRUE(held->hold_at_phase_4);
    held->release_hold();
    EXPECT_FALSE(held->hold_at_phase_4);

    auto free_run = FwPtr<PhaseDriverModel>::adopt(fw_new<PhaseDriverModel>());
    free_run->start_without_hold(0);
    EXPECT_EQ(free_run->phase_first, 1);
    EXPECT_FALSE(free_run->hold_at_phase_2);
    EXPECT_FALSE(free_run->hold_at_phase_4);

    // The status is not the state number: 1 stays 1, but 2 gives 0 and 3 gives 2. States 4 and 5
    // both give 4, as state 0 did at the start.
    const struct {
        int state, status;
    } statuses[] = {{1, 1}, {2, 0}, {3, 2}, {4, 4}, {5, 4}};
    for (const auto& s : statuses) {
        m->set_state(s.state);
        EXPECT_EQ(m->get_status(), s.status);
    }
    // Code 40 comes right after 39, so its 0 shows that an unmatched code clears the kind instead
    // of keeping the 2.
    const struct {
        uint8_t code;
        int kind;
    } codes[] = {{12, 1}, {56, 1}, {39, 2}, {40, 0}};
    for (const auto& c : codes) {
        m->set_input_code(c.code);
        EXPECT_EQ(m->input_kind, c.kind);
    }
    // The command starts a cycle as well.
    auto by_command = FwPtr<PhaseDriverModel>::adopt(fw_new<PhaseDriverModel>());
    by_command->set_state(2);
    by_command->start_command->execute(nullptr);
    EXPECT_EQ(by_command->phase_second, 1);
}

// Copies the driver's members onto the control's properties of the same names (the holds).
void bind_by_name(PhaseDriverModel* driver, FwPhasedStateControl* control) {
    // This copies the current values once and sets up no lasting link, so it has to run again
    // after the driver changes. A failed assertion leaves just this helper, not the calling test.
    for (const char* name : {PhaseDriverModel::kHoldAtPhase2Member, PhaseDriverModel::kHoldAtPhase4Member}) {
        const FwSymbol symbol = fw_symbol_from_name(name);
        FwMemberRecord* member = fw_type_find_member(PhaseDriverModel::type(), symbol);
        FwProperty* property = fw_type_find_property(control->get_type(), symbol);
        ASSERT_NE(member, nullptr) << name;
        ASSERT_NE(property, nullptr) << name;
        FwObject* box = member->get_box(driver);
        FwValue::set_boxed(control, property, box);
        // get_box hands the caller a use of the box. It is released once the property has been
        // set, and a null box is passed on but has nothing to release.
        if (box) box->release();
    }
}

// A script starts the driver; the control bound to it by name cycles as its template's state
// animations end, stopping where the driver holds it until the script releases the hold.
TEST_F(RootScripts, DriverBoundByNameCyclesAControlAsAnimationsEnd) {
    StatesTemplate tmpl;
    auto control = FwPtr<FwStatusPhasedControl>::adopt(fw_new<FwStatusPhasedControl>());
    control->component_root = tmpl.root.get();
    // The template's root must be in place before this call, since the control takes its state
    // animations from there.
    control->on_template_applied();
    run("d = PhaseDriverModel.new() d:start_with_hold(3)");
    auto* d = global<PhaseDriverModel>("d", g_phase_driver_model_class);
    ASSERT_NE(d, nullptr);
    bind_by_name(d, control.get());
    EXPECT_FALSE(control->hold_at_phase_2());
    EXPECT_TRUE(control->hold_at_phase_4());
    // The driver starts the control at phase 1. With no hold at 2, the first finished animation
    // carries it on to 3 and the next to 4, where another finished animation changes nothing.
    control->set_phase(d->phase_second);
    tmpl.complete(0);
    EXPECT_EQ(control->phase(), 3);  // no hold at 2
    tmpl.complete(2);
    EXPECT_EQ(control->phase(), 4);
    tmpl.complete(1);
    EXPECT_EQ(control->phase(), 4);
    run("d:release_hold()");
    // Copying the released hold moves the control from 4 to 5 at once, without waiting for an
    // animation. The animation that ends after that returns it to 0.
    bind_by_name(d, control.get());
    EXPECT_EQ(control->phase(), 5);
    tmpl.complete(1);
    EXPECT_EQ(control->phase(), 0);
    // The control was given the template's own root, so it is taken away again before the two
    // locals are destroyed.
    control->component_root = nullptr;
}

// At phase 1 the driver is no longer at rest but not yet past the first state, so both reads are
// false. Both are taken after an update of half a second, which leaves the phase at 1.
TEST_F(RootScripts, PhaseDriverFromScripts) {
    run(R"(
        d = PhaseDriverModel.new()
        d:start_with_hold(3)
        d:update(0.5)
        resting = d:at_rest()
        past = d:past_first_state()
        d:set_input_code(39)
    )");
    auto* d = global<PhaseDriverModel>("d", g_phase_driver_model_class);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->phase_second, 1);
    EXPECT_FALSE(truth("resting"));
    EXPECT_FALSE(truth("past"));
    EXPECT_EQ(d->input_kind, 2);
    run("d:release_hold()");
    EXPECT_FALSE(d->hold_at_phase_4);
    EXPECT_FALSE(run_error("d:update('x')").empty());
    EXPECT_FALSE(run_error("d:start_with_hold(9)").empty());
}

}  // namespace
