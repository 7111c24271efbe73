/*
 * Exercises object collections, element type data and the per-source event registry, judging them
 * by reference counts, recorded change codes and call counters. An object from fw_new starts with
 * one reference that belongs to the test, so a higher count shows that a collection holds it too.
 * ChangeLog listens to a collection and can empty it from inside the notification. Element
 * supplies a registered type with one property and one event member, whose records the third test
 * reads back. The last two tests raise events on an Item, once with a handler that drops the
 * source's own reference.
 */
#include <gtest/gtest.h>

#include <vector>

#include "objects/core/fw_collection.h"
#include "objects/core/fw_core.h"
#include "objects/core/fw_member.h"
#include "objects/core/fw_property.h"

namespace {

class Item : public FwObject {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "CollectionTest.Item", fw_type_factory_class, fw_type_init_base_object);
    }
    FwType* get_type() const override { return type(); }
};

// Packs each notification into one integer, so a whole sequence can be compared at once: kind 1 at
// index 1 becomes 101. A negative index lowers the number, so kind 2 with index -1 becomes 199.
struct ChangeLog {
    std::vector<int> changes;  // kind * 100 + index
    FwCollection* clear_on_add = nullptr;
    void on(FwCollection*, const FwCollectionChangedArgs& a) {
        changes.push_back(static_cast<int>(a.change) * 100 + a.index);
        if (clear_on_add && a.change == FwCollectionChange::kAdded) {
            FwCollection* c = clear_on_add;
            // The pointer is emptied before clear() runs, because clearing notifies this same log
            // again. The nested call then finds null and just records its change.
            clear_on_add = nullptr;
            c->clear();
        }
    }
};

// A behaviour-like element class that keeps its properties in element type data and declares an
// event member at the position of its event field.
class Element : public FwPropertyObject {
public:
    static FwProperty* s_opacity;
    FwEvent<void(int)> moved;
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "CollectionTest.Element", fw_type_factory_class, [](FwTypeInitContext* c) {
            c->set_base(FwPropertyObject::type());
            // The offset is a literal that has to match where `moved` lies in the object. A field
            // placed before it moves the event, and then both this 40 and the one checked in the
            // test must change.
            fw_type_add_event_member_at(c, "Moved", 40);
            // The name record is attached before the table, and the test reads attachments[0] as a
            // name record through a static_cast. Swapping the two steps would make that cast hit
            // the wrong object.
            FwPropertyNameRecord::attach(c, "Opacity");
            // Element::type() is called from inside its own initialiser, so it has to return the
            // type under construction rather than start over.
            FwElementTypeData* data = FwElementTypeData::attach(c, Element::type());
            const float one = 1.0f;
            fw_declare_property(data, &s_opacity, "Opacity", fw_type_float_value(), new FwFloatTraits(), &one, nullptr);
        });
    }
    FwType* get_type() const override { return type(); }
};
FwProperty* Element::s_opacity;

}  // namespace

TEST(FwCollections, HoldOneReferencePerItemAndReportChanges) {
    FwCollection* c = fw_new<FwCollection>();
    ChangeLog log;
    c->changed.add(FwCollectionChangedEvent::Delegate::member<&ChangeLog::on>(&log));
    Item* a = fw_new<Item>();
    Item* b = fw_new<Item>();
    EXPECT_TRUE(c->add(a));
    // b goes in front of a, which moves a to index 1. The later index_of check and the 101 in the
    // log both follow from this.
    EXPECT_TRUE(c->insert(0, b));
    // Index 5 lies beyond the two items present. The refusal must neither take a reference on b
    // nor log a change, or the final counts and log would be off.
    EXPECT_FALSE(c->insert(5, b));
    EXPECT_FALSE(c->add(nullptr));
    EXPECT_EQ(c->at(0), b);
    EXPECT_EQ(c->index_of(a), 1);
    EXPECT_EQ(a->ref_count(), 2);
    EXPECT_TRUE(c->remove(a));
    EXPECT_FALSE(c->remove(a));
    EXPECT_EQ(a->ref_count(), 1);
    c->clear();
    EXPECT_EQ(b->ref_count(), 1);
    // In order: a added at 0, b inserted at 0, a removed from 1, then one entry for the whole
    // clear. The refused calls leave no trace.
    EXPECT_EQ(log.changes, (std::vector<int>{0, 0, 101, 199}));
    a->release();
    b->release();
    c->release();
}

TEST(FwCollections, AnElementTypeRefusesOtherObjectsAndAHandlerMayClear) {
    FwCollection* c = fw_new<FwCollection>();
    c->element_type = Item::type();
    FwCollection* other = fw_new<FwCollection>();
    EXPECT_FALSE(c->add(other));
    ChangeLog log;
    log.clear_on_add = c;
    c->changed.add(FwCollectionChangedEvent::Delegate::member<&ChangeLog::on>(&log));
    Item* a = fw_new<Item>();
    // add() still reports success although the handler empties the collection before it returns.
    // The item ends with the test's single reference and the collection with none of it.
    EXPECT_TRUE(c->add(a));
    EXPECT_EQ(c->count(), 0u);
    EXPECT_EQ(a->ref_count(), 1);
    a->release();
    other->release();
    c->release();
}

TEST(FwElementTypeData, TakesPropertyRegistrationsAndRecordsEventMembers) {
    FwType* t = Element::type();
    auto* ct = static_cast<FwClassType*>(t);
    ASSERT_NE(ct->property_table, nullptr);
    EXPECT_EQ(ct->property_table->get_type(), FwElementTypeData::type());
    EXPECT_EQ(ct->attachments.count, 2u);  // the name record, then the table
    EXPECT_EQ(static_cast<FwPropertyNameRecord*>(ct->attachments[0])->name, fw_symbol_from_name("Opacity"));
    Element* e = fw_new<Element>();
    EXPECT_EQ(FwValue::get_float(e, Element::s_opacity), 1.0f);
    FwValue::set_float(e, Element::s_opacity, 0.25f);
    EXPECT_EQ(FwValue::get_float(e, Element::s_opacity), 0.25f);
    FwMemberRecord* moved = fw_type_find_member(t, fw_symbol_from_name("Moved"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->kind(), FwMemberKind::kEvent);
    EXPECT_EQ(moved->offset, 40);
    e->release();
}

TEST(FwEventRegistry, HandlersPerSourceAndEvent) {
    static const FwEventId kPressed{"Pressed"};
    static const FwEventId kReleased{"Released"};
    Item* source = fw_new<Item>();
    // The handler lambda captures nothing, so it reaches the counter through a static. The
    // separate assignment restarts it at zero when the test runs again in the same process, which
    // an initialiser would not do.
    static int calls;
    calls = 0;
    const FwRoutedHandler h = FwRoutedHandler::from_function([](FwObject*, void* args) { calls += *static_cast<int*>(args); });
    fw_event_add_handler(source, &kPressed, h);
    int one = 1;
    fw_event_raise(source, &kPressed, &one);
    // Same source, different event id: the handler for kPressed must stay silent, so calls remains
    // 1.
    fw_event_raise(source, &kReleased, &one);
    EXPECT_EQ(calls, 1);
    fw_event_remove_handler(source, &kPressed, h);
    fw_event_raise(source, &kPressed, &one);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fw_event_handler_count(source, &kPressed), 0u);
    source->release();
}

TEST(FwEventRegistry, AHandlerMayDestroyTheSourceDuringTheRaise) {
    static const FwEventId kClosed{"Closed"};
    static Item* s_source;
    static int calls;
    calls = 0;
    s_source = fw_new<Item>();
    fw_event_add_handler(s_source, &kClosed, FwRoutedHandler::from_function([](FwObject*, void*) {
                             ++calls;
                             // This gives up the test's only reference in the middle of the raise,
                             // yet the second handler must still run. It is also why the test has
                             // no release at its end.
                             s_source->release();
                         }));
    fw_event_add_handler(s_source, &kClosed, FwRoutedHandler::from_function([](FwObject*, void*) { ++calls; }));
    fw_event_raise(s_source, &kClosed, nullptr);
    EXPECT_EQ(calls, 2);
}
