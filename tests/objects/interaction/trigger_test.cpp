#include "objects/interaction/fw_triggers.h"
#include "tests/objects/interaction/interaction_test_support.h"

namespace {

using Log = std::vector<std::string>;

class TriggerTest : public InteractionTest {
protected:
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
        t->actions()->add(a.get());
        fw_element_triggers(element)->add(t.get());
        LogAction::log().clear();
        return t;
    }
    static size_t fired() {
        size_t n = 0;
        for (const std::string& s : LogAction::log()) n += s == "fired" ? 1 : 0;
        return n;
    }
    static void press(FwElement* at, int32_t key, const FwEventId* event = &g_fw_event_key_down) {
        FwKeyEventArgs args{key, 0};
        fw_route_event(at, event, &args);
    }
};

// A class derived from the timeline: its "Completed" event member is declared on the base type.
class FwKeyFrameTimelineProbe final : public FwTimeline {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "TestTimelineProbe", fw_type_factory_class,
                              [](FwTypeInitContext* c) { c->set_base(FwTimeline::type()); });
    }
    FwType* get_type() const override { return type(); }
};

FwPtr<FwObject> boxed(int32_t v) { return FwPtr<FwObject>::adopt(fw_box_int(v)); }

TEST_F(TriggerTest, ComparisonFiresWhenTheComparisonHolds) {
    Owned<> e;
    auto t = attach_new<FwComparisonTrigger>(e);
    auto five = boxed(5), three = boxed(3);
    FwValue::set_object(t.get(), g_fw_prop_change_trigger_value, five.get());
    FwValue::set_object(t.get(), g_fw_prop_comparison_right, three.get());
    EXPECT_EQ(fired(), 0u);  // operator 0: 5 == 3 is false
    FwValue::set_enum(t.get(), g_fw_prop_comparison_operator, FwBoxedComparisonOperator::enum_type(), 4);
    EXPECT_EQ(fired(), 1u);  // the operator alone re-evaluates: 5 > 3
    // An equal value in another box changes nothing.
    auto other_three = boxed(3);
    FwValue::set_object(t.get(), g_fw_prop_comparison_right, other_three.get());
    EXPECT_EQ(fired(), 1u);
    auto seven = boxed(7);
    FwValue::set_object(t.get(), g_fw_prop_comparison_right, seven.get());
    EXPECT_EQ(fired(), 1u);  // 5 > 7 is false
}

TEST_F(TriggerTest, ComparisonConvertsTheRightValueToTheLeftType) {
    Owned<> e;
    auto t = attach_new<FwComparisonTrigger>(e);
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
    FwValue::set_enum(t.get(), g_fw_prop_comparison_operator, FwBoxedComparisonOperator::enum_type(), 0);
    EXPECT_EQ(t->state & 2, 2);
    EXPECT_EQ(fired(), 0u);
    Owned<> e;
    fw_element_triggers(e)->add(t.get());
    EXPECT_EQ(fired(), 1u);
}

TEST_F(TriggerTest, UnsupportedLeftTypeStillComparesForEquality) {
    Owned<> e;
    auto t = attach_new<FwComparisonTrigger>(e);
    Owned<> left;
    FwValue::set_object(t.get(), g_fw_prop_change_trigger_value, left.get());
    FwValue::set_object(t.get(), g_fw_prop_comparison_right, left.get());
    EXPECT_EQ(fired(), 1u);
    EXPECT_FALSE(t->comparer);
    FwValue::set_enum(t.get(), g_fw_prop_comparison_operator, FwBoxedComparisonOperator::enum_type(), 5);
    EXPECT_EQ(fired(), 1u);  // orderings need a comparer
}

TEST_F(TriggerTest, ButtonKeyIsButtonPlus175OnTheRoot) {
    Owned<> root, child;
    root->add_child(child);
    auto t = attach_new<FwButtonTrigger>(child);
    EXPECT_EQ(t->watched, root.get());
    press(child, 4 + 174);
    EXPECT_EQ(fired(), 0u);
    press(child, 179);  // default button 4
    EXPECT_EQ(fired(), 1u);
    press(root, 179);  // keys routed through the root, not only the element
    EXPECT_EQ(fired(), 2u);
    FwValue::set_enum(t.get(), g_fw_prop_button, FwBoxedButton::enum_type(), 0);
    press(child, 175);
    EXPECT_EQ(fired(), 3u);
}

TEST_F(TriggerTest, ButtonEdgeChangedWhileAttachedUnsubscribesTheEventItSubscribed) {
    Owned<> e;
    {
        auto t = attach_new<FwButtonTrigger>(e);
        EXPECT_EQ(fw_event_handler_count(e, &g_fw_event_key_down), 1u);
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
    const Case cases[] = {
        {0, false, false, false, true},  {0, false, true, false, false}, {4, true, false, false, true},
        {4, true, true, false, false},   {6, true, true, false, true},   {1, false, false, true, true},
        {2, false, false, false, false}, {7, true, true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mask);
        LogAction::log().clear();
        t->set_modifiers_value(k.mask);
        g_fw_keyboard_state = {};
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
    press(e, 0);
    EXPECT_EQ(fired(), 0u);
    press(e, 0, &g_fw_event_key_up);
    EXPECT_EQ(fired(), 1u);
    fw_element_triggers(e)->clear();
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
        t->attach(child);
        EXPECT_EQ(t->source_element, root.get());
        root->remove_child(child);  // the tree goes; the child still holds the trigger
    }
    EXPECT_EQ(t->source_element, nullptr);
}

TEST_F(TriggerTest, EventTriggerFollowsSourceNameAndEventName) {
    Owned<> root, self, later;
    root->add_child(self);
    auto t = FwPtr<FwEventTrigger>::adopt(fw_new<FwEventTrigger>());
    auto a = LogAction::make("fired");
    t->actions()->add(a.get());
    FwValue::set_string(t.get(), g_fw_prop_source_name, "Later");
    fw_element_triggers(self)->add(t.get());
    LogAction::log().clear();
    EXPECT_EQ(t->source, nullptr);  // names nothing yet
    fw_element_set_name(later, "Later");
    root->add_child(later);
    EXPECT_EQ(t->source, later.get());
    fw_element_set_loaded(later, true);  // the default event
    EXPECT_EQ(fired(), 1u);
    FwValue::set_string(t.get(), g_fw_prop_event_name, "KeyUp");
    fw_element_set_loaded(later, true);
    EXPECT_EQ(fired(), 1u);
    press(later, 1, &g_fw_event_key_up);
    EXPECT_EQ(fired(), 2u);
    FwValue::set_string(t.get(), g_fw_prop_event_name, "NoSuchEvent");
    EXPECT_FALSE(t->subscribed());
}

TEST_F(TriggerTest, EventTriggerSourceDestroyedFirst) {
    Owned<> self;
    auto t = attach_new<FwEventTrigger>(self);
    {
        Owned<> other;
        FwValue::set_object(t.get(), g_fw_prop_source_object, other.get());
        EXPECT_TRUE(t->subscribed());
        FwValue::set_object(t.get(), g_fw_prop_source_object, nullptr);
        EXPECT_EQ(t->source, self.get());
    }
    EXPECT_TRUE(t->subscribed());
    self->lifetime.raise(self);  // the element announces its end: the subscription goes
    EXPECT_FALSE(t->subscribed());
}

TEST_F(TriggerTest, EventTriggerFindsEventMembersOnBaseTypes) {
    Owned<> self;
    auto t = attach_new<FwEventTrigger>(self);
    FwValue::set_string(t.get(), g_fw_prop_event_name, "Completed");
    auto animation = FwPtr<FwTimeline>::adopt(fw_new<FwKeyFrameTimelineProbe>());
    const int32_t count_before = animation->ref_count();
    FwValue::set_object(t.get(), g_fw_prop_source_object, animation.get());
    EXPECT_TRUE(t->subscribed());
    EXPECT_EQ(animation->ref_count(), count_before + 2);  // the property and the subscription
    animation->complete();
    EXPECT_EQ(fired(), 1u);
    FwValue::set_object(t.get(), g_fw_prop_source_object, nullptr);
    EXPECT_EQ(animation->completed.handler_count(), 0u);
    EXPECT_EQ(animation->ref_count(), count_before);
}

TEST_F(TriggerTest, TimerRepeatCountFiresThatManyTimes) {
    FwPtr<FwViewHost> host = FwPtr<FwViewHost>::adopt(fw_new<FwViewHost>());
    Owned<> e;
    e->view_host = host.get();
    auto t = FwPtr<FwTimerTrigger>::adopt(fw_new<FwTimerTrigger>());
    auto a = LogAction::make("fired");
    t->actions()->add(a.get());
    FwValue::set_int(t.get(), g_fw_prop_timer_interval, 10);
    FwValue::set_int(t.get(), g_fw_prop_timer_repeat, 3);
    fw_element_triggers(e)->add(t.get());
    LogAction::log().clear();
    EXPECT_GE(t->timer_id, 0);
    host->advance(25);
    EXPECT_EQ(fired(), 2u);
    host->advance(100);
    EXPECT_EQ(fired(), 3u);
    EXPECT_EQ(t->timer_id, -1);
    EXPECT_EQ(host->running_timers(), 0u);

    // Restart cancels first: one timer at a time.
    FwValue::set_int(t.get(), g_fw_prop_timer_repeat, -1);
    t->restart();
    t->restart();
    EXPECT_EQ(host->running_timers(), 1u);
    host->advance(100);
    EXPECT_EQ(fired(), 13u);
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
    FwValue::set_object(t.get(), g_fw_prop_event_source, b.get());
    EXPECT_EQ(a->completed.handler_count(), 0u);
    b->complete();
    EXPECT_EQ(fired(), 2u);
    FwValue::set_object(t.get(), g_fw_prop_event_source, nullptr);
    EXPECT_EQ(b->completed.handler_count(), 0u);
}

}  // namespace
