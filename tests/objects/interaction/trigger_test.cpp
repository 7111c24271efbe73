/*
 * Drives triggers that run their actions when a comparison holds, a key arrives, an event is
 * raised, a timer ticks or a timeline completes, then checks the value types and defaults with
 * which properties are registered. A typical test attaches a trigger holding one logging action to
 * an element, changes properties, routes key events or advances a host, and counts the "fired"
 * entries in the log. That log and the global keyboard state outlive a single test, so both are
 * reset before each one. Handler, reference and timer counts show whether detaching or retargeting
 * a trigger gave up what it had subscribed to.
 */
#include "objects/interaction/fw_triggers.h"

#include <cstring>

#include "objects/interaction/fw_actions.h"
#include "tests/objects/interaction/interaction_test_support.h"

namespace {

using Log = std::vector<std::string>;

class TriggerTest : public InteractionTest {
protected:
    // The log sits behind a static function and the keyboard state is a global, so entries or held
    // modifiers from an earlier test would otherwise change the counts here.
    void SetUp() override {
        InteractionTest::SetUp();
        LogAction::log().clear();
        g_fw_keyboard_state = {};
    }
    // Puts the trigger with one logging action into the element's trigger collection.
    template <typename T>
    FwPtr<T> attach_new(FwElement* element, const char* label = "fired") {
        auto t = FwPtr<T>::adopt(fw_new<T>());
        auto a = LogAction::make(label);
        // The action goes in before the trigger joins the element, so whatever fires during the
        // attach already has something to run.
        t->actions()->add(a.get());
        fw_element_triggers(element)->add(t.get());
        // Attaching can fire by itself: a comparison trigger starts with two null operands and
        // operator 0, which holds. Clearing the log again lets fired() count only what the test
        // does afterwards.
        LogAction::log().clear();
        return t;
    }
    // Counts entries that are exactly "fired", so an action made with another label does not show
    // up here.
    static size_t fired() {
        size_t n = 0;
        for (const std::string& s : LogAction::log()) n += s == "fired" ? 1 : 0;
        return n;
    }
    // Routes one key event starting at the given element, key down unless told otherwise. The
    // arguments live on this stack frame, so a handler must not keep the pointer after the call.
    static void press(FwElement* at, int32_t key, const FwEventId* event = &g_fw_event_key_down) {
        FwKeyEventArgs args{key, 0};
        fw_route_event(at, event, &args);
    }
};

// A class derived from the timeline: its "Completed" event member is declared on the base type.
class FwKeyFrameTimelineProbe final : public FwTimeline {
public:
    // The type adds no event member of its own, so looking up "Completed" on it can succeed only
    // by walking on to the base type.
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "TestTimelineProbe", fw_type_factory_class,
                              [](FwTypeInitContext* c) { c->set_base(FwTimeline::type()); });
    }
    // Without this override an instance would report the timeline type itself, and the lookup
    // would never have to climb to a base.
    FwType* get_type() const override { return type(); }
};

// Each call makes a new box, so two equal numbers are still different objects. Tests use this to
// tell comparison by value from comparison by identity.
FwPtr<FwObject> boxed(int32_t v) { return FwPtr<FwObject>::adopt(fw_box_int(v)); }

TEST_F(TriggerTest, ComparisonFiresWhenTheComparisonHolds) {
    Owned<> e;
    auto t = attach_new<FwComparisonTrigger>(e);
    auto five = boxed(5), three = boxed(3);
    // Each property write on an attached trigger may evaluate it. Here 5 is compared with a null
    // right side under operator 0, which does not hold.
    FwValue::set_object(t.get(), g_fw_prop_change_trigger_value, five.get());
    FwValue::set_object(t.get(), g_fw_prop_comparison_right, three.get());
    EXPECT_EQ(fired(), 0u);  // operator 0: 5 == 3 is false
    // Operator 4 is "greater than".
    FwValue::set_enum(t.get(), g_fw_prop_comparison_operator, FwBoxedComparisonOperator::enum_type(), 4);
    EXPECT_EQ(fired(), 1u);  // the operator alone re-evaluates: 5 > 3
    // An equal value in another box changes nothing.
    auto other_three = boxed(3);
    // The condition 5 > 3 still holds, so another evaluation would raise the count to 2. Staying
    // at 1 shows that the write was not taken as a change.
    FwValue::set_object(t.get(), g_fw_prop_comparison_right, other_three.get());
    EXPECT_EQ(fired(), 1u);
    auto seven = boxed(7);
    FwValue::set_object(t.get(), g_fw_prop_comparison_right, seven.get());
    EXPECT_EQ(fired(), 1u);  // 5 > 7 is false
}

TEST_F(TriggerTest, ComparisonConvertsTheRightValueToTheLeftType) {
    Owned<> e;
    auto t = attach_new<FwComparisonTrigger>(e);
    // Operator 2 is "less than". It is set before the operands, so the half-filled state of 5
    // against null is evaluated as well and must not fire, or the final count would be 2.
    FwValue::set_enum(t.get(), g_fw_prop_comparison_operator, FwBoxedComparisonOperator::enum_type(), 2);
    auto five = boxed(5);
    FwValue::set_object(t.get(), g_fw_prop_change_trigger_value, five.get());
    auto text = FwPtr<FwObject>::adopt(fw_box_string("12", 2));
    FwValue::set_object(t.get(), g_fw_prop_comparison_right, text.get());
    EXPECT_EQ(fired(), 1u);  // 5 < "12" once the text is an int32 12 (as text "5" > "12")
}

TEST_F(TriggerTest, NotReadyRecordsTheRequestAndEvaluatesOnAttach) {
    auto t = FwPtr<FwComparisonTrigger>::adopt(fw_new<FwComparisonTrigger>());
    auto a = LogAction::make("fired");
    t->actions()->add(a.get());
    // Both null with operator 0: the same object, which fires once attached.
    FwValue::set_enum(t.get(), g_fw_prop_comparison_operator, FwBoxedComparisonOperator::enum_type(), 1);
    // The detour through 1 makes this write a real change, since 0 is already the default. The two
    // writes leave one pending request, and only the last operator counts when it is evaluated.
    FwValue::set_enum(t.get(), g_fw_prop_comparison_operator, FwBoxedComparisonOperator::enum_type(), 0);
    // The bit with value 2 in state marks a pending evaluation. Nothing fires while the trigger
    // belongs to no element.
    EXPECT_EQ(t->state & 2, 2);
    EXPECT_EQ(fired(), 0u);
    Owned<> e;
    // Joining the collection carries out the recorded request, once for both writes.
    fw_element_triggers(e)->add(t.get());
    EXPECT_EQ(fired(), 1u);
}

TEST_F(TriggerTest, UnsupportedLeftTypeStillComparesForEquality) {
    Owned<> e;
    auto t = attach_new<FwComparisonTrigger>(e);
    // An element serves as the operand because no comparer exists for its type. With the same
    // object on both sides, operator 0 can still be decided without one.
    Owned<> left;
    FwValue::set_object(t.get(), g_fw_prop_change_trigger_value, left.get());
    FwValue::set_object(t.get(), g_fw_prop_comparison_right, left.get());
    EXPECT_EQ(fired(), 1u);
    EXPECT_FALSE(t->comparer);
    // Operator 5 is an ordering, so it does not fire even though both sides are the same object.
    FwValue::set_enum(t.get(), g_fw_prop_comparison_operator, FwBoxedComparisonOperator::enum_type(), 5);
    EXPECT_EQ(fired(), 1u);  // orderings need a comparer
}

TEST_F(TriggerTest, ButtonKeyIsButtonPlus175OnTheRoot) {
    Owned<> root, child;
    root->add_child(child);
    auto t = attach_new<FwButtonTrigger>(child);
    // The trigger listens on the outermost element rather than on the one it is attached to, so it
    // hears keys routed anywhere in the tree that reach the root.
    EXPECT_EQ(t->watched, root.get());
    // 178 is the code for button 3 (3 + 175), one below the default button 4, so it must not
    // match.
    press(child, 4 + 174);
    EXPECT_EQ(fired(), 0u);
    press(child, 179);  // default button 4
    EXPECT_EQ(fired(), 1u);
    press(root, 179);  // keys routed through the root, not only the element
    EXPECT_EQ(fired(), 2u);
    // The new button applies without attaching again: button 0 now expects key 0 + 175 = 175.
    FwValue::set_enum(t.get(), g_fw_prop_button, FwBoxedButton::enum_type(), 0);
    press(child, 175);
    EXPECT_EQ(fired(), 3u);
}

TEST_F(TriggerTest, ButtonEdgeChangedWhileAttachedUnsubscribesTheEventItSubscribed) {
    Owned<> e;
    {
        // The trigger lives only inside this block. Once the collection is cleared and this
        // pointer ends, it is gone before the key press below.
        auto t = attach_new<FwButtonTrigger>(e);
        EXPECT_EQ(fw_event_handler_count(e, &g_fw_event_key_down), 1u);
        // The handler was added to key down under the old edge. Detaching has to take it off key
        // down even though the property now says edge 1, so the removal cannot go by the current
        // property value.
        FwValue::set_enum(t.get(), g_fw_prop_button_edge, FwBoxedButtonEdge::enum_type(), 1);
        fw_element_triggers(e)->clear();
    }
    // No stale delegate is left to call the freed trigger.
    press(e, 179);
    EXPECT_EQ(fired(), 0u);
}

TEST_F(TriggerTest, KeyTriggerNeedsTheExactModifiers) {
    Owned<> a, b, c, d;
    a->add_child(b);
    b->add_child(c);
    c->add_child(d);
    auto t = attach_new<FwKeyTrigger>(d);
    EXPECT_EQ(t->source_element, a.get());  // outermost ancestor
    t->set_key_value(13);
    struct Case {
        int32_t mask;
        bool control, shift, alt, fires;
    };
    // In the mask 4 is control, 2 is shift and 1 is alt. The held keys must equal the mask
    // exactly: mask 4 with control alone fires, with control and shift it does not, and 6 (4 + 2)
    // needs both. Mask 0 demands that no modifier is held, so shift alone blocks it.
    const Case cases[] = {
        {0, false, false, false, true},  {0, false, true, false, false}, {4, true, false, false, true},
        {4, true, true, false, false},   {6, true, true, false, true},   {1, false, false, true, true},
        {2, false, false, false, false}, {7, true, true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mask);
        // Clearing the log for each row keeps the expected count at 0 or 1 instead of a running
        // total.
        LogAction::log().clear();
        t->set_modifiers_value(k.mask);
        g_fw_keyboard_state = {};
        // Control is held through the second key of its pair, shift and alt through the first, so
        // either side has to count as the modifier.
        fw_keyboard_set(&g_fw_keyboard_state, kFwModifierControl, 1, k.control);  // right key of the pair
        fw_keyboard_set(&g_fw_keyboard_state, kFwModifierShift, 0, k.shift);
        fw_keyboard_set(&g_fw_keyboard_state, kFwModifierAlt, 0, k.alt);
        press(d, 13);
        EXPECT_EQ(fired(), k.fires ? 1u : 0u);
    }
    const uint32_t reads = t->keyboard_reads;
    press(d, 14);  // another key never reads the keyboard state
    EXPECT_EQ(t->keyboard_reads, reads);
}

TEST_F(TriggerTest, KeyTriggerEdgeChangeMovesTheHandler) {
    Owned<> e;
    auto t = attach_new<FwKeyTrigger>(e);
    EXPECT_EQ(fw_event_handler_count(e, &g_fw_event_key_down), 1u);
    FwValue::set_enum(t.get(), g_fw_prop_key_edge, FwBoxedButtonEdge::enum_type(), 1);
    // Key and modifiers are still at their default of 0, so key 0 matches. It does not fire
    // because the handler has already moved from key down to key up.
    press(e, 0);
    EXPECT_EQ(fired(), 0u);
    press(e, 0, &g_fw_event_key_up);
    EXPECT_EQ(fired(), 1u);
    fw_element_triggers(e)->clear();
    // Both edges are tried after the detach, so a handler left on either event would raise the
    // count above 1.
    press(e, 0, &g_fw_event_key_up);
    press(e, 0);
    EXPECT_EQ(fired(), 1u);
}

TEST_F(TriggerTest, KeyTriggerSourceDestroyedLeavesNoSource) {
    auto t = FwPtr<FwKeyTrigger>::adopt(fw_new<FwKeyTrigger>());
    {
        Owned<> root, child;
        root->add_child(child);
        child->add_child(nullptr);
        // The trigger is attached directly instead of through the element's collection, and the
        // test's own pointer keeps it alive beyond both elements.
        t->attach(child);
        EXPECT_EQ(t->source_element, root.get());
        root->remove_child(child);  // the tree goes; the child still holds the trigger
    }
    // The trigger outlives the element it pointed to, so the pointer has to be cleared rather than
    // left dangling.
    EXPECT_EQ(t->source_element, nullptr);
}

TEST_F(TriggerTest, EventTriggerFollowsSourceNameAndEventName) {
    Owned<> root, self, later;
    root->add_child(self);
    auto t = FwPtr<FwEventTrigger>::adopt(fw_new<FwEventTrigger>());
    auto a = LogAction::make("fired");
    t->actions()->add(a.get());
    // The name is set before any element carries it. An unresolved name leaves the source null and
    // does not fall back to the trigger's own element.
    FwValue::set_string(t.get(), g_fw_prop_source_name, "Later");
    fw_element_triggers(self)->add(t.get());
    LogAction::log().clear();
    EXPECT_EQ(t->source, nullptr);  // names nothing yet
    fw_element_set_name(later, "Later");
    // A named element joining the tree makes the trigger resolve its source name again, without
    // any write to the trigger.
    root->add_child(later);
    EXPECT_EQ(t->source, later.get());
    fw_element_set_loaded(later, true);  // the default event
    EXPECT_EQ(fired(), 1u);
    // The subscription moves to key up on the same source: loading leaves the count at 1, and the
    // key up below brings it to 2.
    FwValue::set_string(t.get(), g_fw_prop_event_name, "KeyUp");
    fw_element_set_loaded(later, true);
    EXPECT_EQ(fired(), 1u);
    press(later, 1, &g_fw_event_key_up);
    EXPECT_EQ(fired(), 2u);
    // An unknown event name still drops the old subscription, so the trigger ends with none
    // instead of staying on key up.
    FwValue::set_string(t.get(), g_fw_prop_event_name, "NoSuchEvent");
    EXPECT_FALSE(t->subscribed());
}

TEST_F(TriggerTest, EventTriggerSourceDestroyedFirst) {
    Owned<> self;
    auto t = attach_new<FwEventTrigger>(self);
    {
        Owned<> other;
        // An explicit source object takes the place of the element. Setting it back to null
        // returns the trigger to its own element and subscribes there, while the other element is
        // still alive.
        FwValue::set_object(t.get(), g_fw_prop_source_object, other.get());
        EXPECT_TRUE(t->subscribed());
        FwValue::set_object(t.get(), g_fw_prop_source_object, nullptr);
        EXPECT_EQ(t->source, self.get());
    }
    EXPECT_TRUE(t->subscribed());
    // The announcement is raised by hand while the element still exists, so the test sees the
    // trigger's reaction alone, without the rest of the element's teardown.
    self->lifetime.raise(self);  // the element announces its end: the subscription goes
    EXPECT_FALSE(t->subscribed());
}

TEST_F(TriggerTest, EventTriggerFindsEventMembersOnBaseTypes) {
    Owned<> self;
    auto t = attach_new<FwEventTrigger>(self);
    FwValue::set_string(t.get(), g_fw_prop_event_name, "Completed");
    auto animation = FwPtr<FwTimeline>::adopt(fw_new<FwKeyFrameTimelineProbe>());
    // Taken before the timeline becomes the source, so the two references added by the trigger,
    // and their later release, can be counted exactly.
    const int32_t count_before = animation->ref_count();
    FwValue::set_object(t.get(), g_fw_prop_source_object, animation.get());
    EXPECT_TRUE(t->subscribed());
    EXPECT_EQ(animation->ref_count(), count_before + 2);  // the property and the subscription
    animation->complete();
    EXPECT_EQ(fired(), 1u);
    // Clearing the source has to give back both references. If the subscription kept its own, the
    // count would stay one above the start.
    FwValue::set_object(t.get(), g_fw_prop_source_object, nullptr);
    EXPECT_EQ(animation->completed.handler_count(), 0u);
    EXPECT_EQ(animation->ref_count(), count_before);
}

TEST_F(TriggerTest, TimerRepeatCountFiresThatManyTimes) {
    FwPtr<FwViewHost> host = FwPtr<FwViewHost>::adopt(fw_new<FwViewHost>());
    Owned<> e;
    // Timers run on the view host, and attaching starts the timer at once, so the host is set
    // before the trigger joins the element.
    e->view_host = host.get();
    auto t = FwPtr<FwTimerTrigger>::adopt(fw_new<FwTimerTrigger>());
    auto a = LogAction::make("fired");
    t->actions()->add(a.get());
    FwValue::set_int(t.get(), g_fw_prop_timer_interval, 10);
    FwValue::set_int(t.get(), g_fw_prop_timer_repeat, 3);
    fw_element_triggers(e)->add(t.get());
    LogAction::log().clear();
    EXPECT_GE(t->timer_id, 0);
    // With an interval of 10, advancing by 25 passes the ticks at 10 and 20.
    host->advance(25);
    EXPECT_EQ(fired(), 2u);
    // Ten more ticks would fit into this step, but the repeat count of 3 allows only one. The
    // trigger then stops its timer and sets timer_id to -1.
    host->advance(100);
    EXPECT_EQ(fired(), 3u);
    EXPECT_EQ(t->timer_id, -1);
    EXPECT_EQ(host->running_timers(), 0u);

    // Restart cancels first: one timer at a time.
    FwValue::set_int(t.get(), g_fw_prop_timer_repeat, -1);
    t->restart();
    t->restart();
    EXPECT_EQ(host->running_timers(), 1u);
    // A repeat of -1 has no end, so 100 / 10 gives ten more: 3 + 10 = 13. If both restarts had
    // left a timer running, the total would be 23.
    host->advance(100);
    EXPECT_EQ(fired(), 13u);
    // An endless timer never stops by itself, so detaching has to cancel it, or it would go on
    // calling the trigger.
    fw_element_triggers(e)->clear();
    EXPECT_EQ(host->running_timers(), 0u);
}

TEST_F(TriggerTest, SourceEventTriggerMovesItsHandler) {
    Owned<> e;
    auto t = attach_new<FwSourceEventTrigger>(e);
    auto a = FwPtr<FwTimeline>::adopt(fw_new<FwTimeline>());
    auto b = FwPtr<FwTimeline>::adopt(fw_new<FwTimeline>());
    FwValue::set_object(t.get(), g_fw_prop_event_source, a.get());
    a->complete();
    EXPECT_EQ(fired(), 1u);
    // Changing the source takes the handler off the old timeline as well as adding one to the new,
    // so from here only b can fire.
    FwValue::set_object(t.get(), g_fw_prop_event_source, b.get());
    EXPECT_EQ(a->completed.handler_count(), 0u);
    b->complete();
    EXPECT_EQ(fired(), 2u);
    FwValue::set_object(t.get(), g_fw_prop_event_source, nullptr);
    EXPECT_EQ(b->completed.handler_count(), 0u);
}

// The named registers of the library's enumerations and of the timeline reference: each gives
// its property the value type, the traits of that type, the table's owner and flags 0; a second
// declaration through the same slot keeps the handle and only overrides the metadata.
TEST_F(TriggerTest, NamedRegistersGiveTheirValueTypes) {
    FwType* owner = fw_type_get_by_name("TriggerTest.RegisterOwner", fw_type_factory_class, fw_type_init_base_object);
    FwType* derived = fw_type_get_by_name("TriggerTest.RegisterDerived", fw_type_factory_class,
                                          [](FwTypeInitContext* c) {
                                              // The lambda captures nothing and finds its base
                                              // again by registered name, so the owner type has to
                                              // be created first.
                                              c->set_base(fw_type_find(fw_symbol_from_name("TriggerTest.RegisterOwner")));
                                          });
    FwPropertyTable table(owner);
    FwPropertyTable derived_table(derived);
    struct Case {
        const char* name;
        FwType* value_type;
        // A factory rather than a shared object: each metadata below is created with traits of its
        // own.
        FwValueTraits* (*traits)();
        FwPropertyRegisterFunction reg;
    };
    const Case cases[] = {
        {"Operator", FwBoxedComparisonOperator::enum_type(),
         [] { return static_cast<FwValueTraits*>(new FwEnumTraits<kFwComparisonOperatorEnum>()); },
         &FwPropertyTable::register_comparison_operator_property},
        {"Key", FwBoxedKeyCode::enum_type(),
         [] { return static_cast<FwValueTraits*>(new FwEnumTraits<kFwKeyCodeEnum>()); },
         &FwPropertyTable::register_key_property},
        {"Modifiers", FwBoxedModifierMask::enum_type(),
         [] { return static_cast<FwValueTraits*>(new FwEnumTraits<kFwModifierMaskEnum>()); },
         &FwPropertyTable::register_modifier_property},
        {"Timeline", FwTimeline::type(),
         [] { return static_cast<FwValueTraits*>(new FwObjectTraits(FwTimeline::type())); },
         &FwPropertyTable::register_core_type_property},
    };
    // Three enumerations and one class: four distinct value types.
    for (size_t i = 0; i < 4; ++i) {
        // Compares every pair. If two rows shared a value type, a register that gave the other
        // row's type would pass unnoticed.
        for (size_t j = i + 1; j < 4; ++j) EXPECT_NE(cases[i].value_type, cases[j].value_type);
    }
    std::vector<FwProperty*> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The default each declaration carries: 0 of the enumeration, or no object (same 8 bytes).
        const uint64_t zero = 0;
        // The slot starts out null, which makes the first call create the property; the second
        // call finds it filled.
        FwProperty* id = nullptr;
        FwPropertyMetadata* m = nullptr;
        fw_metadata_create(&m, c.traits(), &zero);
        c.reg(&table, &id, c.name, m);
        ASSERT_NE(id, nullptr);
        ids.push_back(id);
        EXPECT_STREQ(id->name_text(), c.name);
        EXPECT_EQ(id->value_type, c.value_type);
        EXPECT_EQ(id->traits->value_type(), c.value_type);
        EXPECT_EQ(id->owner, owner);
        EXPECT_EQ(id->flags, 0u);
        EXPECT_EQ(id->metadata, m);
        FwProperty* first = id;
        FwPropertyMetadata* m2 = nullptr;
        fw_metadata_create(&m2, c.traits(), &zero);
        // Afterwards the metadata depends on the type asked: the derived type sees m2 and the
        // owner still sees m. No property is added to the derived table's own list.
        c.reg(&derived_table, &id, c.name, m2);
        EXPECT_EQ(id, first);
        EXPECT_EQ(id->metadata_for(derived), m2);
        EXPECT_EQ(id->metadata_for(owner), m);
        EXPECT_EQ(derived_table.properties.count, 0u);
        // The test gives up its own references only after the checks that compare both pointers.
        m->release();
        m2->release();
    }
    // Registered on the table in call order.
    ASSERT_EQ(table.properties.count, 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(table.properties[i], ids[i]) << i;
}

// The library's own types declare through these registers: their properties come in declaration
// order with the enumeration or timeline value types and defaults of 0 and none.
TEST_F(TriggerTest, TypesDeclareThroughTheNamedRegisters) {
    struct Expect {
        const char* name;
        FwType* value_type;
    };
    const auto check = [](FwType* type, std::initializer_list<Expect> expected) {
        SCOPED_TRACE(fw_type_name(type));
        FwPropertyTable* t = static_cast<FwClassType*>(type)->property_table;
        ASSERT_NE(t, nullptr);
        // An exact count catches an extra property as well as a missing one, and keeps the
        // indexing below within the list. A failed ASSERT leaves only this lambda, so the types
        // after it are still checked.
        ASSERT_EQ(t->properties.count, expected.size());
        uint32_t i = 0;
        for (const Expect& e : expected) {
            FwProperty* p = t->properties[i++];
            EXPECT_STREQ(p->name_text(), e.name);
            EXPECT_EQ(p->value_type, e.value_type);
            EXPECT_EQ(p->owner, type);
            EXPECT_EQ(p->flags, 0u);
            // Enumeration 0, bool false, no object: the default's first byte (or four) are zero.
            uint32_t def = ~0u;
            std::memcpy(&def, p->metadata->default_value, e.value_type == fw_type_bool_value() ? 1 : 4);
            // The variable starts as all ones, so copying a one-byte false leaves 0xffffff00 on a
            // little-endian machine. The mask drops the three bytes that were never written.
            EXPECT_EQ(e.value_type == fw_type_bool_value() ? def & 0xffu : def, 0u) << e.name;
        }
    };
    FwType* op = FwBoxedComparisonOperator::enum_type();
    check(FwComparisonCondition::type(), {{"LeftOperand", fw_core_object_type()},
                                          {"Operator", op},
                                          {"RightOperand", fw_core_object_type()}});
    check(FwComparisonTrigger::type(), {{"Value", fw_core_object_type()}, {"Comparison", op}});
    check(FwKeyTrigger::type(), {{"Key", FwBoxedKeyCode::enum_type()},
                                 {"Modifiers", FwBoxedModifierMask::enum_type()},
                                 {"ActiveOnFocus", fw_type_bool_value()},
                                 {"FiredOn", FwBoxedButtonEdge::enum_type()}});
    // Calling type() makes sure both types have declared their properties, which is what fills the
    // two global slots read below.
    FwTimelineAction::type();
    FwSourceEventTrigger::type();
    for (FwProperty* p : {g_fw_prop_timeline_target, g_fw_prop_event_source}) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->value_type, FwTimeline::type()) << p->name_text();
        EXPECT_EQ(p->flags, 0u);
        // Starts as a non-null value, so the null seen afterwards must come from the copied
        // default.
        FwObject* def = reinterpret_cast<FwObject*>(1);
        std::memcpy(&def, p->metadata->default_value, sizeof def);
        EXPECT_EQ(def, nullptr);
    }
    EXPECT_STREQ(g_fw_prop_timeline_target->name_text(), "Storyboard");
    EXPECT_STREQ(g_fw_prop_event_source->name_text(), "SourceObject");
}

}  // namespace
