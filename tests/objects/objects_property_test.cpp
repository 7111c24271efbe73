/*
 * Checks the property system: how classes declare properties, how values are read, set, cleared
 * and defaulted, and when handlers hear of a change. The classes declare their properties in type
 * initialisers, which fill static handles; those handles are then passed to the getters and
 * setters. Handlers append to one global log, so tests compare the exact order of notifications
 * and clear the log after preparatory changes. The fixture also compares heap and small-block
 * counts around each test. Later tests cover insets, type-valued properties and one type-key
 * property shared by unrelated classes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "objects/core/fw_assert.h"
#include "objects/core/fw_property.h"
#include "script/binding/heap.h"

namespace {

// Global because the handlers are plain functions and lambdas without captures, with no other way
// to reach a test's data.
std::vector<std::string> g_log;

// A class with one property of each value type; a derived class overrides the width's metadata.
class Widget : public FwPropertyObject {
public:
    // The handles are null until type() has run its initialiser, since fw_declare_property writes
    // them through their address. A test has to register the type before it uses them.
    static FwProperty* s_width;
    static FwProperty* s_label;
    static FwProperty* s_child;
    static FwProperty* s_visible;
    static FwProperty* s_count;
    static FwProperty* s_tag;
    static FwProperty* s_state;
    static FwType* owner_seen;

    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "PropertyTest.Widget", fw_type_factory_class, init_type);
    }
    FwType* get_type() const override { return type(); }
    // Hears of changes to any property of the object, after the handler given at declaration: a
    // width change logs "width:..." first and "object:Width" second.
    void on_property_changed(FwProperty* p, const FwPropertyChangedArgs&) override {
        g_log.push_back(std::string("object:") + p->name_text());
    }

    // Old and new value arrive as untyped addresses, so the casts are right only for a float
    // property. Registering this handler for another value type would misread its storage.
    static void on_width(FwObject*, const FwPropertyChangedArgs& a) {
        g_log.push_back("width:" + std::to_string(*static_cast<const float*>(a.old_value)) + "->" +
                        std::to_string(*static_cast<const float*>(a.new_value)));
    }
    static void on_label(FwObject*, const FwPropertyChangedArgs& a) {
        g_log.push_back(std::string("label:") + static_cast<const FwString*>(a.old_value)->c_str() + "->" +
                        static_cast<const FwString*>(a.new_value)->c_str());
    }

private:
    static void init_type(FwTypeInitContext* c) {
        c->set_base(FwPropertyObject::type());
        // type() is called while this type is still being built. owner_seen keeps what the table
        // recorded, so a test can check that it was this type and not null or the base.
        FwPropertyTable* table = FwPropertyTable::attach(c, type());
        owner_seen = table->owner;
        const float width = 1.0f;
        fw_declare_property(table, &s_width, "Width", fw_type_float_value(), new FwFloatTraits(), &width, on_width);
        FwString23 empty;
        fw_declare_property(table, &s_label, "Label", fw_type_string_value(), new FwStringTraits(), &empty, on_label);
        // Defaults are passed by address, so "no child" is the address of a null pointer, not a
        // null address.
        FwObject* none = nullptr;
        fw_declare_property(table, &s_child, "Child", Widget::type(), new FwObjectTraits(Widget::type()), &none, nullptr);
        const uint8_t no = 0;
        fw_declare_property(table, &s_visible, "Visible", fw_type_bool_value(), new FwBoolTraits(), &no, nullptr);
        const int32_t zero = 0;
        fw_declare_property(table, &s_count, "Count", fw_type_int_value(), new FwIntTraits(), &zero, nullptr);
        const FwTaggedValue unset{0, 0};
        fw_declare_property(table, &s_tag, "Tag", fw_type_tagged_value(), new FwTaggedTraits(), &unset, nullptr);
        // Shares the int default above: state values have the same 32-bit form and are read with
        // get_int.
        fw_declare_property(table, &s_state, "State", fw_type_state_enum(), new FwStateTraits(), &zero, nullptr);
    }
};
FwProperty* Widget::s_width;
FwProperty* Widget::s_label;
FwProperty* Widget::s_child;
FwProperty* Widget::s_visible;
FwProperty* Widget::s_count;
FwProperty* Widget::s_tag;
FwProperty* Widget::s_state;
FwType* Widget::owner_seen;

class Gadget : public Widget {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "PropertyTest.Gadget", fw_type_factory_class, [](FwTypeInitContext* c) {
            c->set_base(Widget::type());
            FwPropertyTable* table = FwPropertyTable::attach(c, Gadget::type());
            const float width = 5.0f;
            // The handle was already filled by Widget, whose type() ran in set_base above.
            // Declaring through the same handle keeps it and gives Gadget its own default of 5 and
            // its own handler.
            fw_declare_property(table, &Widget::s_width, "Width", fw_type_float_value(), new FwFloatTraits(), &width,
                                [](FwObject*, const FwPropertyChangedArgs&) { g_log.push_back("gadget-width"); });
        });
    }
    FwType* get_type() const override { return type(); }
};

// A property object outside Widget's line of descent, used to show what is refused or not found.
class Other : public FwPropertyObject {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "PropertyTest.Other", fw_type_factory_class,
                              [](FwTypeInitContext* c) { c->set_base(FwPropertyObject::type()); });
    }
    FwType* get_type() const override { return type(); }
};

struct PropertyFixture : testing::Test {
    int64_t heap_before = engine_heap().live_blocks();
    int64_t small_before = 0;
    Widget* w = nullptr;
    void SetUp() override {
        // Types are registered before the counts are taken, because what registration allocates
        // stays and would otherwise look like a leak.
        Widget::type();
        Gadget::type();
        Other::type();
        fw_type_boxed_int();
        fw_type_boxed_float();
        // The small-object allocator keeps freed blocks for reuse; warm it so heap counts compare.
        void* a = fw_small_alloc(24);
        // Both blocks are held at once, so two separate ones are left for reuse. Taking and
        // freeing them in turn could warm the same block twice.
        void* b = fw_small_alloc(24);
        fw_small_free(a, 24);
        fw_small_free(b, 24);
        small_before = fw_small_live_blocks();
        // Taken before the widget is created, so TearDown demands that the widget's own memory has
        // come back as well.
        heap_before = engine_heap().live_blocks();
        w = fw_new<Widget>();
        g_log.clear();
    }
    void TearDown() override {
        // A test that releases the widget itself must set w to null, or it would be released
        // twice.
        if (w) w->release();
        EXPECT_EQ(engine_heap().live_blocks(), heap_before);
        EXPECT_EQ(fw_small_live_blocks(), small_before);
    }
};

}  // namespace

TEST_F(PropertyFixture, RegistrationGivesHandlesAndTheTableOwnerIsTheTypeUnderConstruction) {
    EXPECT_NE(Widget::s_width, nullptr);
    EXPECT_NE(Widget::s_label, Widget::s_width);
    EXPECT_EQ(Widget::owner_seen, Widget::type());
    EXPECT_EQ(fw_type_find_property(Gadget::type(), fw_symbol_from_name("Label")), Widget::s_label);
    EXPECT_EQ(fw_type_find_property(Other::type(), fw_symbol_from_name("Label")), nullptr);
}

TEST_F(PropertyFixture, DefaultsOfEachValueType) {
    EXPECT_EQ(FwValue::get_float(w, Widget::s_width), 1.0f);
    // Starts with text in it, so a length of 0 proves that the getter wrote the empty default.
    FwString23 label("junk");
    FwValue::get_string(w, Widget::s_label, &label);
    EXPECT_EQ(label.length, 0u);
    EXPECT_EQ(FwValue::get_object(w, Widget::s_child), nullptr);
    EXPECT_FALSE(FwValue::get_bool(w, Widget::s_visible));
    EXPECT_EQ(FwValue::get_int(w, Widget::s_state), 0);
    EXPECT_EQ(FwValue::get_tagged(w, Widget::s_tag).kind, 0);
}

TEST_F(PropertyFixture, NotifiesOnlyOnARealChangeWithOldAndNewValues) {
    FwValue::set_float(w, Widget::s_width, 1.0f);  // equal to the default
    EXPECT_TRUE(g_log.empty());
    FwValue::set_float(w, Widget::s_width, 2.5f);
    FwValue::set_float(w, Widget::s_width, 2.5f);
    // Three sets give one change: 1.0 equals the default and the second 2.5 equals the stored
    // value. std::to_string prints six decimals, hence 2.500000.
    EXPECT_EQ(g_log, (std::vector<std::string>{"width:1.000000->2.500000", "object:Width"}));
    EXPECT_EQ(FwValue::get_float(w, Widget::s_width), 2.5f);
}

TEST_F(PropertyFixture, FloatChangesFollowTheFloatEqualityRule) {
    FwValue::set_float(w, Widget::s_width, 0.0f);
    g_log.clear();
    // Zero and minus zero compare equal in floating point, so this is no change.
    FwValue::set_float(w, Widget::s_width, -0.0f);
    EXPECT_TRUE(g_log.empty());
    const float nan = std::nanf("");
    FwValue::set_float(w, Widget::s_width, nan);
    g_log.clear();
    // NaN is unequal to itself under the language's own comparison, so a bare != would notify here
    // on each set. The property treats NaN to NaN as no change.
    FwValue::set_float(w, Widget::s_width, nan);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(PropertyFixture, ASecondDeclarationOverridesMetadataAndKeepsTheHandle) {
    // Gadget re-declared Width through the same id slot: same handle, its own default and handler.
    Gadget* g = fw_new<Gadget>();
    EXPECT_EQ(FwValue::get_float(g, Widget::s_width), 5.0f);
    EXPECT_EQ(FwValue::get_float(w, Widget::s_width), 1.0f);
    EXPECT_EQ(fw_type_find_property(Gadget::type(), fw_symbol_from_name("Width")), Widget::s_width);
    FwValue::set_float(g, Widget::s_width, 6.0f);
    // Gadget's handler replaces Widget's for this class, so no "width:" entry appears, while the
    // object hook runs as before.
    EXPECT_EQ(g_log, (std::vector<std::string>{"gadget-width", "object:Width"}));
    g->release();
}

TEST_F(PropertyFixture, LongStringsMoveToTheHeapAndEveryBlockIsReturned) {
    const std::string text(600, 'k');
    FwValue::set_string(w, Widget::s_label, text.c_str());
    FwValue::set_string(w, Widget::s_label, "short");
    // Each of the two sets logs the label handler and then the object hook, which puts the second
    // label entry at index 2.
    ASSERT_EQ(g_log.size(), 4u);
    EXPECT_EQ(g_log[2], "label:" + text + "->short");
    FwString23 out;
    FwValue::get_string(w, Widget::s_label, &out);
    EXPECT_STREQ(out.c_str(), "short");
}

TEST_F(PropertyFixture, AZeroHandleIsReportedAtLine49AndNothingIsSet) {
    const int64_t before = fw_assert_count();
    FwValue::set_float(w, nullptr, 3.0f);
    FwValue::set_string(w, nullptr, "x");
    // The assertion is counted and execution goes on, so both setters simply return without
    // storing or notifying.
    EXPECT_EQ(fw_assert_count(), before + 2);
    EXPECT_EQ(fw_assert_last_line(), 49);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(PropertyFixture, WrongObjectsOrValueTypesAreIgnoredSilently) {
    Other* other = fw_new<Other>();
    const int64_t asserts = fw_assert_count();
    FwValue::set_float(other, Widget::s_width, 9.0f);  // not a Widget
    FwValue::set_int(w, Widget::s_width, 9);            // an int for a float property
    FwValue::set_float(w, Widget::s_count, 9.0f);       // a float for an int property
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(fw_assert_count(), asserts);
    // An object of a rejected class is not stored and keeps its count.
    FwValue::set_object(w, Widget::s_child, other);
    // Still 1: a reference taken before the class check and not given back would show here.
    EXPECT_EQ(other->ref_count(), 1);
    EXPECT_EQ(FwValue::get_object(w, Widget::s_child), nullptr);
    other->release();
}

TEST_F(PropertyFixture, ObjectValuesHoldOneReferenceAndNullIsAllowed) {
    Widget* child = fw_new<Widget>();
    FwValue::set_object(w, Widget::s_child, child);
    EXPECT_EQ(child->ref_count(), 2);
    FwValue::set_object(w, Widget::s_child, child);
    EXPECT_EQ(child->ref_count(), 2);
    // The getter returns an added reference that the caller must release. Without the release
    // below, the count would be 2 and not 1 after the property is set to null.
    FwObject* got = FwValue::get_object(w, Widget::s_child);
    EXPECT_EQ(got, child);
    got->release();
    FwValue::set_object(w, Widget::s_child, nullptr);
    EXPECT_EQ(child->ref_count(), 1);
    // One entry for setting the child and one for clearing it to null. Setting the same child
    // again added none.
    EXPECT_EQ(g_log, (std::vector<std::string>{"object:Child", "object:Child"}));
    // A value still held when its owner dies is released with it.
    FwValue::set_object(w, Widget::s_child, child);
    // The property now holds the sole reference, so child lives until w is released on the next
    // line.
    child->release();
    w->release();
    w = nullptr;
}

TEST_F(PropertyFixture, BoxesSetValueTypedProperties) {
    FwBoxedInt* box = fw_box_int(12);
    FwValue::set_boxed(w, Widget::s_count, box);
    EXPECT_EQ(FwValue::get_int(w, Widget::s_count), 12);
    // The number is copied out of the box and the box is not kept, so the test still holds its
    // only reference.
    EXPECT_EQ(box->ref_count(), 1);
    FwBoxedFloat* wrong = fw_box_float(1.0f);
    FwValue::set_boxed(w, Widget::s_count, wrong);
    // A float box is refused for an int property, and the earlier 12 stays.
    EXPECT_EQ(FwValue::get_int(w, Widget::s_count), 12);
    box->release();
    wrong->release();
}

TEST_F(PropertyFixture, ClearingALocalValueFallsBackToTheDefaultAndNotifies) {
    FwValue::set_bool(w, Widget::s_visible, true);
    EXPECT_TRUE(fw_has_local_value(w, Widget::s_visible));
    g_log.clear();
    fw_clear_value(w, Widget::s_visible);
    EXPECT_FALSE(FwValue::get_bool(w, Widget::s_visible));
    // The value falls from true to the default false, which counts as a change. Visible has no
    // handler of its own, so just the object hook reports.
    EXPECT_EQ(g_log, (std::vector<std::string>{"object:Visible"}));
}

TEST_F(PropertyFixture, StorageGivesTheLocalValueAddress) {
    // Gives an address although no value was set before. The size has to match the value's 4
    // bytes; asking for 8 returns null.
    void* p = fw_property_storage(w, Widget::s_count, 4);
    ASSERT_NE(p, nullptr);
    *static_cast<int32_t*>(p) = 77;
    EXPECT_EQ(FwValue::get_int(w, Widget::s_count), 77);
    EXPECT_EQ(fw_property_storage(w, Widget::s_count, 8), nullptr);
}

TEST_F(PropertyFixture, AHandlerMaySetAnotherPropertyOfTheSameObject) {
    // Static so that the captureless lambda can reach the widget. It is assigned on a separate
    // line, since an initialiser would run once and keep the widget of an earlier run.
    static Widget* target;
    target = w;
    FwPropertyMetadata* m = Widget::s_count->metadata;
    FwPropertyChangedDelegate d = fw_function_delegate([](FwObject*, const FwPropertyChangedArgs& a) {
        FwValue::set_float(target, Widget::s_width, static_cast<float>(*static_cast<const int32_t*>(a.new_value)));
    });
    fw_metadata_add_callback(m, &d);
    FwValue::set_int(w, Widget::s_count, 4);
    // The metadata belongs to the type and outlives this test. A handler left behind would run for
    // later Count changes with target pointing at a released widget.
    m->changed.remove(d);
    EXPECT_EQ(FwValue::get_float(w, Widget::s_width), 4.0f);
    // The nested set changed Width to 4.0 in the middle of Count's notification, and both values
    // must hold afterwards.
    EXPECT_EQ(FwValue::get_int(w, Widget::s_count), 4);
}

namespace {
// Insets are set only on properties of the insets value type.
class Framed : public FwPropertyObject {
public:
    static FwProperty* s_margin;
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "PropertyTest.Framed", fw_type_factory_class, [](FwTypeInitContext* c) {
            c->set_base(FwPropertyObject::type());
            FwPropertyTable* table = FwPropertyTable::attach(c, Framed::type());
            const FwInsetsValue none{0, 0, 0, 0};
            fw_declare_property(table, &s_margin, "Margin", fw_type_insets_value(), new FwInsetsTraits(), &none,
                                [](FwObject*, const FwPropertyChangedArgs&) { g_log.push_back("margin"); });
        });
    }
    FwType* get_type() const override { return type(); }
};
FwProperty* Framed::s_margin;
}  // namespace

TEST(FwInsets, InsetsAreSetWithChangeNotification) {
    // This test has no fixture, so it registers the types itself; otherwise s_margin might still
    // be null below.
    Framed::type();
    Widget::type();
    g_log.clear();
    Framed* f = fw_new<Framed>();
    Widget* w = fw_new<Widget>();
    const FwInsetsValue v{1, 2, 3, 4};
    const int64_t asserts = fw_assert_count();
    FwValue::set_insets(f, nullptr, &v);
    EXPECT_EQ(fw_assert_count(), asserts + 1);
    EXPECT_EQ(fw_assert_last_line(), 49);
    FwValue::set_insets(f, Framed::s_margin, &v);
    FwValue::set_insets(f, Framed::s_margin, &v);
    FwValue::set_insets(w, Framed::s_margin, &v);  // not a Framed: ignored
    // Of the three sets with a handle only the first counts: the second repeats the value and the
    // third goes to an object of another class.
    EXPECT_EQ(g_log, (std::vector<std::string>{"margin"}));
    // bottom is the fourth number of the value {1, 2, 3, 4}.
    EXPECT_EQ(FwValue::get_insets(f, Framed::s_margin).bottom, 4.0f);
    f->release();
    w->release();
}

namespace {
// Type-valued property: the base declares it with no type; a derived class overrides the default
// with its own type; a class below that inherits the override.
std::string type_text(const void* value) {
    // The value is a type pointer, so the address handed in points to a pointer. A null pointer
    // means no type and reads "none".
    FwType* t = *static_cast<FwType* const*>(value);
    return t ? fw_type_name(t) : "none";
}
void log_key(FwObject*, const FwPropertyChangedArgs& a) {
    g_log.push_back("key:" + type_text(a.old_value) + "->" + type_text(a.new_value));
}
class Keyed : public FwPropertyObject {
public:
    static FwProperty* s_key;
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "PropertyTest.Keyed", fw_type_factory_class, [](FwTypeInitContext* c) {
            c->set_base(FwPropertyObject::type());
            FwPropertyTable* table = FwPropertyTable::attach(c, Keyed::type());
            FwType* none = nullptr;
            // The value type is given as the address of a registration function instead of a type.
            // A test below checks that the property ends up with fw_type_type_value().
            fw_declare_property(table, &s_key, "KeyType", &FwPropertyTable::register_type_property,
                                new FwTypeTraits(), &none, log_key);
        });
    }
    FwType* get_type() const override { return type(); }
};
FwProperty* Keyed::s_key;

class KeyedOwn : public Keyed {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "PropertyTest.KeyedOwn", fw_type_factory_class, [](FwTypeInitContext* c) {
            c->set_base(Keyed::type());
            FwPropertyTable* table = FwPropertyTable::attach(c, KeyedOwn::type());
            // The type is still under construction here, but its address is already final, so it
            // can serve as its own default.
            FwType* self = KeyedOwn::type();
            fw_declare_property(table, &Keyed::s_key, "KeyType", &FwPropertyTable::register_type_property,
                                new FwTypeTraits(), &self, log_key);
        });
    }
    FwType* get_type() const override { return type(); }
};

// Declares nothing, so lookups continue at the base: its default is KeyedOwn's type, not its own.
class KeyedLeaf : public KeyedOwn {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "PropertyTest.KeyedLeaf", fw_type_factory_class,
                              [](FwTypeInitContext* c) { c->set_base(KeyedOwn::type()); });
    }
    FwType* get_type() const override { return type(); }
};
}  // namespace

TEST(FwTypeValues, BoxesRoundTripAndNullIsNoType) {
    FwTypeTraits traits;
    EXPECT_EQ(traits.value_type(), fw_type_type_value());
    EXPECT_EQ(traits.value_size(), sizeof(FwType*));
    FwType* type = Keyed::type();
    FwObject* box = traits.box(&type);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(traits.is_boxed(box));
    // Starts as an unrelated type, so the later comparison proves that unbox() wrote the result.
    FwType* out = fw_type_int_value();
    ASSERT_TRUE(traits.unbox(box, &out));
    EXPECT_EQ(out, Keyed::type());
    FwString23 text;
    static_cast<FwBox*>(box)->to_text(&text);
    EXPECT_STREQ(text.c_str(), "PropertyTest.Keyed");

    FwBoxedType* other = fw_box_type(KeyedOwn::type());
    FwBoxedType* same = fw_box_type(Keyed::type());
    // Equality goes by the type held, not by the box: two separate boxes of Keyed are equal.
    EXPECT_TRUE(static_cast<FwBox*>(box)->equals(same));
    EXPECT_FALSE(static_cast<FwBox*>(box)->equals(other));

    // No type boxes to null and null unboxes to no type; a box of another value type is refused.
    FwType* none = nullptr;
    EXPECT_EQ(traits.box(&none), nullptr);
    ASSERT_TRUE(traits.unbox(nullptr, &out));
    EXPECT_EQ(out, nullptr);
    FwBoxedInt* wrong = fw_box_int(3);
    out = Keyed::type();
    EXPECT_FALSE(traits.unbox(wrong, &out));
    // A refused unbox leaves the output as it was, so callers must look at the return value and
    // not at the output.
    EXPECT_EQ(out, Keyed::type());
    // The braces need one common element type, hence the casts to FwObject*. Boxing "no type" gave
    // null, so there is nothing to release for it.
    for (FwObject* o : {box, static_cast<FwObject*>(other), static_cast<FwObject*>(same),
                        static_cast<FwObject*>(wrong)}) {
        o->release();
    }
}

TEST(FwTypeValues, AnOverrideGivesTheDerivedTypesItsOwnTypeAsDefault) {
    // Registering the leaf also registers KeyedOwn and Keyed, because each initialiser asks for
    // its base type first.
    KeyedLeaf::type();
    Keyed* base = fw_new<Keyed>();
    KeyedOwn* own = fw_new<KeyedOwn>();
    KeyedLeaf* leaf = fw_new<KeyedLeaf>();
    EXPECT_EQ(Keyed::s_key->value_type, fw_type_type_value());
    EXPECT_EQ(fw_type_find_property(KeyedOwn::type(), fw_symbol_from_name("KeyType")), Keyed::s_key);
    EXPECT_EQ(FwValue::get_type_value(base, Keyed::s_key), nullptr);
    EXPECT_EQ(FwValue::get_type_value(own, Keyed::s_key), KeyedOwn::type());
    EXPECT_EQ(FwValue::get_type_value(leaf, Keyed::s_key), KeyedOwn::type());
    EXPECT_FALSE(fw_has_local_value(own, Keyed::s_key));  // the default, not a stored value
    base->release();
    own->release();
    leaf->release();
}

TEST(FwTypeValues, SettingNotifiesOnRealChangesAndClearingReturnsToTheOverride) {
    KeyedLeaf::type();
    Widget::type();
    KeyedOwn* own = fw_new<KeyedOwn>();
    Widget* widget = fw_new<Widget>();
    g_log.clear();
    // The object has no local value yet, but the comparison is with the effective value, here the
    // override's default, so nothing is logged.
    FwValue::set_type_value(own, Keyed::s_key, KeyedOwn::type());  // equal to the default
    EXPECT_TRUE(g_log.empty());
    FwValue::set_type_value(own, Keyed::s_key, Keyed::type());
    FwValue::set_type_value(own, Keyed::s_key, Keyed::type());
    EXPECT_EQ(FwValue::get_type_value(own, Keyed::s_key), Keyed::type());
    FwBoxedType* box = fw_box_type(KeyedLeaf::type());
    FwValue::set_boxed(own, Keyed::s_key, box);
    box->release();
    EXPECT_EQ(FwValue::get_type_value(own, Keyed::s_key), KeyedLeaf::type());
    // Returns to KeyedOwn's default and not to Keyed's "none", and reports it as a change, which
    // is the third entry in the log.
    fw_clear_value(own, Keyed::s_key);
    EXPECT_EQ(FwValue::get_type_value(own, Keyed::s_key), KeyedOwn::type());
    EXPECT_EQ(g_log, (std::vector<std::string>{"key:PropertyTest.KeyedOwn->PropertyTest.Keyed",
                                               "key:PropertyTest.Keyed->PropertyTest.KeyedLeaf",
                                               "key:PropertyTest.KeyedLeaf->PropertyTest.KeyedOwn"}));

    // Other value types and other objects are refused; a non-type property reads as no type.
    g_log.clear();
    // Three refusals without a notification: a type for a float property, a type key on an object
    // of another class, and an int for a type property.
    FwValue::set_type_value(own, Widget::s_width, Keyed::type());
    FwValue::set_type_value(widget, Keyed::s_key, Keyed::type());
    FwValue::set_int(own, Keyed::s_key, 7);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(FwValue::get_type_value(own, Keyed::s_key), KeyedOwn::type());
    EXPECT_EQ(FwValue::get_type_value(widget, Widget::s_count), nullptr);
    const int64_t asserts = fw_assert_count();
    FwValue::set_type_value(own, nullptr, Keyed::type());
    EXPECT_EQ(fw_assert_count(), asserts + 1);
    own->release();
    widget->release();
}

namespace {
// Two unrelated types declare the shared type key; a type below one of them inherits its default.
template <int N>
class KeyOwner : public FwPropertyObject {
public:
    // Kept by the initialiser so that the test can count the entries in the table afterwards.
    static FwPropertyTable* table;
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, N == 0 ? "PropertyTest.KeyOwnerA" : "PropertyTest.KeyOwnerB",
                              fw_type_factory_class, [](FwTypeInitContext* c) {
                                  c->set_base(FwPropertyObject::type());
                                  table = FwPropertyTable::attach(c, KeyOwner::type());
                                  fw_declare_type_key_property(table, KeyOwner::type());
                                  // A repeated declaration keeps one table entry.
                                  fw_declare_type_key_property(table, KeyOwner::type());
                              });
    }
    FwType* get_type() const override { return type(); }
};
template <int N>
FwPropertyTable* KeyOwner<N>::table;

class KeyOwnerChild : public KeyOwner<1> {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "PropertyTest.KeyOwnerChild", fw_type_factory_class,
                              [](FwTypeInitContext* c) { c->set_base(KeyOwner<1>::type()); });
    }
    FwType* get_type() const override { return type(); }
};
}  // namespace

TEST(FwTypeKey, EachDeclaringTypeIsItsOwnDefaultOnOneSharedProperty) {
    // Registration comes before the global is read, because declaring the key is what creates the
    // shared property.
    KeyOwner<0>::type();
    FwProperty* const first = g_fw_prop_type_key;
    ASSERT_NE(first, nullptr);
    KeyOwner<1>::type();
    EXPECT_EQ(g_fw_prop_type_key, first);  // created once
    EXPECT_EQ(first->value_type, fw_type_type_value());
    // No single class owns the shared property, so owner is null, although each declaring type
    // finds it by name.
    EXPECT_EQ(first->owner, nullptr);
    const FwSymbol name = fw_symbol_from_name(kFwTypeKeyName);
    EXPECT_EQ(fw_type_find_property(KeyOwner<0>::type(), name), first);
    EXPECT_EQ(fw_type_find_property(KeyOwner<1>::type(), name), first);
    EXPECT_EQ(fw_type_find_property(KeyOwnerChild::type(), name), first);
    for (FwPropertyTable* t : {KeyOwner<0>::table, KeyOwner<1>::table}) {
        uint32_t listed = 0;
        // Counts how often the shared property is listed. The initialiser declares it twice, so a
        // second entry would give 2.
        for (FwProperty* p : t->properties) listed += p == first ? 1u : 0u;
        EXPECT_EQ(listed, 1u);
    }

    KeyOwner<0>* a = fw_new<KeyOwner<0>>();
    KeyOwner<1>* b = fw_new<KeyOwner<1>>();
    KeyOwnerChild* child = fw_new<KeyOwnerChild>();
    Other* other = fw_new<Other>();
    EXPECT_EQ(FwValue::get_type_value(a, first), KeyOwner<0>::type());
    EXPECT_EQ(FwValue::get_type_value(b, first), KeyOwner<1>::type());
    // The child declares nothing and gets its base's type as default, not its own.
    EXPECT_EQ(FwValue::get_type_value(child, first), KeyOwner<1>::type());
    // A type that never declared it reads no type, and may still carry a value.
    EXPECT_EQ(FwValue::get_type_value(other, first), nullptr);
    // Unlike Keyed's property, which refuses objects of other classes, the shared key accepts a
    // value on a type that never declared it.
    FwValue::set_type_value(other, first, KeyOwner<0>::type());
    EXPECT_EQ(FwValue::get_type_value(other, first), KeyOwner<0>::type());
    // One instance's value leaves the other declarers' defaults alone.
    FwValue::set_type_value(a, first, KeyOwnerChild::type());
    EXPECT_EQ(FwValue::get_type_value(a, first), KeyOwnerChild::type());
    EXPECT_EQ(FwValue::get_type_value(b, first), KeyOwner<1>::type());
    for (FwObject* o : {static_cast<FwObject*>(a), static_cast<FwObject*>(b), static_cast<FwObject*>(child),
                        static_cast<FwObject*>(other)}) {
        o->release();
    }
}
