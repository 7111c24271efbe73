/*
 * Checks how values are boxed, compared and printed, and how reflected members read and write
 * object fields through those boxes. Gauge supplies one member of each kind under test; a test
 * looks up its record by name and then moves values with get_box and set_from_box. Boxes are
 * reference counted, so a test releases what it creates or is handed, and several checks are about
 * the counts themselves. The last test covers the interface settings, which end up in globals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "objects/core/fw_member.h"
#include "objects/core/fw_value.h"

namespace {

// The position in this list is the numeric value: "Rising" is 0 and "Falling" is 1.
constexpr const char* kEdgeNames[] = {"Rising", "Falling"};
// The last number is the length of the name list and has to change with it.
constinit const FwEnumDescription kEdgeEnum = {"ValueTest.Edge", kEdgeNames, 2};
using EdgeBox = FwBoxedEnum<kEdgeEnum>;

// A box type derived from the boxed-int type: is_boxed must refuse it.
class DerivedIntBox : public FwObject {
public:
    // Only the type record derives from boxed int; the C++ class comes straight from FwObject and
    // holds no integer. A check that followed base types would accept it, and a cast to FwBoxedInt
    // would then read a value that is not there.
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "ValueTest.DerivedIntBox", fw_type_factory_class,
                              [](FwTypeInitContext* c) { c->set_base(fw_type_boxed_int()); });
    }
    FwType* get_type() const override { return type(); }
};

// A class with reflected members of each kind.
class Gauge : public FwObject {
public:
    float level = 0.0f;
    int32_t state = 1;
    uint8_t armed = 0;
    FwString23 caption;
    // An owning pointer: storing through the Target member adds a reference, and the destructor
    // gives it back.
    FwObject* target = nullptr;
    int32_t mode_value = 3;

    ~Gauge() override {
        if (target) target->release();
    }
    // Reads a field that has no member record of its own, so reflection reaches it only through
    // the Mode accessor.
    int32_t mode() const { return mode_value; }
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "ValueTest.Gauge", fw_type_factory_class, [](FwTypeInitContext* c) {
            c->set_base(fw_core_object_type());
            FwType::add_float_member(c, "Level", offsetof(Gauge, level));
            FwMemberRecord::add_field(c, FwMemberKind::kStateField, "State", offsetof(Gauge, state));
            FwMemberRecord::add_field(c, FwMemberKind::kBoolField, "Armed", offsetof(Gauge, armed));
            FwMemberRecord::add_field(c, FwMemberKind::kStringField, "Caption", offsetof(Gauge, caption));
            // Calls the getter of the type being built, which relies on a nested request returning
            // the unfinished type. It is passed as the type of object this field takes, and
            // storing a box of another type leaves null.
            FwMemberRecord::add_field(c, FwMemberKind::kObjectField, "Target", offsetof(Gauge, target), Gauge::type());
            // The empty last argument means that there is a getter but no setter.
            FwMemberRecord* mode = FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, "Mode",
                                                                fw_getter<&Gauge::mode>(), {});
            FwMemberRecord::annotate(mode, "ReadOnly");
        });
    }
    FwType* get_type() const override { return type(); }
    // Member lookup goes by symbol, so the name is converted first. Calling type() here also makes
    // sure that the members have been registered.
    static FwMemberRecord* member(const char* name) { return fw_type_find_member(type(), fw_symbol_from_name(name)); }
};

}  // namespace

// The rule differs from plain == in one case: two NaNs count as equal. A NaN against 1 is still
// unequal, and 0 equals -0, which a comparison of the raw bits would get wrong.
TEST(FwValues, FloatEquality) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a, b;
        bool equal;
    } cases[] = {{nan, nan, true}, {nan, 1.0f, false}, {1.0f, nan, false}, {0.0f, -0.0f, true}, {1.0f, 1.0f, true},
                 {1.0f, 2.0f, false}, {INFINITY, INFINITY, true}};
    for (const Case& c : cases) EXPECT_EQ(fw_float_equals(c.a, c.b), c.equal) << c.a << " " << c.b;
    FwBoxedFloat* x = fw_box_float(nan);
    FwBoxedFloat* y = fw_box_float(nan);
    // Two separate boxes are used, so the result comes from comparing the values and not from the
    // same address.
    EXPECT_TRUE(x->equals(y));
    x->release();
    y->release();
}

TEST(FwValues, BoxEqualityAndTypes) {
    FwBoxedInt* a = fw_box_int(4);
    FwBoxedInt* b = fw_box_int(4);
    FwBoxedFloat* f = fw_box_float(4.0f);
    EXPECT_TRUE(a->equals(a));
    EXPECT_TRUE(a->equals(b));
    // Both boxes hold four, but boxes of different types are never equal here, whatever their
    // numbers.
    EXPECT_FALSE(a->equals(f));
    EXPECT_FALSE(a->equals(nullptr));
    EXPECT_STREQ(fw_type_name(a->get_type()), "Boxed<Int32>");
    EXPECT_NE(fw_type_boxed_int(), fw_type_boxed_int_b());
    FwIntTraits traits;
    EXPECT_TRUE(traits.is_boxed(a));
    EXPECT_FALSE(traits.is_boxed(nullptr));
    DerivedIntBox* derived = fw_new<DerivedIntBox>();
    EXPECT_FALSE(traits.is_boxed(derived));
    derived->release();
    a->release();
    b->release();
    f->release();
}

TEST(FwValues, LongTextsOfDifferentLengthAreUnequal) {
    // "abc" is a prefix of "abcd", so comparing only the characters of the shorter text would call
    // them equal.
    FwBoxedText512* a = fw_box_text512("abc", 3);
    FwBoxedText512* b = fw_box_text512("abcd", 4);
    FwBoxedText512* c = fw_box_text512("abc", 3);
    EXPECT_FALSE(a->equals(b));
    EXPECT_TRUE(a->equals(c));
    EXPECT_EQ(FwText512Traits().value_size(), 520u);
    a->release();
    b->release();
    c->release();
}

TEST(FwValues, EnumerationsParseBoxAndName) {
    auto* type = static_cast<FwEnumType*>(EdgeBox::enum_type());
    ASSERT_EQ(type->value_count(), 2u);
    EXPECT_EQ(type->values()[1].value, 1);
    FwObject* slot = fw_box_int(9);
    // Kept only to compare addresses; it holds no reference of its own.
    FwObject* previous = slot;
    // A name that is not in the list must leave the caller's slot as it was, still holding the int
    // box.
    EXPECT_FALSE(fw_enum_parse_box<kEdgeEnum>("Sideways", &slot));
    EXPECT_EQ(slot, previous);
    EXPECT_TRUE(fw_enum_parse_box<kEdgeEnum>("Falling", &slot));
    EXPECT_EQ(static_cast<EdgeBox*>(slot)->value, 1);
    FwString23 text;
    static_cast<EdgeBox*>(slot)->to_text(&text);
    EXPECT_STREQ(text.c_str(), "Falling");
    FwObject* boxed = nullptr;
    EXPECT_TRUE(type->box_value(0, &boxed));
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->get_type(), EdgeBox::boxed_type());
    EXPECT_EQ(static_cast<EdgeBox*>(boxed)->value, 0);
    boxed->release();
    // With two names, 7 is out of range. Unlike the failed parse above, this failure overwrites
    // the output: the pointer still held the released box and must come back null.
    EXPECT_FALSE(type->box_value(7, &boxed));
    EXPECT_EQ(boxed, nullptr);
    slot->release();
}

TEST(FwValues, TextOfValues) {
    FwString23 out;
    // This box lives on the stack, so it is not released. The one output string serves all three
    // conversions, which shows that each replaces the earlier text and does not append to it.
    FwBoxedInt i(-12);
    i.to_text(&out);
    EXPECT_STREQ(out.c_str(), "-12");
    // Kind 1 prints its number, here one too large for 32 bits. Kind 3 below prints "Other"
    // although the stored number is the same.
    FwTaggedValue tagged{1, 1234567890123};
    FwTaggedTraits().to_text(&tagged, &out);
    EXPECT_STREQ(out.c_str(), "1234567890123");
    tagged.kind = 3;
    FwTaggedTraits().to_text(&tagged, &out);
    EXPECT_STREQ(out.c_str(), "Other");
}

TEST(FwMembers, BoolMembersUseTheSharedBoxes) {
    Gauge* g = fw_new<Gauge>();
    // Starts at 1 so that the null box, which stores false, makes a visible change.
    g->armed = 1;
    FwMemberRecord* armed = Gauge::member("Armed");
    ASSERT_NE(armed, nullptr);
    armed->set_from_box(g, nullptr);
    EXPECT_EQ(g->armed, 0);
    // Others may hold references to the shared box, so only the difference is checked.
    const int32_t before = fw_shared_false_box()->ref_count();
    FwObject* box = armed->get_box(g);
    EXPECT_EQ(box, fw_shared_false_box());
    EXPECT_EQ(box->ref_count(), before + 1);
    box->release();
    g->release();
}

// The shared boxes are static objects: boxing a boolean takes no memory, so it works even when the
// framework allocator gives none, and hands out the same two objects with a reference added.
TEST(FwMembers, BoolBoxesAreTheTwoSharedObjectsAndNeedNoMemory) {
    const FwAllocCallback saved = g_fw_alloc;
    g_fw_alloc = [](Heap**, size_t) -> void* { return nullptr; };
    FwBoxedBool* yes = fw_box_bool(true);
    FwBoxedBool* no = fw_box_bool(false);
    // Restored before the first assertion, because a failing ASSERT leaves the test at once and
    // would keep the empty allocator in place for later tests.
    g_fw_alloc = saved;
    ASSERT_EQ(yes, &g_fw_true_box);
    ASSERT_EQ(no, &g_fw_false_box);
    EXPECT_EQ(yes->value, 1);
    EXPECT_EQ(no->value, 0);
    EXPECT_EQ(yes->get_type(), fw_type_boxed_bool());
    // This count already includes the reference taken for yes above. If nobody else holds one it
    // is 2: boxing true again makes 3, and the two releases bring it to 1, the static's own.
    const int32_t count = yes->ref_count();
    EXPECT_EQ(fw_box_bool(true), yes);
    EXPECT_EQ(yes->ref_count(), count + 1);
    yes->release();
    yes->release();
    no->release();
    EXPECT_EQ(yes->ref_count(), count - 1);
    EXPECT_GE(yes->ref_count(), 1);  // the static's own reference remains
}

TEST(FwMembers, ObjectFieldsChangeCountsOnlyForANewObject) {
    Gauge* g = fw_new<Gauge>();
    Gauge* t = fw_new<Gauge>();
    FwMemberRecord* target = Gauge::member("Target");
    target->set_from_box(g, t);
    // One reference from fw_new and one from the field. Storing the same object again must keep 2,
    // and storing the wrong type drops the field's reference, which leaves 1.
    EXPECT_EQ(t->ref_count(), 2);
    target->set_from_box(g, t);
    EXPECT_EQ(t->ref_count(), 2);
    FwBoxedInt* wrong = fw_box_int(1);
    target->set_from_box(g, wrong);  // another type: stores null
    EXPECT_EQ(g->target, nullptr);
    EXPECT_EQ(t->ref_count(), 1);
    wrong->release();
    t->release();
    g->release();
}

TEST(FwMembers, StringsFloatsStatesAndAccessors) {
    Gauge* g = fw_new<Gauge>();
    // Given some text first, so that clearing by a null box can be seen.
    g->caption.append("old");
    Gauge::member("Caption")->set_from_box(g, nullptr);
    EXPECT_EQ(g->caption.length, 0u);
    FwBoxedString* s = fw_box_string("new text", 8);
    Gauge::member("Caption")->set_from_box(g, s);
    EXPECT_STREQ(g->caption.c_str(), "new text");
    s->release();

    FwBoxedFloat* f = fw_box_float(0.5f);
    Gauge::member("Level")->set_from_box(g, f);
    f->release();
    EXPECT_EQ(g->level, 0.5f);
    FwObject* state = Gauge::member("State")->get_box(g);
    ASSERT_NE(state, nullptr);
    // A state field is boxed with its own type, not as a plain int.
    EXPECT_EQ(state->get_type(), FwBoxedState::boxed_type());
    EXPECT_EQ(static_cast<FwBoxedState*>(state)->value, 1);
    state->release();

    FwMemberRecord* mode = Gauge::member("Mode");
    EXPECT_TRUE(mode->read_only());
    EXPECT_EQ(mode->annotations.count, 1u);
    // The returned box carries a reference for the caller, hence the release below.
    FwObject* m = mode->get_box(g);
    EXPECT_EQ(static_cast<FwBoxedInt*>(m)->value, 3);
    m->release();
    FwBoxedInt* seven = fw_box_int(7);
    mode->set_from_box(g, seven);  // read-only: nothing happens
    seven->release();
    EXPECT_EQ(g->mode_value, 3);
    g->release();
}

#include "objects/core/fw_settings.h"

TEST(FwSettings, GlyphModesAndTheSwapFlags) {
    struct Case {
        const char* glyph;  // null: setting absent
        bool swap;
        int32_t mode;
        // The last column is 1 when the swap is on or the mode is 4: "touch" gets it from its mode
        // and "pad" from the swap. "Pad" gives mode 0 because names are matched with case.
        uint8_t swap_or_mode4;
    } cases[] = {{nullptr, false, 0, 0}, {"touch", false, 4, 1}, {"pad", true, 2, 1},
                 {"Pad", false, 0, 0},   {"keyboard", false, 1, 0}};
    for (const Case& c : cases) {
        NameArg arg(c.glyph);
        // An absent setting is passed as a null pointer, not as an empty name.
        fw_apply_interface_settings(c.glyph ? &arg : nullptr, c.swap);
        EXPECT_EQ(g_ui_glyph_mode, c.mode) << (c.glyph ? c.glyph : "absent");
        EXPECT_EQ(g_ui_swap_confirm, c.swap ? 1 : 0);
        EXPECT_EQ(g_ui_swap_or_mode4, c.swap_or_mode4);
    }
    // An already interned name must be recognised just like plain text.
    Name interned("pad_alt");
    EXPECT_EQ(fw_glyph_mode_of(NameArg(interned.get())), 3);
}
