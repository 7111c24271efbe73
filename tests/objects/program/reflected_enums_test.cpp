/*
 * Checks enumerations that are described by tables and turned into runtime types: an enumeration
 * type, a boxed type and a converter type for a description. Values travel from text to a box,
 * from a box into an integer accessor and back, and from a value to its text. A box is tied to its
 * enumeration through its type, so equal numbers from different enumerations stay distinct. Boxes
 * handed out by these calls carry a reference that the test has to release.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/core/fw_member.h"
#include "objects/program/reflected_enums.h"
#include "program_test_support.h"

namespace {

using ReflectedEnumTest = ProgramTest;

// Collects the values in the order in which the type declares them, which need not be the numeric
// order. The cast relies on the description yielding an FwEnumType.
std::vector<int32_t> declared_values(const ReflectedEnumDescription& d) {
    const auto* type = static_cast<const FwEnumType*>(reflected_enum_type(d));
    std::vector<int32_t> values;
    for (uint32_t i = 0; i < type->value_count(); ++i) values.push_back(type->values()[i].value);
    return values;
}

TEST_F(ReflectedEnumTest, ValuesAreDeclaredInTheirOwnOrder) {
    // The comparison is of whole sequences, so order counts: D declares 1 before 0, and G has 4 in
    // second place and 14 between 7 and 8.
    EXPECT_EQ(declared_values(kReflectedEnumD), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(declared_values(kReflectedEnumG),
              (std::vector<int32_t>{0, 4, 1, 2, 3, 5, 6, 7, 14, 8, 9, 10, 11, 12, 13, 15, 16, 17}));
    EXPECT_EQ(declared_values(kReflectedEnumJ), (std::vector<int32_t>{0, 1, 3, 2, 4}));
    EXPECT_EQ(declared_values(kReflectedEnumM), (std::vector<int32_t>{0, 1, 3, 2, 4, 5}));
    EXPECT_EQ(declared_values(kReflectedEnumK).size(), 13u);
}

// Pairs a value of one enumeration with a value of another whose names must be the same text. The
// numbers may differ, as with 1 in B and 3 in C.
struct SharedName {
    const ReflectedEnumDescription* a;
    int32_t value_a;
    const ReflectedEnumDescription* b;
    int32_t value_b;
};

TEST_F(ReflectedEnumTest, NamesRecurAcrossEnumerationsWhereTheyShareMeaning) {
    const SharedName cases[] = {
        {&kReflectedEnumB, 1, &kReflectedEnumC, 3}, {&kReflectedEnumB, 2, &kReflectedEnumC, 4},
        {&kReflectedEnumB, 3, &kReflectedEnumC, 5}, {&kReflectedEnumB, 1, &kReflectedEnumE, 1},
        {&kReflectedEnumB, 3, &kReflectedEnumE, 3}, {&kReflectedEnumC, 2, &kReflectedEnumE, 4},
        {&kReflectedEnumC, 6, &kReflectedEnumE, 8}, {&kReflectedEnumA, 5, &kReflectedEnumJ, 4},
        {&kReflectedEnumA, 5, &kReflectedEnumL, 3}, {&kReflectedEnumA, 3, &kReflectedEnumL, 1},
        {&kReflectedEnumI, 0, &kReflectedEnumL, 0},
    };
    for (const SharedName& c : cases) {
        // The name tables are indexed by value, not by place in the declaration. The comparison is
        // of text, so the two tables need not share one string.
        EXPECT_STREQ(c.a->names[c.value_a], c.b->names[c.value_b]) << c.a->type_name << " " << c.value_a;
    }
}

TEST_F(ReflectedEnumTest, TextParsesToABoxedValueOfItsOwnEnumerationOnly) {
    FwObject* slot = nullptr;
    // J declares 0, 1, 3, 2, 4, so value 3 stands at position 2. Getting 3 back for names[3] shows
    // that the name table and the parser agree on values and not on positions.
    ASSERT_TRUE(fw_enum_text_to_boxed(kReflectedEnumJ, kReflectedEnumJ.names[3], &slot));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->get_type(), reflected_enum_boxed_type(kReflectedEnumJ));
    EXPECT_EQ(static_cast<FwBoxedReflectedEnum*>(slot)->value, 3);
    FwObject* before = slot;
    EXPECT_FALSE(fw_enum_text_to_boxed(kReflectedEnumJ, "Left", &slot));  // a name of B, not of J
    // A failed parse leaves the slot as it was. It still holds the first box, so the one release
    // below is enough.
    EXPECT_EQ(slot, before);
    slot->release();
}

TEST_F(ReflectedEnumTest, BoxedValuesCompareByEnumerationAndValue) {
    FwObject* a = fw_box_enum(kReflectedEnumI, 1);
    FwObject* b = fw_box_enum(kReflectedEnumI, 1);
    FwBoxedInt* plain = fw_box_int(1);
    EXPECT_TRUE(static_cast<FwBox*>(a)->equals(b));
    // The plain integer box holds the same number, 1, but has another type, so it doesn't count as
    // equal.
    EXPECT_FALSE(static_cast<FwBox*>(a)->equals(plain));
    a->release();
    b->release();
    plain->release();
}

TEST_F(ReflectedEnumTest, BoxedTypeAndTextOfAValue) {
    EXPECT_STREQ(fw_type_name(reflected_enum_boxed_type(kReflectedEnumI)), "Boxed<ReflectedEnumI>");
    FwObject* box = fw_box_enum(kReflectedEnumI, 0);
    FwString23 text;
    static_cast<FwBox*>(box)->to_text(&text);
    EXPECT_STREQ(text.c_str(), "Inactive");
    EXPECT_TRUE(text.is_inline());
    box->release();
    const int32_t missing = 99;
    // The text object is used again on purpose: the earlier "Inactive" must not survive a value
    // that has no name.
    fw_enum_value_text(kReflectedEnumI, &text, &missing);
    EXPECT_STREQ(text.c_str(), "");
}

TEST_F(ReflectedEnumTest, ConverterTypeNameIsPrefixNameAndClosingCharacter) {
    EXPECT_STREQ(fw_type_name(fw_enum_converter_type(kReflectedEnumE)), "Converter<ReflectedEnumE>");
    EXPECT_EQ(fw_enum_converter_type(kReflectedEnumE)->base(), fw_enum_converter_base_type());
}

TEST_F(ReflectedEnumTest, ConverterNamesAreCutAt511Characters) {
    struct Case {
        size_t inner;
        bool closed;
    };
    // The prefix "Converter<" takes 10 characters and the closing one takes 1. With 500 inside,
    // the name is exactly 511 long; with 501 it would be 512, so the closing character is cut off;
    // with 700 part of the inner name goes as well.
    for (const Case c : {Case{500, true}, Case{501, false}, Case{700, false}}) {
        const std::string inner(c.inner, 'q');
        FwType* t = fw_type_get_by_name(inner.c_str(), fw_type_factory_value, fw_type_init_empty);
        const std::string name = fw_symbol_text(fw_enum_converter_symbol(t));
        // Checked with ASSERT because the lines below read the first ten characters and the last
        // one.
        ASSERT_EQ(name.size(), 511u) << c.inner;
        EXPECT_EQ(name.substr(0, 10), "Converter<");
        EXPECT_EQ(name.back() == '>', c.closed) << c.inner;
    }
}

TEST_F(ReflectedEnumTest, ConverterInstanceHoldsTheEnumerationTypeAndBoxesWithoutRangeCheck) {
    auto* converter = static_cast<FwEnumConverter*>(fw_enum_converter_create_E());
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->enum_type, reflected_enum_type(kReflectedEnumE));
    EXPECT_EQ(converter->get_type(), fw_enum_converter_type(kReflectedEnumE));
    FwObject* boxed = nullptr;
    converter->box(&boxed, 7);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->get_type(), reflected_enum_boxed_type(kReflectedEnumE));
    EXPECT_EQ(static_cast<FwBoxedReflectedEnum*>(boxed)->value, 7);
    boxed->release();
    // The converter takes the number as it comes: 40 ends up in the box unchanged, without a look
    // at the declared values.
    converter->box(&boxed, 40);
    EXPECT_EQ(static_cast<FwBoxedReflectedEnum*>(boxed)->value, 40);
    boxed->release();
    FwObject* parsed = nullptr;
    EXPECT_TRUE(converter->convert_text("Bottom", &parsed));
    EXPECT_EQ(static_cast<FwBoxedReflectedEnum*>(parsed)->value, 8);
    parsed->release();
    converter->release();
}

// An object with an integer accessor typed by a reflected enumeration (and one by a plain int).
class EnumHolder : public FwObject {
public:
    int32_t mode = 0;
    int32_t count = 0;
    int32_t get_mode() const { return mode; }
    void set_mode(int32_t v) { mode = v; }
    int32_t get_count() const { return count; }
    void set_count(int32_t v) { count = v; }
    // Builds the type through a cache kept in the function's static pointer. Both accessors have
    // the integer kind; the enumeration type passed as the last argument for Mode is what makes
    // that one exchange enumeration boxes, while Count leaves it out.
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "ReflectedEnumTest.Holder", fw_type_factory_class, [](FwTypeInitContext* c) {
            c->set_base(fw_core_object_type());
            FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, "Mode", fw_getter<&EnumHolder::get_mode>(),
                                         fw_setter<&EnumHolder::set_mode>(), reflected_enum_type(kReflectedEnumE));
            FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, "Count", fw_getter<&EnumHolder::get_count>(),
                                         fw_setter<&EnumHolder::set_count>());
        });
    }
    FwType* get_type() const override { return type(); }
    static FwMemberRecord* member(const char* name) { return fw_type_find_member(type(), fw_symbol_from_name(name)); }
};

// Setting an enumeration-typed accessor from a box stores the box's value, for values of every
// size, and 0 for a box of another enumeration; getting it boxes the value back.
TEST_F(ReflectedEnumTest, EnumerationAccessorsSetFromBoxesStoreTheBoxedValue) {
    EnumHolder* h = fw_new<EnumHolder>();
    FwMemberRecord* mode = EnumHolder::member("Mode");
    ASSERT_NE(mode, nullptr);
    // Covers zero, a negative number and 40 as well as named values, because the accessor must
    // store the number without checking it.
    for (int32_t v : {3, 8, 0, 40, -2}) {
        FwObject* box = fw_box_enum(kReflectedEnumE, v);
        ASSERT_NE(box, nullptr);
        // An odd starting value makes a setter that does nothing visible, above all in the round
        // where the expected result is 0.
        h->mode = 12345;
        mode->set_from_box(h, box);
        EXPECT_EQ(h->mode, v);
        box->release();
        // The box read back is an object of its own with its own reference, so the one that was
        // set can be released before.
        FwObject* back = mode->get_box(h);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->get_type(), reflected_enum_boxed_type(kReflectedEnumE));
        EXPECT_EQ(static_cast<FwBoxedReflectedEnum*>(back)->value, v);
        back->release();
    }
    FwObject* other = fw_box_enum(kReflectedEnumB, 2);
    // Starting from 5 makes the result telling: 0 can be neither the old content nor the 2 held by
    // the box of the other enumeration.
    h->mode = 5;
    mode->set_from_box(h, other);
    EXPECT_EQ(h->mode, 0);
    other->release();
    // The plain integer accessor takes integer boxes, not enumeration boxes.
    FwBoxedInt* n = fw_box_int(6);
    EnumHolder::member("Count")->set_from_box(h, n);
    EXPECT_EQ(h->count, 6);
    n->release();
    h->release();
}

}  // namespace
