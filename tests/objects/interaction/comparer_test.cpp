/*
 * Checks the comparers that are looked up by value type and then asked to compare two boxed values
 * under a numbered operator, and the core converters that turn one boxed value into another. Each
 * comparer test makes boxes, gets a comparer from the helper and checks the boolean answers,
 * including those for NaN, mixed signedness and mismatched boxes. Boxes and comparers are adopted
 * into owning pointers, so the raw pointers handed to compare stay valid for the whole call.
 */
#include <cmath>

#include "objects/core/fw_convert.h"
#include "objects/interaction/fw_comparers.h"
#include "objects/program/fw_values.h"
#include "objects/program/reflected_enums.h"
#include "tests/objects/interaction/interaction_test_support.h"

namespace {

using Box = FwPtr<FwObject>;
Box adopt(FwObject* o) { return Box::adopt(o); }

// The pointer starts as null, so a type without a comparer yields an empty result that tests can
// check as false. A comparer that is found arrives with a reference, which adopt takes over.
FwPtr<FwValueComparer> comparer(FwType* t) {
    FwValueComparer* c = nullptr;
    fw_comparer_for_type(&c, t);
    return FwPtr<FwValueComparer>::adopt(c);
}

class ComparerTest : public InteractionTest {};

TEST_F(ComparerTest, OperatorTableOnSignedIntegers) {
    auto c = comparer(fw_type_int_value());
    ASSERT_TRUE(c);
    // Two separate boxes hold 1, so the equality rows prove that values are compared and not box
    // addresses.
    Box one = adopt(fw_box_int(1)), two = adopt(fw_box_int(2)), other_one = adopt(fw_box_int(1));
    struct Row {
        int32_t op;
        bool one_two, two_one, one_one;
    };
    // Reading the rows: 0 is equal, 1 different, 2 less, 3 less or equal, 4 greater, 5 greater or
    // equal. The numbers 7 and -1 lie outside that range and answer exactly as 5 does.
    const Row rows[] = {
        {0, false, false, true}, {1, true, true, false},  {2, true, false, false}, {3, true, false, true},
        {4, false, true, false}, {5, false, true, true},  {7, false, true, true},  {-1, false, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.op);
        EXPECT_EQ(c->compare(one.get(), r.op, two.get()), r.one_two);
        EXPECT_EQ(c->compare(two.get(), r.op, one.get()), r.two_one);
        EXPECT_EQ(c->compare(one.get(), r.op, other_one.get()), r.one_one);
    }
}

TEST_F(ComparerTest, SignednessFollowsTheValueType) {
    // The same 32 bits are used twice: unsigned they are 4294967295, greater than 1, and as int32
    // they are -1, less than 1.
    Box big = adopt(FwBoxedU32::make(0xFFFFFFFFu)), one_u = adopt(FwBoxedU32::make(1));
    EXPECT_TRUE(comparer(fw_type_uint_value())->compare(big.get(), 4, one_u.get()));
    Box minus = adopt(fw_box_int(static_cast<int32_t>(0xFFFFFFFFu))), one = adopt(fw_box_int(1));
    EXPECT_TRUE(comparer(fw_type_int_value())->compare(minus.get(), 2, one.get()));
    // Read as signed bytes, 200 would be -56 and the comparison would turn round.
    Box b200 = adopt(FwBoxedU8::make(200)), b100 = adopt(FwBoxedU8::make(100));
    EXPECT_TRUE(comparer(fw_type_u8_value())->compare(b200.get(), 4, b100.get()));
    Box i_neg = adopt(FwBoxedI64::make(-5)), i_pos = adopt(FwBoxedI64::make(3));
    EXPECT_TRUE(comparer(fw_type_i64_value())->compare(i_neg.get(), 2, i_pos.get()));
}

TEST_F(ComparerTest, FloatNaNAnswersTrueExceptDifference) {
    Box nan = adopt(fw_box_float(std::nanf(""))), one = adopt(fw_box_float(1.0f));
    auto c = comparer(fw_type_float_value());
    for (int32_t op = 0; op <= 5; ++op) {
        SCOPED_TRACE(op);
        // This differs from plain C++ comparison, where a NaN operand makes equality and every
        // ordering false and only the difference true.
        EXPECT_EQ(c->compare(nan.get(), op, one.get()), op != 1);
        EXPECT_EQ(c->compare(one.get(), op, nan.get()), op != 1);
    }
    Box dn = adopt(FwBoxedDouble::make(std::nan(""))), d1 = adopt(FwBoxedDouble::make(1.0));
    EXPECT_FALSE(comparer(fw_type_double_value())->compare(dn.get(), 1, d1.get()));
    EXPECT_TRUE(comparer(fw_type_double_value())->compare(dn.get(), 2, d1.get()));
}

TEST_F(ComparerTest, StringsByUnsignedBytesWithPrefixSmaller) {
    auto c = comparer(fw_type_string_value());
    auto s = [](const char* t) { return adopt(fw_box_string(t, static_cast<uint32_t>(std::strlen(t)))); };
    // ab and ab2 are separate boxes with equal text, so the equality check below cannot pass on
    // identity.
    Box ab = s("ab"), abc = s("abc"), upper = s("B"), lower = s("a"), high = s("\xC3"), ab2 = s("ab");
    EXPECT_TRUE(c->compare(ab.get(), 2, abc.get()));      // prefix smaller
    EXPECT_TRUE(c->compare(upper.get(), 2, lower.get()));  // 'B' (66) before 'a' (97)
    EXPECT_TRUE(c->compare(high.get(), 4, lower.get()));   // unsigned: 0xC3 > 'a'
    EXPECT_TRUE(c->compare(ab.get(), 0, ab2.get()));
    EXPECT_TRUE(c->compare(ab.get(), 1, abc.get()));
}

const char* const kColourNames[] = {"Red", "Green", "Blue"};
// The 3 has to match the length of the name array; a box holds the index, so 0 is Red and 2 is
// Blue.
const FwEnumDescription kColourEnum = {"TestColour", kColourNames, 3};
using FwBoxedColourEnum = FwBoxedEnum<kColourEnum>;

TEST_F(ComparerTest, EnumerationsCompareAsInt32) {
    FwType* e = FwBoxedColourEnum::enum_type();
    Box red = adopt(FwBoxedColourEnum::make(0)), blue = adopt(FwBoxedColourEnum::make(2));
    // The box reports the enumeration's own type, which is also the type the comparer is looked up
    // by.
    EXPECT_EQ(fw_value_type_of(red.get()), e);
    auto c = comparer(e);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->compare(red.get(), 2, blue.get()));
    Box two = adopt(fw_box_int(2));
    EXPECT_TRUE(c->compare(blue.get(), 0, two.get()));  // an enumeration box against an int32 box
}

TEST_F(ComparerTest, ReflectedEnumerationsCompareByTheirValues) {
    // These boxes hold their description before the value, so only the box knows where it is.
    FwType* e = reflected_enum_type(kReflectedEnumB);
    auto c = comparer(e);
    ASSERT_TRUE(c);
    Box one = adopt(fw_box_enum(kReflectedEnumB, 1)), three = adopt(fw_box_enum(kReflectedEnumB, 3));
    Box other_one = adopt(fw_box_enum(kReflectedEnumB, 1)), int_three = adopt(fw_box_int(3));
    struct Row {
        FwObject* a;
        int32_t op;
        FwObject* b;
        bool expected;
    };
    // The rows borrow their pointers from the boxes above, which outlive the loop. The last two
    // put an int32 box on either side, so the comparer has to read the value of both box layouts.
    const Row rows[] = {
        {one.get(), 0, three.get(), false},     {one.get(), 1, three.get(), true},
        {one.get(), 2, three.get(), true},      {three.get(), 4, one.get(), true},
        {three.get(), 2, one.get(), false},     {one.get(), 0, other_one.get(), true},
        {three.get(), 0, int_three.get(), true}, {int_three.get(), 4, one.get(), true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "row op " << r.op);
        EXPECT_EQ(c->compare(r.a, r.op, r.b), r.expected);
    }
}

TEST_F(ComparerTest, MismatchedBoxesAnswerFalseAndUnsupportedTypesGiveNone) {
    auto c = comparer(fw_type_int_value());
    Box i = adopt(fw_box_int(1)), f = adopt(fw_box_float(1.0f));
    // Operator 1 is false here too, so a false answer for mismatched boxes does not mean that the
    // values are equal.
    for (int32_t op = 0; op <= 5; ++op) EXPECT_FALSE(c->compare(i.get(), op, f.get()));
    EXPECT_FALSE(c->compare(i.get(), 0, nullptr));
    EXPECT_FALSE(comparer(fw_type_timespan()));
    EXPECT_FALSE(comparer(nullptr));
}

TEST_F(ComparerTest, ValueTypeOfBoxesAndObjects) {
    Box i = adopt(fw_box_int(3)), d = adopt(FwBoxedDouble::make(1.5));
    // For a box the answer is the type of the value inside; an element below answers with its own
    // type.
    EXPECT_EQ(fw_value_type_of(i.get()), fw_type_int_value());
    EXPECT_EQ(fw_value_type_of(d.get()), fw_type_double_value());
    Owned<> e;
    EXPECT_EQ(fw_value_type_of(e), FwElement::type());
    EXPECT_EQ(fw_value_type_of(nullptr), nullptr);
}

TEST_F(ComparerTest, CoreConverterParsesThroughText) {
    auto conv = FwPtr<FwTypeConverter>::adopt(fw_type_converter_create(fw_type_int_value()));
    ASSERT_TRUE(conv);
    Box text = adopt(fw_box_string("42", 2));
    FwObject* out = nullptr;
    ASSERT_TRUE(conv->convert(text.get(), &out));
    // The converter is requested by value type, but its result is a box, with the box type.
    ASSERT_EQ(out->get_type(), fw_type_boxed_int());
    EXPECT_EQ(static_cast<FwBoxedInt*>(out)->value, 42);
    Box bad = adopt(fw_box_string("4x", 2));
    // The slot still holds the box with 42 here. A failed conversion must neither release nor
    // replace it, since the test reads it afterwards and releases it once.
    EXPECT_FALSE(conv->convert(bad.get(), &out));
    EXPECT_EQ(static_cast<FwBoxedInt*>(out)->value, 42);  // the slot is left alone
    out->release();
    auto to_u8 = FwPtr<FwTypeConverter>::adopt(fw_type_converter_create(fw_type_u8_value()));
    // 300 is above 255, the largest value of an unsigned byte, so the conversion fails instead of
    // wrapping to 44.
    Box too_big = adopt(fw_box_int(300));
    FwObject* o8 = nullptr;
    EXPECT_FALSE(to_u8->convert(too_big.get(), &o8));
    EXPECT_FALSE(fw_type_converter_create(fw_type_timespan()));
}

}  // namespace
