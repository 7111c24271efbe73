/*
 * Tests how actions, triggers and their collections attach to elements, and how a targeted action
 * finds its target. LogAction writes each attach, detach and invoke to a shared log, so the tests
 * can check the order of events as well as the outcome; refusals appear as numbers in reports().
 * Attachment flows downwards: an element owns its trigger collection, a trigger in it is
 * associated with that element, and so are the trigger's actions. The later tests change target
 * properties and the element tree, then ask the action for its target again.
 */
#include "tests/objects/interaction/interaction_test_support.h"

namespace {

using Log = std::vector<std::string>;

class AttachableTest : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        // The log is static and would otherwise carry entries over from the previous test.
        LogAction::log().clear();
    }
};

TEST_F(AttachableTest, AttachTwiceAndElsewhere) {
    Owned<> a, b;
    auto act = LogAction::make("x");
    act->attach(a);
    act->attach(a);  // same element: nothing at all
    EXPECT_EQ(LogAction::log(), Log({"attach x"}));
    act->attach(b);
    // Moving to another element without a detach in between is refused: 49 is reported and the
    // action stays with a.
    EXPECT_EQ(reports(), std::vector<int32_t>({49}));
    EXPECT_EQ(act->associated(), a.get());
    act->detach();
    // The second detach finds nothing attached and adds no log entry.
    act->detach();
    EXPECT_EQ(LogAction::log(), Log({"attach x", "detach x"}));
}

TEST_F(AttachableTest, ElementOfAnotherTypeIsRefused) {
    FwPtr<FwObject> plain = FwPtr<FwObject>::adopt(fw_new<FwTranslateTransform>());
    Owned<> e;
    // An action that only accepts controls.
    class ControlAction final : public FwAction {
    public:
        // The type passed to the base class is the kind of element the action accepts; attach()
        // checks against it.
        ControlAction() : FwAction(FwControlBase::type()) {}
        void invoke(uintptr_t) override {}
    };
    auto act = FwPtr<ControlAction>::adopt(fw_new<ControlAction>());
    act->attach(e);
    EXPECT_EQ(reports(), std::vector<int32_t>({57}));
    EXPECT_EQ(act->associated(), nullptr);
    Owned<FwControlBase> control;
    // The refusal above left the action unattached, so it can go straight to a control without a
    // detach.
    act->attach(control);
    EXPECT_EQ(act->associated(), control.get());
}

TEST_F(AttachableTest, DestroyedElementDetachesEachObject) {
    auto x = LogAction::make("x");
    auto y = LogAction::make("y");
    {
        // The inner scope destroys the element while both actions live on, so it is the element
        // that must detach them, in the order they were attached.
        Owned<> e;
        x->attach(e);
        y->attach(e);
    }
    EXPECT_EQ(LogAction::log(), Log({"attach x", "attach y", "detach x", "detach y"}));
    EXPECT_EQ(x->associated(), nullptr);
    EXPECT_EQ(y->associated(), nullptr);
}

TEST_F(AttachableTest, CollectionFollowsItsOwner) {
    auto c = FwPtr<FwActionCollection>::adopt(fw_new<FwActionCollection>());
    auto a = LogAction::make("a");
    auto b = LogAction::make("b");
    auto n = LogAction::make("n");
    c->add(a.get());
    EXPECT_EQ(a->associated(), nullptr);  // no owner yet
    c->add(b.get());
    Owned<> e;
    c->set_owner(e);
    EXPECT_EQ(LogAction::log(), Log({"attach a", "attach b"}));
    LogAction::log().clear();
    // Adding, replacing and clearing all act on the items at once while the collection has an
    // owner; without one, items are merely stored.
    c->replace_at(0, n.get());  // the old item goes first
    EXPECT_EQ(LogAction::log(), Log({"detach a", "attach n"}));
    LogAction::log().clear();
    // The list now holds n and b, so clearing from the back detaches b before n.
    c->clear();  // last to first
    EXPECT_EQ(LogAction::log(), Log({"detach b", "detach n"}));
    EXPECT_EQ(c->count(), 0u);
}

TEST_F(AttachableTest, OwnedCollectionRefusesSecondOwner) {
    Owned<> first, second;
    FwTriggerCollection* triggers = fw_element_triggers(first);
    ASSERT_NE(triggers, nullptr);
    EXPECT_EQ(triggers->owner(), first.get());
    FwValue::set_boxed(second, g_fw_prop_triggers, triggers);
    EXPECT_EQ(reports(), std::vector<int32_t>({44}));
    EXPECT_EQ(triggers->owner(), first.get());
    // The property write itself went through, so second hands back a collection that still belongs
    // to first.
    EXPECT_EQ(fw_element_triggers(second)->owner(), first.get());
}

TEST_F(AttachableTest, TriggerInElementCollectionRunsEnabledActionsInOrder) {
    Owned<> e;
    auto t = FwPtr<ManualTrigger>::adopt(fw_new<ManualTrigger>());
    auto a = LogAction::make("a");
    auto b = LogAction::make("b");
    auto c = LogAction::make("c");
    t->actions()->add(a.get());
    t->actions()->add(b.get());
    t->actions()->add(c.get());
    // The actions joined the trigger before it had an element; adding the trigger to the element's
    // collection attaches it and passes the element on to them.
    fw_element_triggers(e)->add(t.get());
    EXPECT_EQ(t->associated(), e.get());
    EXPECT_EQ(a->associated(), e.get());
    LogAction::log().clear();
    // A disabled action stays attached and keeps its place but is skipped when the trigger fires.
    FwValue::set_bool(b.get(), g_fw_prop_action_enabled, false);
    t->fire();
    EXPECT_EQ(LogAction::log(), Log({"a", "c"}));

    // A pre-invoke handler that cancels stops every action.
    LogAction::log().clear();
    t->pre_invoke.add(FwPreInvokeEvent::Delegate::from_function([](FwObject*, bool* cancel) { *cancel = true; }));
    t->fire();
    EXPECT_TRUE(LogAction::log().empty());
}

TEST_F(AttachableTest, TemplateFillsRealCollectionWithCopies) {
    // Copying a template creates new objects through their types' factories, so both test types
    // need one. The registrations are shared, and the end of the test takes them out again.
    fw_register_factory(LogAction::type(), [] { return static_cast<FwObject*>(fw_new<LogAction>()); });
    fw_register_factory(ManualTrigger::type(), [] { return static_cast<FwObject*>(fw_new<ManualTrigger>()); });
    fw_type_interaction_templates();
    auto templ = FwPtr<FwTriggerCollection>::adopt(fw_new<FwTriggerCollection>());
    auto t = FwPtr<ManualTrigger>::adopt(fw_new<ManualTrigger>());
    auto a = LogAction::make("a");
    // Turning the action off gives it a setting that differs from a new action's, so the copy can
    // show that settings were carried over.
    FwValue::set_bool(a.get(), g_fw_prop_action_enabled, false);
    t->actions()->add(a.get());
    templ->add(t.get());
    Owned<> e;
    // Assigning the template fills the element's own collection with copies, nested actions
    // included. Several elements can therefore use one template, although an attached object
    // belongs to a single element.
    FwValue::set_boxed(e, g_fw_prop_trigger_template, templ.get());
    FwTriggerCollection* real = fw_element_triggers(e);
    ASSERT_EQ(real->count(), 1u);
    auto* copy = static_cast<ManualTrigger*>(real->at(0));
    EXPECT_NE(copy, t.get());
    EXPECT_EQ(copy->associated(), e.get());
    EXPECT_EQ(t->associated(), nullptr);  // the template's own item stays put
    ASSERT_EQ(copy->actions()->count(), 1u);
    EXPECT_NE(copy->actions()->at(0), a.get());
    EXPECT_FALSE(static_cast<LogAction*>(copy->actions()->at(0))->enabled());  // settings copied
    EXPECT_EQ(templ->count(), 1u);
    fw_unregister_factory(LogAction::type()->symbol);
    fw_unregister_factory(ManualTrigger::type()->symbol);
}

// A targeted action that records its target changes.
class TargetLog final : public FwTargetedAction {
public:
    // The first type limits the elements it attaches to, the second the targets it accepts. The
    // core object type lets a boxed int serve as a target below.
    TargetLog() : FwTargetedAction(FwElement::type(), fw_core_object_type()) {}
    void invoke(uintptr_t) override {}
    void target_changed(FwObject* old_target, FwObject* new_target) override {
        changes.push_back({old_target, new_target});
    }
    // Holds bare pointers that may outlast their objects, so entries are for comparing, not for
    // following.
    std::vector<std::pair<FwObject*, FwObject*>> changes;
};

TEST_F(AttachableTest, TargetResolution) {
    Owned<> root, self, named;
    root->add_child(self);
    auto act = FwPtr<TargetLog>::adopt(fw_new<TargetLog>());
    act->attach(self);
    EXPECT_EQ(act->target(), self.get());  // no target properties: its element

    // A target name that names nothing: no target, not the element.
    FwValue::set_string(act.get(), g_fw_prop_target_name, "Other");
    EXPECT_EQ(act->target(), nullptr);
    // The element arrives later.
    fw_element_set_name(named, "Other");
    // Nothing on the action is touched here; the name is still pending, and adding the element to
    // the tree resolves it.
    root->add_child(named);
    EXPECT_EQ(act->target(), named.get());

    // Both object and name: the object wins.
    FwPtr<FwObject> box = FwPtr<FwObject>::adopt(fw_box_int(5));
    FwValue::set_object(act.get(), g_fw_prop_target_object, box.get());
    EXPECT_EQ(act->target(), box.get());
    // Clearing the object brings the name back into force, because it was overridden and not
    // erased.
    FwValue::set_object(act.get(), g_fw_prop_target_object, nullptr);
    EXPECT_EQ(act->target(), named.get());

    // The target element goes away: target-changed with a null new target.
    act->changes.clear();
    root->remove_child(named);
    // The tree let go of the element on the line before; this drops the test's own reference too.
    named.p.reset();
    EXPECT_EQ(act->target(), nullptr);
    ASSERT_FALSE(act->changes.empty());
    // The last entry is the one that counts, as leaving the tree and being destroyed may each add
    // a change.
    EXPECT_EQ(act->changes.back().second, nullptr);
}

// A target name given before the action is attached (as a document sets it) names an element of
// the tree it is attached in.
TEST_F(AttachableTest, ATargetNameSetBeforeAttachingIsLookedUpInTheNewTree) {
    Owned<> root, self, named;
    fw_element_set_name(named, "Other");
    root->add_child(named);
    root->add_child(self);
    auto act = FwPtr<TargetLog>::adopt(fw_new<TargetLog>());
    FwValue::set_string(act.get(), g_fw_prop_target_name, "Other");
    // While detached the action has no tree to search, so the name yields nothing even though a
    // matching element exists.
    EXPECT_EQ(act->target(), nullptr);
    act->attach(self);
    EXPECT_EQ(act->target(), named.get());
}

// A target name names an element of the action's own tree: a same-named element elsewhere takes
// nothing, and when the action's branch leaves its tree for another, the name is looked up there.
TEST_F(AttachableTest, ATargetNameFollowsTheTreeItsActionIsIn) {
    Owned<> root, branch, self, named, elsewhere, twin;
    root->add_child(branch);
    branch->add_child(self);
    fw_element_set_name(named, "Other");
    root->add_child(named);
    auto act = FwPtr<TargetLog>::adopt(fw_new<TargetLog>());
    FwValue::set_string(act.get(), g_fw_prop_target_name, "Other");
    act->attach(self);
    EXPECT_EQ(act->target(), named.get());
    fw_element_set_name(twin, "Other");
    elsewhere->add_child(twin);
    // The twin has the same name but sits under another root, so it does not displace the element
    // already found.
    EXPECT_EQ(act->target(), named.get());
    // The action moves along with the branch, while named stays under root; the name matches
    // nothing in the detached branch.
    root->remove_child(branch);
    EXPECT_EQ(act->target(), nullptr);
    elsewhere->add_child(branch);
    EXPECT_EQ(act->target(), twin.get());
}

TEST_F(AttachableTest, TargetOfRefusedTypeKeepsTheOldOne) {
    Owned<> e;
    class ControlTarget final : public FwTargetedAction {
    public:
        ControlTarget() : FwTargetedAction(FwElement::type(), FwControlBase::type()) {}
        void invoke(uintptr_t) override {}
    };
    auto act = FwPtr<ControlTarget>::adopt(fw_new<ControlTarget>());
    Owned<FwControlBase> control;
    FwValue::set_object(act.get(), g_fw_prop_target_object, control.get());
    act->attach(e);
    EXPECT_EQ(act->target(), control.get());
    Owned<> plain;
    // A plain element is not a control, so 136 is reported and the earlier target stays in use; a
    // refused target does not clear it or fall back to the action's own element.
    FwValue::set_object(act.get(), g_fw_prop_target_object, plain.get());
    EXPECT_EQ(reports(), std::vector<int32_t>({136}));
    EXPECT_EQ(act->target(), control.get());
}

}  // namespace
