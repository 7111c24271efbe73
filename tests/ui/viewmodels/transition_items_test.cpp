// Transitioning item containers: contents move from current to previous, and the two presenters
// are switched between the named states at once, or later when presenter B reports ready.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/viewmodels/transition_items.h"

namespace {

using Names = std::vector<std::string>;
using A = FwCustomControlA;

// Holds one items control, a container made by it, and a root with the two named presenters, whose
// state changes are logged through delegates bound to this rig. The constructor does not apply the
// template, so a test can hand over contents before or after the container has presenters.
struct ContainerRig {
    FwPtr<FwTransitionItemsControl> items =
        FwPtr<FwTransitionItemsControl>::adopt(static_cast<FwTransitionItemsControl*>(fw_transition_items_control_create()));
    FwPtr<A> container;
    FwPtr<FwElement> root = FwPtr<FwElement>::adopt(fw_new<FwElement>());
    FwPresenter* a = fw_new<FwPresenter>();
    FwPresenter* b = fw_new<FwPresenter>();
    FwPtr<FwObject> style = FwPtr<FwObject>::adopt(fw_new<FwPropertyObject>());
    FwPtr<FwObject> item_template = FwPtr<FwObject>::adopt(fw_new<FwPropertyObject>());
    // Owns the contents made by give, so the raw pointers that the tests compare stay valid as
    // long as the rig.
    std::vector<FwPtr<FwObject>> keep;
    Names states;  // "A:" / "B:" + "~" for transitions + state
    void on_a(FwElement*, FwSymbol s, bool t) { states.push_back(std::string("A:") + (t ? "~" : "") + fw_symbol_text(s)); }
    void on_b(FwElement*, FwSymbol s, bool t) { states.push_back(std::string("B:") + (t ? "~" : "") + fw_symbol_text(s)); }
    ContainerRig() {
        FwElement* made = nullptr;
        items->create_container(&made);
        container = FwPtr<A>::adopt(static_cast<A*>(made));
        fw_element_set_name(a, A::kPresenterAPart);
        fw_element_set_name(b, A::kPresenterBPart);
        root->add_child(a);
        root->add_child(b);
        // From here on only the root keeps the presenters; a and b are plain pointers into its
        // tree.
        a->release();
        b->release();
        a->state_changed.add(FwDelegate<void(FwElement*, FwSymbol, bool)>::member<&ContainerRig::on_a>(this));
        b->state_changed.add(FwDelegate<void(FwElement*, FwSymbol, bool)>::member<&ContainerRig::on_b>(this));
        FwValue::set_object(items.get(), g_fw_prop_item_template, item_template.get());
        FwValue::set_object(items.get(), g_fw_prop_container_style, style.get());
    }
    // Members are destroyed in reverse order, so root goes before container. Clearing
    // component_root first keeps the container from being torn down with a root that is already
    // gone.
    ~ContainerRig() { container->component_root = nullptr; }
    // The root has to be in place before on_template_applied, which is when the container gets to
    // its two named presenters.
    void apply_template() {
        container->component_root = root.get();
        container->on_template_applied();
    }
    // Passes a new object as the next content on each call, so comparing pointers tells which item
    // is current and which has moved to previous.
    FwObject* give() {
        keep.push_back(FwPtr<FwObject>::adopt(fw_new<FwPropertyObject>()));
        items->prepare_container(container.get(), keep.back().get(), nullptr);
        return keep.back().get();
    }
    FwObject* current() { return fw_get_object_value(container.get(), g_fw_prop_transition_current); }
    FwObject* previous() { return fw_get_object_value(container.get(), g_fw_prop_transition_previous); }
    // Empties the log as it returns it, so each expectation covers only the switches since the
    // last take.
    Names take() { return std::exchange(states, {}); }
};

TEST(TransitionItems, FirstItemWhileNotLoadedSwapsAtOnce) {
    ContainerRig rig;
    rig.apply_template();
    FwObject* first = rig.give();
    EXPECT_EQ(rig.current(), first);
    EXPECT_EQ(rig.previous(), nullptr);
    EXPECT_EQ(fw_get_object_value(rig.container.get(), g_fw_prop_transition_style), rig.style.get());
    EXPECT_EQ(fw_get_object_value(rig.a, g_fw_prop_presenter_template), rig.item_template.get());
    EXPECT_EQ(fw_get_object_value(rig.b, g_fw_prop_presenter_template), rig.item_template.get());
    // Each presenter is first set without transitions to the state it starts from, A in the second
    // and B in the first, and then moved with transitions to the other one.
    EXPECT_EQ(rig.take(), (Names{std::string("A:") + A::kSecondState, std::string("B:") + A::kFirstState,
                                 std::string("A:~") + A::kFirstState, std::string("B:~") + A::kSecondState}));
    EXPECT_EQ(rig.container->pending_state, nullptr);
    FwObject* second = rig.give();
    EXPECT_EQ(rig.previous(), first);
    EXPECT_EQ(rig.current(), second);
    EXPECT_EQ(rig.take().size(), 4u);
}

TEST(TransitionItems, FirstItemWhileLoadedArrivesOnPresenterReady) {
    ContainerRig rig;
    // With initialized set, even the first item is deferred. There are no presenters yet either,
    // so the third state is only stored as pending.
    rig.items->initialized = 1;
    rig.give();
    EXPECT_STREQ(rig.container->pending_state, A::kThirdState);
    EXPECT_TRUE(rig.take().empty());
    rig.apply_template();
    // The shared template value reaches the presenters found later.
    EXPECT_EQ(fw_get_object_value(rig.b, g_fw_prop_presenter_template), rig.item_template.get());
    EXPECT_EQ(fw_event_handler_count(rig.b, &g_fw_event_ready), 1u);
    // Ready puts B into the pending state without transitions, then moves it on to the second with
    // them. It also clears the pending state and drops the handler, so a later ready switches
    // nothing.
    fw_event_raise(rig.b, &g_fw_event_ready, nullptr);
    EXPECT_EQ(rig.take(), (Names{std::string("B:") + A::kThirdState, std::string("B:~") + A::kSecondState}));
    EXPECT_EQ(rig.container->pending_state, nullptr);
    EXPECT_EQ(fw_event_handler_count(rig.b, &g_fw_event_ready), 0u);
    fw_event_raise(rig.b, &g_fw_event_ready, nullptr);
    EXPECT_TRUE(rig.take().empty());
}

TEST(TransitionItems, SecondItemBeforeTheTemplateWaitsInTheFirstState) {
    ContainerRig rig;
    FwObject* first = rig.give();  // no presenters: contents change, nothing is switched
    EXPECT_EQ(rig.current(), first);
    EXPECT_EQ(rig.container->pending_state, nullptr);
    // Unlike the first item, this one has a content to replace, so a pending state is kept until
    // presenters exist and B is ready.
    rig.give();
    EXPECT_EQ(rig.previous(), first);
    EXPECT_STREQ(rig.container->pending_state, A::kFirstState);
    EXPECT_TRUE(rig.take().empty());
    rig.apply_template();
    EXPECT_TRUE(rig.take().empty());
    fw_event_raise(rig.b, &g_fw_event_ready, nullptr);
    EXPECT_EQ(rig.take(), (Names{std::string("B:") + A::kFirstState, std::string("B:~") + A::kSecondState}));
}

}  // namespace
