// Nullable values as boxes, and boxed enumerations compared and shown as text.
#include <gtest/gtest.h>

#include "objects/program/fw_values.h"
#include "objects/program/reflected_enums.h"

namespace {

// An empty optional and a null box stand for each other in both directions. Unboxing reports
// success or failure separately from has_value: null succeeds and gives an empty value, a box of
// another type fails.
TEST(NullableValues, EmptyBoxesToNullAndNullUnboxesEmpty) {
    const FwOptional<int32_t> empty{0, 0};
    EXPECT_EQ(fw_nullable_box(empty), nullptr);
    FwObject* box = fw_nullable_box(FwOptional<int32_t>{1, 42});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->get_type(), fw_type_boxed_int());
    // Starts as set, so the test sees that unboxing null really clears has_value.
    FwOptional<int32_t> out{1, 7};
    EXPECT_TRUE(fw_nullable_unbox(nullptr, &out));
    EXPECT_EQ(out.has_value, 0);
    EXPECT_TRUE(fw_nullable_unbox(box, &out));
    EXPECT_EQ(out.has_value, 1);
    EXPECT_EQ(out.value, 42);
    // Equality of values: both empty, or both set and equal.
    struct Case {
        FwOptional<int32_t> a, b;
        bool equal;
    };
    // The value counts only when has_value is 1: {0, 0} equals {0, 5}, but {0, 0} differs from {1,
    // 0}.
    for (const Case& c : {Case{{0, 0}, {0, 5}, true}, Case{{0, 0}, {1, 0}, false}, Case{{1, 3}, {1, 3}, true},
                          Case{{1, 3}, {1, 4}, false}}) {
        EXPECT_EQ(fw_optional_int_equal(c.a, c.b), c.equal);
    }
    EXPECT_TRUE(fw_nullable_int_storable(nullptr));
    EXPECT_TRUE(fw_nullable_int_storable(box));
    FwObject* span = fw_nullable_box(FwOptional<FwTimeSpan>{1, {10000000}});
    ASSERT_NE(span, nullptr);
    EXPECT_FALSE(fw_nullable_int_storable(span));
    // A failed unboxing leaves its target as it was, so the 9 must survive.
    FwOptional<int32_t> untouched{1, 9};
    EXPECT_FALSE(fw_nullable_unbox(span, &untouched));
    EXPECT_EQ(untouched.value, 9);
    FwOptional<FwTimeSpan> ticks{};
    EXPECT_TRUE(fw_nullable_unbox(span, &ticks));
    EXPECT_EQ(ticks.value.ticks, 10000000);
    EXPECT_TRUE(fw_nullable_box_equals(box, box));
    EXPECT_FALSE(fw_nullable_box_equals(box, span));
    // A second box with 42 shows that equality goes by type and value, not by pointer.
    FwObject* same_value = fw_nullable_box(FwOptional<int32_t>{1, 42});
    EXPECT_TRUE(fw_nullable_box_equals(box, same_value));
    same_value->release();
    span->release();
    box->release();
}

// The number 2 is boxed from two enumerations and as a plain integer. Only boxes of the same
// enumeration are equal, so the type is part of the comparison.
TEST(NullableValues, BoxedEnumsCompareByClassAndReadAsNames) {
    FwObject* two = fw_box_enum(kReflectedEnumB, 2);
    FwObject* also_two = fw_box_enum(kReflectedEnumB, 2);
    FwObject* other_enum_two = fw_box_enum(kReflectedEnumC, 2);
    FwObject* plain_two = fw_box_int(2);
    auto* box = static_cast<FwBox*>(two);
    EXPECT_TRUE(box->equals(two));
    EXPECT_TRUE(box->equals(also_two));
    EXPECT_FALSE(box->equals(other_enum_two));
    EXPECT_FALSE(box->equals(plain_two));
    FwString23 text;
    box->to_text(&text);
    // The text is the name at the value's index, not the digit 2.
    EXPECT_STREQ(text.c_str(), kReflectedEnumB.names[2]);
    for (FwObject* o : {two, also_two, other_enum_two, plain_two}) o->release();
}

}  // namespace
