#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "objects/program/fw_values.h"
#include "objects/program/program_controls.h"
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
    for (const Case c : {Case{10, 20, true}, Case{501, 511, true}, Case{502, 511, false}, Case{900, 511, false}}) {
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
    FwProperty* id = nullptr;
    const uint8_t no = 0;
    for (const char* owner_name : {"ValuesTest.OwnerA", "ValuesTest.OwnerB", "ValuesTest.OwnerC"}) {
        FwType* owner = fw_type_get_by_name(owner_name, fw_type_factory_class, fw_type_init_base_object);
        FwPropertyTable table(owner);
        FwProperty* before = id;
        fw_register_attached_property(&table, &id, "ValuesTest.Attached", fw_type_bool_value(), new FwBoolTraits(),
                                      &no);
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

TEST_F(ValuesTest, SettersReportANullPropertyAtLine49AndChangeNothing) {
    FwControlB::type();
    FwElement* e = fw_new<FwControlB>();
    const int64_t before = fw_assert_count();
    const FwFloat4Value v{1, 2, 3, 4};
    FwProgramValue::set_class_value(e, nullptr, &v);
    FwProgramValue::set_core_type_value(e, nullptr, 2);
    FwProgramValue::set_optional(e, nullptr, FwOptional<float>{1, 2.0f});
    EXPECT_EQ(fw_assert_count(), before + 3);
    EXPECT_EQ(fw_assert_last_line(), 49);
    EXPECT_EQ(e->value_store()->size(), 0u);
    // A property of another class is refused without a report.
    FwProgramValue::set_class_value(e, g_fw_prop_user_control_b_margin, &v);
    EXPECT_EQ(fw_assert_count(), before + 3);
    EXPECT_EQ(e->value_store()->size(), 0u);
    e->release();
}

TEST_F(ValuesTest, MillisecondsToTicksStopsAtTheTimeSpanRange) {
    EXPECT_EQ(fw_ticks_from_milliseconds(4000), 40000000);
    EXPECT_EQ(fw_ticks_from_milliseconds(922337203685477LL), 9223372036854770000LL);
    EXPECT_EQ(fw_ticks_from_milliseconds(-922337203685477LL), -9223372036854770000LL);
    const int64_t before = fw_assert_count();
    EXPECT_EQ(fw_ticks_from_milliseconds(922337203685478LL), 0);
    EXPECT_EQ(fw_assert_count(), before + 1);
    EXPECT_EQ(fw_assert_last_line(), 27);
}

TEST_F(ValuesTest, Float4BoxesHoldTheirFourFloats) {
    FwBoxedFloat4* a = fw_box_float4(FwFloat4Value{1, 2, 3, 4});
    FwBoxedFloat4* b = fw_box_float4(FwFloat4Value{1, 2, 3, 4});
    FwBoxedFloat4* c = fw_box_float4(FwFloat4Value{1, 2, 3, 5});
    EXPECT_EQ(a->get_type(), fw_type_boxed_float4());
    EXPECT_STREQ(fw_type_name(a->get_type()), "Boxed<FwFloat4Value>");
    EXPECT_TRUE(a->equals(b));
    EXPECT_FALSE(a->equals(c));
    a->release();
    b->release();
    c->release();
}

}  // namespace
