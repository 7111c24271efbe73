/*
 * Covers the value layer under the program classes: optional, time-span, four-float and presence
 * values, their boxes, and the registration of properties and events that carry them. Registration
 * works through a slot: the first declaration fills it, and a later one through the same slot
 * keeps the record and adds an owner or metadata for another type. Other tests look at the edges,
 * such as failed allocations, null properties, overflow and reference counts. Types, property ids
 * and the assertion count are shared by the whole process, so names made here carry a test prefix
 * and counts are compared with an earlier reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "objects/program/fw_values.h"
#include "objects/program/program_controls.h"
#include "objects/program/transitions.h"
#include "program_test_support.h"
#include "ui/viewmodels/custom_panel.h"

namespace {

using ValuesTest = ProgramTest;

TEST_F(ValuesTest, OptionalTypeNamesAreCutAt511Characters) {
    EXPECT_STREQ(fw_type_name(fw_type_optional_float()), "Optional<Single>");
    struct Case {
        size_t inner;
        size_t length;
        bool closed;
    };
    // The prefix "Optional<" takes 9 characters and the closing one takes 1, so 10 inside give 20
    // and 501 give exactly 511. With 502 the full name would be 512 long and loses its closing
    // character.
    for (const Case c : {Case{10, 20, true}, Case{501, 511, true}, Case{502, 511, false}, Case{900, 511, false}}) {
        // A run of one letter cannot end in the closing character by accident, so the last
        // character tells whether the name was cut.
        const std::string inner(c.inner, 'r');
        FwType* t = fw_type_get_by_name(inner.c_str(), fw_type_factory_value, fw_type_init_empty);
        const std::string name = fw_symbol_text(fw_optional_type_symbol(t));
        EXPECT_EQ(name.size(), c.length) << c.inner;
        EXPECT_EQ(name.substr(0, 9), "Optional<");
        EXPECT_EQ(name.back() == '>', c.closed) << c.inner;
    }
}

TEST_F(ValuesTest, OptionalZeroWithPresenceIsASetValue) {
    FwFloatAnimation* a = fw_new<FwFloatAnimation>();
    EXPECT_FALSE(FwProgramValue::get_optional_float(a, g_fw_prop_animation_from).has_value);
    // The first member marks the value as present and the second is the value itself. A present 0
    // has to be stored and must not be taken for an unset property.
    FwProgramValue::set_optional(a, g_fw_prop_animation_from, FwOptional<float>{1, 0.0f});
    EXPECT_TRUE(fw_has_local_value(a, g_fw_prop_animation_from));
    const FwOptional<float> v = FwProgramValue::get_optional_float(a, g_fw_prop_animation_from);
    EXPECT_EQ(v.has_value, 1);
    EXPECT_EQ(v.value, 0.0f);
    a->release();
}

// An object whose type derives from the boxed time-span type.
FwType* derived_box_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ValuesTest.DerivedTimeSpanBox", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(fw_type_boxed_timespan()); });
}
// Reports a type derived from the boxed time-span type but holds no time span itself. Reading it
// as an FwBoxedTimeSpan would be wrong, which is why the test for a box has to ask for the exact
// type.
class DerivedBox final : public FwObject {
public:
    FwType* get_type() const override { return derived_box_type(); }
};

TEST_F(ValuesTest, ExactBoxTestRefusesDerivedTypesAndNull) {
    FwTimeSpanTraits traits;
    FwBoxedTimeSpan* box = fw_box_timespan(FwTimeSpan{5});
    DerivedBox* derived = fw_new<DerivedBox>();
    EXPECT_TRUE(traits.is_boxed(box));
    EXPECT_FALSE(traits.is_boxed(derived));
    EXPECT_FALSE(traits.is_boxed(nullptr));
    box->release();
    derived->release();
}

TEST_F(ValuesTest, AttachedPropertyFromThreeOwnersIsOneRecordWithThreeOwners) {
    // The id starts as null, so the first declaration creates the record. The next two find it
    // filled and join as further owners.
    FwProperty* id = nullptr;
    const uint8_t no = 0;
    for (const char* owner_name : {"ValuesTest.OwnerA", "ValuesTest.OwnerB", "ValuesTest.OwnerC"}) {
        FwType* owner = fw_type_get_by_name(owner_name, fw_type_factory_class, fw_type_init_base_object);
        FwPropertyTable table(owner);
        FwProperty* before = id;
        fw_register_attached_property(&table, &id, "ValuesTest.Attached", fw_type_bool_value(), new FwBoolTraits(),
                                      &no);
        // The first round has no earlier id to compare with.
        if (before) {
            EXPECT_EQ(id, before);
        }
        table.properties.release();  // the property outlives this table through its own reference
    }
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(fw_attached_owner_count(id), 3u);
    // Any element may carry it.
    FwElement* e = fw_new<FwElement>();
    FwValue::set_bool(e, id, true);
    EXPECT_TRUE(FwValue::get_bool(e, id));
    e->release();
}

// The named registrations give each property its value kind and the table's owner; a second
// declaration through the same slot keeps the id and only overrides the metadata for its type.
TEST_F(ValuesTest, NamedRegistrationsGiveTheirValueKinds) {
    FwType* owner = fw_type_get_by_name("ValuesTest.NamedOwner", fw_type_factory_class, fw_type_init_base_object);
    FwType* derived = fw_type_get_by_name("ValuesTest.NamedDerived", fw_type_factory_class, [](FwTypeInitContext* c) {
        // The base is looked up by name because this function is passed as a plain pointer and
        // can't capture the local variable. The owner type therefore has to be registered first,
        // under exactly this name.
        c->set_base(fw_type_find(fw_symbol_from_name("ValuesTest.NamedOwner")));
    });
    FwPropertyTable table(owner);
    FwPropertyTable derived_table(derived);
    // Describes one kind of registration. The functions are wrapped in lambdas without captures so
    // that they fit one pointer type, and the default is only pointed to, so the locals it refers
    // to must outlive the loop.
    struct Case {
        const char* name;
        FwType* value_type;
        // A factory and not an object, because a case builds two metadata records and each of them
        // is given traits of its own.
        FwValueTraits* (*traits)();
        const void* default_value;
        void (*reg)(FwPropertyTable*, FwProperty**, const char*, FwPropertyMetadata*);
    };
    const FwFloat4Value corners{1.0f, 2.0f, 3.0f, 4.0f};
    const int32_t shown = 2;
    // The default of an object property is passed as the address of a pointer; here that pointer
    // is null.
    FwObject* none = nullptr;
    const Case cases[] = {
        {"Corners", fw_type_float4_value(), [] { return static_cast<FwValueTraits*>(new FwFloat4Traits()); }, &corners,
         [](FwPropertyTable* t, FwProperty** id, const char* n, FwPropertyMetadata* m) {
             FwPropertyTable::register_class_typed_property_b(t, id, n, m);
         }},
        {"Presence", fw_type_presence(), [] { return static_cast<FwValueTraits*>(new FwPresenceTraits()); }, &shown,
         [](FwPropertyTable* t, FwProperty** id, const char* n, FwPropertyMetadata* m) {
             FwPropertyTable::register_presence_property(t, id, n, m);
         }},
        {"Container", FwElement::type(),
         [] { return static_cast<FwValueTraits*>(new FwObjectTraits(FwElement::type())); }, &none,
         [](FwPropertyTable* t, FwProperty** id, const char* n, FwPropertyMetadata* m) {
             FwPropertyTable::register_element_property(t, id, n, m);
         }},
        {"Source", fw_core_object_type(),
         [] { return static_cast<FwValueTraits*>(new FwObjectTraits(fw_core_object_type())); }, &none,
         [](FwPropertyTable* t, FwProperty** id, const char* n, FwPropertyMetadata* m) {
             FwPropertyTable::register_core_typed_property(t, id, n, m);
         }},
    };
    for (const Case& c : cases) {
        // Puts the name of the case into failure messages, since the cases share the same lines.
        SCOPED_TRACE(c.name);
        FwProperty* id = nullptr;
        FwPropertyMetadata* m = nullptr;
        fw_metadata_create(&m, c.traits(), c.default_value);
        c.reg(&table, &id, c.name, m);
        ASSERT_NE(id, nullptr);
        EXPECT_STREQ(id->name_text(), c.name);
        EXPECT_EQ(id->value_type, c.value_type);
        EXPECT_EQ(id->owner, owner);
        EXPECT_EQ(id->metadata, m);
        // Remembers the record so that the second declaration, made for the derived type, can be
        // shown to keep it.
        FwProperty* first = id;
        FwPropertyMetadata* m2 = nullptr;
        fw_metadata_create(&m2, c.traits(), c.default_value);
        c.reg(&derived_table, &id, c.name, m2);
        EXPECT_EQ(id, first);
        // Metadata is looked up by type: the derived type sees the second record, while the owner
        // keeps the first.
        EXPECT_EQ(id->metadata_for(derived), m2);
        EXPECT_EQ(id->metadata_for(owner), m);
        m->release();
        m2->release();
    }
    // The attached bool records every declaring table's owner once.
    FwPropertyTable attached_table(owner);
    FwPropertyTable attached_derived_table(derived);
    FwProperty* attached = nullptr;
    // The first table takes part twice on purpose. Three declarations must leave two owners,
    // because the third comes from an owner already on the list.
    for (FwPropertyTable* t : {&attached_table, &attached_derived_table, &attached_table}) {
        const uint8_t yes = 1;
        FwPropertyMetadata* m = nullptr;
        fw_metadata_create(&m, new FwBoolTraits(), &yes);
        FwProperty* before = attached;
        FwPropertyTable::register_attached_bool_property(t, &attached, "ValuesTest.NamedAttached", m);
        if (before) {
            EXPECT_EQ(attached, before);
        }
        m->release();
    }
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->value_type, fw_type_bool_value());
    EXPECT_EQ(fw_attached_owner_count(attached), 2u);
    EXPECT_NE(fw_attached_metadata_of(attached, derived), nullptr);
    // The owner list keeps naming the attached record: it outlives these tables.
    attached_table.properties.release();
    attached_derived_table.properties.release();
}

// The duration record of the transitions, metadata options, the declared routed event, and the
// defaulted set.
TEST_F(ValuesTest, DurationRecordOptionsEventsAndDefaultedSets) {
    // Asking for the type registers its properties, and this has to come before the global
    // property ids are read.
    FwTransition::type();
    ASSERT_NE(g_fw_prop_transition_duration, nullptr);
    EXPECT_STREQ(g_fw_prop_transition_duration->name_text(), fw_type_name(fw_type_duration()));
    // The property bears the name of the duration type, but its values are plain time spans.
    EXPECT_EQ(g_fw_prop_transition_duration->value_type, fw_type_timespan());
    EXPECT_EQ(g_fw_prop_transition_duration->owner, FwTransition::type());
    FwPropertyTable table(FwTransition::type());
    FwProperty* p = nullptr;
    // The metadata may be null here; the record still gets its owner and its time-span traits.
    fw_property_create_timespan(&table, &p, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->owner, FwTransition::type());
    EXPECT_EQ(p->traits->value_size(), sizeof(FwTimeSpan));
    p->release();
    {
        FailingAllocations failing;
        // The slot starts with an address that is not null, so a null afterwards shows that the
        // failing call cleared it and did not merely leave it alone.
        FwProperty* q = reinterpret_cast<FwProperty*>(&table);
        fw_property_create_timespan(&table, &q, nullptr);
        EXPECT_EQ(q, nullptr);
    }

    // The presence record: its name, the presence type, the given owner and flags; null when the
    // allocation fails.
    FwProperty* presence = nullptr;
    fw_property_create_presence(&presence, new FwPresenceTraits(), fw_symbol_from_buffer("Shown"),
                                FwTransition::type(), nullptr, 0, 5);
    ASSERT_NE(presence, nullptr);
    EXPECT_STREQ(presence->name_text(), "Shown");
    EXPECT_EQ(presence->value_type, fw_type_presence());
    EXPECT_EQ(presence->owner, FwTransition::type());
    // The 5 is the last argument of the call above and must arrive in the record unchanged.
    EXPECT_EQ(presence->flags, 5u);
    EXPECT_EQ(presence->traits->value_size(), sizeof(int32_t));
    presence->release();
    {
        FailingAllocations failing;
        FwProperty* q = reinterpret_cast<FwProperty*>(&table);
        // Repeats the failure check for the presence record, again from a slot that is not null.
        // The block limits the failing allocator to this call and its check.
        fw_property_create_presence(&q, new FwPresenceTraits(), fw_symbol_from_buffer("Shown"), nullptr, nullptr, 0, 0);
        EXPECT_EQ(q, nullptr);
    }

    FwUserControlE::type();
    // The background carries the option 0x20 together with a set flag, while the padding below has
    // neither.
    EXPECT_EQ(g_fw_prop_user_control_e_background->metadata->options, 0x20u);
    EXPECT_EQ(g_fw_prop_user_control_e_background->metadata->option_flag, 1);
    EXPECT_EQ(g_fw_prop_user_control_e_padding->metadata->options, 0u);
    EXPECT_EQ(g_fw_prop_user_control_e_padding->metadata->option_flag, 0);
    EXPECT_EQ(g_fw_prop_user_control_e_background->value_type, fw_brush_type());

    FwControlB::type();
    EXPECT_EQ(g_fw_event_inset_request.routing, 2);
    EXPECT_EQ(g_fw_event_inset_request.owner, FwControlB::type());
    EXPECT_STREQ(g_fw_event_inset_request.name, "InsetRequest");
    EXPECT_EQ(g_fw_prop_control_b_presence->value_type, fw_type_presence());
    EXPECT_EQ(g_fw_prop_control_b_insets->value_type, fw_type_float4_value());
    FwPropertyTable other(FwControlA::type());
    // The event record is already filled, so this call with another table, name and routing must
    // leave the routing and the owner as they were.
    fw_event_declare(&other, &g_fw_event_inset_request, "Other", 0);  // declared once only
    EXPECT_EQ(g_fw_event_inset_request.routing, 2);
    EXPECT_EQ(g_fw_event_inset_request.owner, FwControlB::type());

    FwElement* b = static_cast<FwElement*>(fw_control_b_create());
    const int32_t visible = 0;
    // The result tells whether the value changed: true for the first set, and false when the same
    // value is set again below.
    EXPECT_TRUE(fw_set_value_defaulted(b, g_fw_prop_control_b_presence, &visible));
    EXPECT_EQ(FwProgramValue::get_presence(b, g_fw_prop_control_b_presence), 0);
    EXPECT_FALSE(fw_set_value_defaulted(b, g_fw_prop_control_b_presence, &visible));  // no change
    b->release();
    table.properties.release();
    other.properties.release();
}

// An interface-held reference: counts change only for a different object.
class CountedWithInterface final : public FwObject, public FwInterface {
public:
    FW_OBJECT_WITH_INTERFACES
};
TEST_F(ValuesTest, InterfaceReferenceAssignment) {
    auto* a = fw_new<CountedWithInterface>();
    auto* b = fw_new<CountedWithInterface>();
    FwInterface* slot = nullptr;
    // The slot takes a reference of its own, which raises the count of a from 1 to 2.
    fw_ref_assign_iface16(&slot, a);
    EXPECT_EQ(a->ref_count(), 2);
    // Assigning the object that is already held leaves its count alone.
    fw_ref_assign_iface16(&slot, a);
    EXPECT_EQ(a->ref_count(), 2);
    fw_ref_assign_iface16(&slot, b);
    // The object has two bases, so its interface part can lie at another address than the object
    // itself. The cast gives the address that the slot holds.
    EXPECT_EQ(slot, static_cast<FwInterface*>(b));
    // Changing to another object gives back the reference to a and takes one to b. Assigning null
    // below gives back the one to b.
    EXPECT_EQ(a->ref_count(), 1);
    EXPECT_EQ(b->ref_count(), 2);
    fw_ref_assign_iface16(&slot, nullptr);
    EXPECT_EQ(b->ref_count(), 1);
    a->release();
    b->release();
}

TEST_F(ValuesTest, SettersReportANullPropertyAtLine49AndChangeNothing) {
    FwControlB::type();
    FwElement* e = fw_new<FwControlB>();
    // The count goes on for the whole process and may include reports from earlier tests, so only
    // the difference is checked.
    const int64_t before = fw_assert_count();
    const FwFloat4Value v{1, 2, 3, 4};
    FwProgramValue::set_class_value(e, nullptr, &v);
    FwProgramValue::set_core_type_value(e, nullptr, 2);
    FwProgramValue::set_optional(e, nullptr, FwOptional<float>{1, 2.0f});
    // The three setters report the null property once each, and none of them leaves anything in
    // the element's value store.
    EXPECT_EQ(fw_assert_count(), before + 3);
    EXPECT_EQ(fw_assert_last_line(), 49);
    EXPECT_EQ(e->value_store()->size(), 0u);
    // A property of another class is refused without a report.
    FwProgramValue::set_class_value(e, g_fw_prop_user_control_b_margin, &v);
    // The count stays where the three null calls left it, so this refusal was silent, and the
    // store is still empty.
    EXPECT_EQ(fw_assert_count(), before + 3);
    EXPECT_EQ(e->value_store()->size(), 0u);
    e->release();
}

TEST_F(ValuesTest, MillisecondsToTicksStopsAtTheTimeSpanRange) {
    // A millisecond is 10000 ticks, so 4000 of them make 40000000.
    EXPECT_EQ(fw_ticks_from_milliseconds(4000), 40000000);
    // The largest 64-bit value is 9223372036854775807. Divided by 10000 it gives 922337203685477
    // and a fraction, so this is the last whole number of milliseconds that fits; the negative
    // side has the same limit here.
    EXPECT_EQ(fw_ticks_from_milliseconds(922337203685477LL), 9223372036854770000LL);
    EXPECT_EQ(fw_ticks_from_milliseconds(-922337203685477LL), -9223372036854770000LL);
    const int64_t before = fw_assert_count();
    // One millisecond more would need 9223372036854780000 ticks, which is past the range. The
    // result is then 0, and one report is made instead of an overflow.
    EXPECT_EQ(fw_ticks_from_milliseconds(922337203685478LL), 0);
    EXPECT_EQ(fw_assert_count(), before + 1);
    EXPECT_EQ(fw_assert_last_line(), 27);
}

TEST_F(ValuesTest, Float4BoxesHoldTheirFourFloats) {
    FwBoxedFloat4* a = fw_box_float4(FwFloat4Value{1, 2, 3, 4});
    FwBoxedFloat4* b = fw_box_float4(FwFloat4Value{1, 2, 3, 4});
    // Differs from the others in the fourth float only, so a comparison that stops early would
    // wrongly find it equal.
    FwBoxedFloat4* c = fw_box_float4(FwFloat4Value{1, 2, 3, 5});
    EXPECT_EQ(a->get_type(), fw_type_boxed_float4());
    EXPECT_STREQ(fw_type_name(a->get_type()), "Boxed<FwFloat4Value>");
    // Two separate boxes with the same four floats are equal, so the comparison is by content and
    // not by address.
    EXPECT_TRUE(a->equals(b));
    EXPECT_FALSE(a->equals(c));
    a->release();
    b->release();
    c->release();
}

}  // namespace
