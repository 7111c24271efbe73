/*
 * Tests the actions that interaction triggers run, by attaching each one to an element, invoking
 * it directly and looking at what changed. Most of the weight is on the set-property action, which
 * looks up a property or member by name, converts the value to its type, may pass it through a
 * value converter, and then writes it. Failures show up as numbers in the fixture's reports(),
 * which many tests compare exactly or expect to be empty. The test types register themselves on
 * first use of their type().
 */
#include "objects/interaction/fw_actions.h"
#include "objects/interaction/fw_converters.h"
#include "objects/program/fw_delegate_command.h"
#include "tests/objects/interaction/interaction_test_support.h"

namespace {

// Both pointers are null until the initialiser in Target::type() declares the properties, so the
// type has to be set up before a test reads through them.
FwProperty* g_width;
FwProperty* g_locked;

// A target with an int property, a property the action may not write, a float field member and
// a read-only accessor member.
class Target final : public FwElement {
public:
    static FwType* type() {
        static FwType* s_type;
        // The pointer cached in s_type makes later calls return the same type instead of
        // registering it again.
        return fw_type_cached(s_type, "TestActionTarget", fw_type_factory_class, [](FwTypeInitContext* c) {
            c->set_base(FwElement::type());
            FwType::add_float_member(c, "Scale", fw_field_offset(&Target::scale));
            FwMemberRecord::add_accessor(c, FwMemberKind::kFloatAccessor, "Fixed", fw_getter<&Target::fixed>(), {});
            // Target::type() is called here from inside its own initialiser, so this relies on the
            // call returning the type being built rather than starting over.
            FwPropertyTable* t = FwPropertyTable::attach(c, Target::type());
            const int32_t zero = 0;
            fw_declare_property(t, &g_width, "Width", fw_type_int_value(), new FwIntTraits(), &zero, nullptr);
            fw_declare_property(t, &g_locked, "Locked", fw_type_int_value(), new FwIntTraits(), &zero, nullptr,
                                kFwPropertyNoActionWrite);
        });
    }
    FwType* get_type() const override { return type(); }
    float fixed() const { return 2.0f; }
    float scale = 1.0f;
};

class ActionTest : public InteractionTest {
protected:
    // Sets name and value before attaching, so the action is complete when it gets its element;
    // nothing is written to the element until invoke(). A null value is accepted, as the converter
    // property check uses it.
    FwPtr<FwSetPropertyAction> set_action(FwElement* on, const char* name, FwObject* value) {
        auto a = FwPtr<FwSetPropertyAction>::adopt(fw_new<FwSetPropertyAction>());
        FwValue::set_string(a.get(), g_fw_prop_set_name, name);
        FwValue::set_object(a.get(), g_fw_prop_set_value, value);
        a->attach(on);
        return a;
    }
};

FwPtr<FwObject> box_text(const char* t) { return FwPtr<FwObject>::adopt(fw_box_string(t, std::strlen(t))); }

TEST_F(ActionTest, SetPropertyWritesByNameAndConverts) {
    Owned<Target> t;
    auto seven = box_text("7");
    auto a = set_action(t, "Width", seven.get());
    a->invoke(0);
    EXPECT_EQ(FwValue::get_int(t, g_width), 7);  // text converted to the property's int type
    EXPECT_TRUE(reports().empty());
    auto nine = FwPtr<FwObject>::adopt(fw_box_int(9));
    FwValue::set_object(a.get(), g_fw_prop_set_value, nine.get());
    a->invoke(0);
    EXPECT_EQ(FwValue::get_int(t, g_width), 9);
    // Two invocations with different values needed one lookup: changing the value leaves the
    // resolved property in place, while changing the name does not, as NameChangeResolvesAgain
    // shows.
    EXPECT_EQ(a->resolutions, 1u);  // the finding is kept
}

TEST_F(ActionTest, ValueStaysUnconvertedWithoutAConverter) {
    Owned<Target> t;
    auto a = FwPtr<FwSetPropertyAction>::adopt(fw_new<FwSetPropertyAction>());
    FwValue::set_string(a.get(), g_fw_prop_set_name, "Presence");  // an enumeration: convertible by name
    auto visible_text = box_text("Visible");
    FwValue::set_object(a.get(), g_fw_prop_set_value, visible_text.get());
    a->attach(t);
    FwValue::set_enum(t, g_fw_prop_presence, fw_type_presence(), 0);
    a->invoke(0);
    // Compares pointers: a different object in prepared means the text was replaced by a converted
    // box.
    EXPECT_NE(a->prepared.get(), visible_text.get());  // converted to the enumeration's box
    EXPECT_EQ(FwValue::get_int(t, g_fw_prop_presence), kFwPresenceVisible);
    // The clip property holds any object: no converter, the value goes as it is.
    FwValue::set_string(a.get(), g_fw_prop_set_name, "Clip");
    // The new name makes the action resolve again, so the converter found for the enumeration must
    // be gone as well; otherwise the text would still be converted for a property that takes it
    // unchanged.
    a->invoke(0);
    EXPECT_EQ(a->converter.get(), nullptr);
    EXPECT_EQ(a->prepared.get(), visible_text.get());
    EXPECT_EQ(fw_get_object_value(t, g_fw_prop_clip), visible_text.get());
}

// Converters of the test: one takes texts (the text with "2" appended), one floats (times the
// parameter, a float box, or 2 without one).
template <int Kind>
class TestConverter final : public FwValueConverter {
public:
    static FwType* type() {
        // A static inside a template exists once per Kind, so the text and the float converter end
        // up as two separate types, each with its own name.
        static FwType* s_type;
        return fw_type_cached(s_type, Kind ? "TestFloatConverter" : "TestTextConverter", fw_type_factory_class,
                              [](FwTypeInitContext* c) {
                                  fw_converter_type_init(c);
                                  fw_type_add_interface(c->type, FwValueConverterInterface::type(),
                                                        fw_interface_offset<FwValueConverter, FwValueConverterInterface>());
                              });
    }
    FwType* get_type() const override { return type(); }
    // Makes a new box on success and hands its reference to the caller through out. The exact
    // boxed type decides: text for Kind 0, float for Kind 1, and anything else, null included, is
    // refused.
    bool convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) override {
        FwObject* made = nullptr;
        if (Kind == 0 && value && value->get_type() == fw_type_boxed_string()) {
            const std::string text = std::string(static_cast<FwBoxedString*>(value)->text.c_str()) + "2";
            made = fw_box_string(text.c_str(), static_cast<uint32_t>(text.size()));
        } else if (Kind == 1 && value && value->get_type() == fw_type_boxed_float()) {
            const float factor = parameter && parameter->get_type() == fw_type_boxed_float()
                                     ? static_cast<FwBoxedFloat*>(parameter)->value
                                     : 2.0f;
            made = fw_box_float(static_cast<FwBoxedFloat*>(value)->value * factor);
        } else {
            // A refusal leaves *out untouched, so the caller can offer the same value again in
            // another type.
            return false;
        }
        // Whatever the caller left in *out is released before being replaced, so *out has to be
        // null or an owned reference on entry.
        if (*out) (*out)->release();
        *out = made;
        return true;
    }
};

TEST_F(ActionTest, SetPropertyWritesThroughItsValueConverter) {
    struct Case {
        const char* member;
        const char* value;
        int kind;           // the converter
        float parameter;    // 0: none
        float written;      // Width (int property) or Scale (float member) afterwards
    } cases[] = {
        {"Width", "1", 0, 0, 12},        // the value as given, the result in the property's type
        {"Scale", "0.25", 1, 0, 0.5f},   // the text refused: the value in the member's type
        {"Scale", "0.25", 1, 4, 1.0f},   // the parameter reaches the converter
        {"Width", "7", 1, 0, 7},         // a converter that takes neither leaves the value
    };
    // The converter sees the raw text first and, if it refuses that, the value in the
    // destination's type. Row 1: "1" becomes "12", then the int 12. Row 2: the float converter
    // refuses the text "0.25", takes the float 0.25 and doubles it to 0.5. Row 3 multiplies by the
    // parameter instead, 0.25 * 4 = 1. Row 4: it refuses both the text "7" and the int 7, so 7 is
    // written unconverted.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.value);
        Owned<Target> t;
        auto text = box_text(c.value);
        auto a = set_action(t, c.member, text.get());
        // The cast gives both branches a common type, since the two converter instantiations are
        // unrelated classes.
        FwPtr<FwObject> converter = FwPtr<FwObject>::adopt(
            c.kind ? static_cast<FwObject*>(fw_new<TestConverter<1>>()) : fw_new<TestConverter<0>>());
        FwValue::set_object(a.get(), g_fw_prop_set_converter, converter.get());
        // Makes sure the property took the converter; had it been refused, the row would be
        // testing a plain write.
        ASSERT_EQ(fw_get_object_value(a.get(), g_fw_prop_set_converter), converter.get());
        if (c.parameter != 0) {
            auto p = FwPtr<FwObject>::adopt(fw_box_float(c.parameter));
            FwValue::set_object(a.get(), g_fw_prop_set_converter_parameter, p.get());
        }
        a->invoke(0);
        if (std::string(c.member) == "Width") EXPECT_EQ(FwValue::get_int(t, g_width), static_cast<int32_t>(c.written));
        else EXPECT_FLOAT_EQ(t->scale, c.written);
        EXPECT_TRUE(reports().empty());
    }
    // Only converters fill the converter property.
    Owned<Target> t;
    auto a = set_action(t, "Width", nullptr);
    // A Target is an object but no converter, so the write is refused and the property still reads
    // null.
    FwValue::set_object(a.get(), g_fw_prop_set_converter, t.get());
    EXPECT_EQ(fw_get_object_value(a.get(), g_fw_prop_set_converter), nullptr);
}

TEST_F(ActionTest, SetPropertyWritesAMember) {
    Owned<Target> t;
    auto half = FwPtr<FwObject>::adopt(fw_box_float(0.5f));
    // The temporary pointer lives to the end of the full expression, which keeps the action alive
    // during invoke().
    set_action(t, "Scale", half.get())->invoke(0);
    EXPECT_EQ(t->scale, 0.5f);
}

TEST_F(ActionTest, SetPropertyLookupFailures) {
    Owned<Target> t;
    auto one = FwPtr<FwObject>::adopt(fw_box_int(1));
    struct Case {
        const char* name;
        int32_t line;
    };
    // Four ways for a lookup to fail, each with its own report number: no such name, a property
    // flagged against action writes, an accessor without a setter, and an empty name.
    for (const Case& c : {Case{"NoSuch", 185}, Case{"Locked", 163}, Case{"Fixed", 176}, Case{"", 154}}) {
        SCOPED_TRACE(c.name);
        // Reports pile up across rows, so each row starts from an empty list.
        reports().clear();
        auto a = set_action(t, c.name, one.get());
        a->invoke(0);
        a->invoke(0);
        EXPECT_EQ(reports(), std::vector<int32_t>({c.line, c.line}));  // on every invocation
    }
    // Locked exists and has the right type for the value 1, so a value still at 0 shows that the
    // flag blocked the write.
    EXPECT_EQ(FwValue::get_int(t, g_locked), 0);
}

TEST_F(ActionTest, NameChangeResolvesAgain) {
    Owned<Target> t;
    auto one = FwPtr<FwObject>::adopt(fw_box_int(1));
    auto a = set_action(t, "NoSuch", one.get());
    a->invoke(0);
    // Setting the name discards the failed lookup, so the next invocation finds Width without the
    // action being attached again.
    FwValue::set_string(a.get(), g_fw_prop_set_name, "Width");
    a->invoke(0);
    EXPECT_EQ(FwValue::get_int(t, g_width), 1);
}

TEST_F(ActionTest, TaggedKindOneWarnsButWrites) {
    Owned<Target> t;
    auto four = FwPtr<FwObject>::adopt(fw_box_int(4));
    auto a = set_action(t, "Width", four.get());
    // The tagged value with kind 1 draws a report but does not take part in the write: Width gets
    // 4 from the value property, not 5.
    FwValue::set_tagged(a.get(), g_fw_prop_set_tagged, {1, 5});
    a->invoke(0);
    EXPECT_EQ(reports(), std::vector<int32_t>({103}));
    EXPECT_EQ(FwValue::get_int(t, g_width), 4);
}

TEST_F(ActionTest, TargetControlToggleAlternates) {
    Owned<> e;
    auto timeline = FwPtr<FwTimeline>::adopt(fw_new<FwTimeline>());
    auto a = FwPtr<FwTargetControlAction>::adopt(fw_new<FwTargetControlAction>());
    FwValue::set_object(a.get(), g_fw_prop_timeline_target, timeline.get());
    FwValue::set_enum(a.get(), g_fw_prop_control_operation, FwBoxedEnum<kFwTargetControlOperationEnum>::enum_type(), 2);
    a->invoke(0);
    EXPECT_EQ(timeline->state, FwTimeline::State::kStopped);  // detached: nothing
    a->attach(e);
    using S = FwTimeline::State;
    // From stopped, the toggle begins the timeline; after that it switches between paused and
    // running.
    const S expected[] = {S::kRunning, S::kPaused, S::kRunning, S::kPaused};
    for (S s : expected) {
        a->invoke(0);
        EXPECT_EQ(timeline->state, s);
    }
    // The third toggle resumed the paused timeline, so begin was counted once over four
    // invocations.
    EXPECT_EQ(timeline->begins, 1u);
    // The timeline works in the scope of the element the action is attached to.
    EXPECT_EQ(timeline->scope, e.get());
    // Operation 5 is reported and not carried out.
    FwValue::set_enum(a.get(), g_fw_prop_control_operation, FwBoxedEnum<kFwTargetControlOperationEnum>::enum_type(), 5);
    a->invoke(0);
    EXPECT_EQ(reports(), std::vector<int32_t>({125}));
}

TEST_F(ActionTest, StateActionSwitchesTheTemplatedControl) {
    Owned<FwControlBase> control;
    Owned<> template_root, inner;
    control->add_child(template_root);
    // Marks template_root as the top of the control's template; this link leads from the
    // template's content to the control whose state changes.
    template_root->template_parent = control;
    template_root->add_child(inner);
    auto groups = FwPtr<FwCollection>::adopt(fw_new<FwCollection>());
    // A bare collection serves as the group. It defines no state called Pressed, yet the control
    // still records that name as its state.
    auto group = FwPtr<FwObject>::adopt(fw_new<FwCollection>());
    groups->add(group.get());
    auto a = FwPtr<FwStateAction>::adopt(fw_new<FwStateAction>());
    // The groups sit on template_root while the action is attached to inner below it, so the
    // action has to search upwards for them.
    FwValue::set_object(template_root, g_fw_prop_state_groups, groups.get());
    a->attach(inner);
    FwValue::set_string(a.get(), g_fw_prop_state_name, "Pressed");
    a->invoke(0);
    EXPECT_STREQ(fw_symbol_text(control->visual_state), "Pressed");
    // The element carrying the groups is where the search ends, but the state goes to the
    // templated control alone.
    EXPECT_EQ(template_root->visual_state, kFwNoSymbol);
    // An empty state name does nothing.
    FwValue::set_string(a.get(), g_fw_prop_state_name, "");
    // Clears the earlier Pressed, so a state left over from the first invocation cannot be
    // mistaken for a new switch.
    control->visual_state = kFwNoSymbol;
    a->invoke(0);
    EXPECT_EQ(control->visual_state, kFwNoSymbol);
}

TEST_F(ActionTest, CommandActionAsksCanExecuteFirst) {
    Owned<> e;
    auto cmd = FwPtr<FwDelegateCommand>::adopt(fw_delegate_command_create());
    int runs = 0;
    bool allowed = false;
    // Both handlers are bound to the addresses of locals, so flipping allowed later changes the
    // answer without binding again, and the locals have to live as long as the command may be
    // invoked.
    cmd->set_execute(FwDelegateCommand::ExecuteHandler::bind(&runs, [](void* n, FwObject*) { ++*static_cast<int*>(n); }));
    cmd->set_can_execute(FwDelegateCommand::CanExecuteHandler::bind(&allowed, [](void* b, FwObject*) {
        return *static_cast<bool*>(b);
    }));
    auto a = FwPtr<FwCommandAction>::adopt(fw_new<FwCommandAction>());
    a->attach(e);
    a->invoke(0);  // no command, no name
    FwValue::set_object(a.get(), g_fw_prop_command, cmd.get());
    // The command is present but its can-execute handler says false, so execute is not reached and
    // runs stays 0.
    a->invoke(0);
    EXPECT_EQ(runs, 0);
    allowed = true;
    a->invoke(0);
    EXPECT_EQ(runs, 1);
}

TEST_F(ActionTest, RemoveFromEachParentKind) {
    // Builds a fresh action for each target, and the action is released when the lambda returns.
    // The target's parent at the time of invoke() decides how it is removed.
    auto remove = [](FwElement* target) {
        auto a = FwPtr<FwRemoveAction>::adopt(fw_new<FwRemoveAction>());
        a->attach(target);
        a->invoke(0);
    };
    Owned<FwPanelBase> panel;
    Owned<> in_panel;
    panel->add_child(in_panel);
    remove(in_panel);
    EXPECT_EQ(panel->child_count(), 0u);

    Owned<FwDecorator> decorator;
    Owned<> child, other;
    decorator->set_child(child);
    decorator->add_child(other);  // a decorator holding another child first is left alone
    remove(other);
    EXPECT_EQ(decorator->child(), child.get());
    // With child gone, other moves up to be the decorator's child, which also proves that the
    // earlier remove(other) had left it in place.
    remove(child);
    EXPECT_EQ(decorator->child(), other.get());

    Owned<FwContentControl> content;
    Owned<> shown;
    // Setting the content makes the control the parent of the element, and that is how the action
    // finds the property to clear.
    FwValue::set_object(content, g_fw_prop_content, shown.get());
    EXPECT_EQ(shown->parent, content.get());
    remove(shown);
    EXPECT_EQ(fw_get_object_value(content, g_fw_prop_content), nullptr);
    EXPECT_EQ(shown->parent, nullptr);

    // A plain element is none of the parent kinds handled above, so the action reports 83 and the
    // child stays where it is.
    Owned<> plain, in_plain;
    plain->add_child(in_plain);
    remove(in_plain);
    EXPECT_EQ(reports(), std::vector<int32_t>({83}));
    EXPECT_EQ(plain->child_count(), 1u);
}

TEST_F(ActionTest, SmallActions) {
    Owned<FwControlBase> control;
    auto flag = FwPtr<FwSetFlagAction>::adopt(fw_new<FwSetFlagAction>());
    flag->attach(control);
    flag->invoke(0);
    EXPECT_TRUE(FwValue::get_bool(control, g_fw_prop_control_flag));

    // Static, because the sink is a lambda without captures and could not reach an ordinary local.
    // It keeps its text between runs of the test, hence the clear.
    static std::string shown;
    shown.clear();
    g_fw_text_number_sink = [](const char* text, float) { shown = text; };
    auto notice = FwPtr<FwTextNumberAction>::adopt(fw_new<FwTextNumberAction>());
    notice->invoke(0);  // detached
    EXPECT_TRUE(shown.empty());
    Owned<> e;
    notice->attach(e);
    FwValue::set_text512(notice.get(), g_fw_prop_action_text, "");
    notice->invoke(0);  // empty text
    EXPECT_TRUE(shown.empty());
    FwValue::set_text512(notice.get(), g_fw_prop_action_text, "Saved");
    notice->invoke(0);
    EXPECT_EQ(shown, "Saved");
    // The sink is global, so it is removed here to keep later tests from writing into this one's
    // string.
    g_fw_text_number_sink = nullptr;

    // The focus goes to the view host of the element's tree; an element no host shows keeps none.
    auto focus = FwPtr<FwElementAction>::adopt(fw_new<FwElementAction>());
    focus->attach(e);
    // The element has no view host yet, so this invocation must pass quietly; the null focus
    // checked below shows it was not remembered for later either.
    focus->invoke(0);
    auto host = FwPtr<FwViewHost>::adopt(fw_new<FwViewHost>());
    e->view_host = host.get();
    EXPECT_EQ(host->focus(), nullptr);
    focus->invoke(0);
    EXPECT_EQ(host->focus(), e.get());
    e->view_host = nullptr;
    // The host was not told of the change, so focus() has to notice that its element no longer
    // belongs to it.
    EXPECT_EQ(host->focus(), nullptr) << "no longer in the host's tree";
}

TEST_F(ActionTest, ListActionRefreshesEveryItemOfANonEmptyList) {
    Owned<FwItemsControl> list;
    auto a = FwPtr<FwListAction>::adopt(fw_new<FwListAction>());
    a->attach(list);
    a->invoke(0);
    EXPECT_EQ(list->list_state.refreshes, 0u);  // empty: nothing
    auto one = FwPtr<FwObject>::adopt(fw_box_int(1));
    auto two = FwPtr<FwObject>::adopt(fw_box_int(2));
    list->prepare_items()->add(one.get());
    list->prepare_items()->add(two.get());
    a->invoke(0);
    // One refresh covers the whole range, from index 0 for 2 items, instead of one refresh per
    // item.
    EXPECT_EQ(list->list_state.refreshes, 1u);
    EXPECT_EQ(list->list_state.refreshed_first, 0);
    EXPECT_EQ(list->list_state.refreshed_count, 2);
    Owned<FwControlBase> other;
    auto b = FwPtr<FwListAction>::adopt(fw_new<FwListAction>());
    b->attach(other);
    b->invoke(0);  // not a list: nothing, nothing reported
    EXPECT_TRUE(reports().empty());
}

}  // namespace
