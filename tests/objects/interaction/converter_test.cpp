/*
 * Checks converters that turn boxed values into states, spans, tagged values, lists and clones,
 * along with the text and equality rules of the variant and insets boxes they sit beside. Most
 * tests build a converter on the stack and pass it to the fixture's run helper, which supplies an
 * empty result slot and returns whatever object was written there as an owning pointer.
 * Conversions that must leave a slot alone call convert or convert_back directly with a slot that
 * is already filled. Strings filled by the text functions are freed by hand.
 */
#include <cmath>

#include "objects/interaction/fw_converters.h"
#include "tests/objects/interaction/interaction_test_support.h"

namespace {

using Box = FwPtr<FwObject>;

class ConverterTest : public InteractionTest {
protected:
    // Runs a conversion into a fresh slot; the slot's object is handed over.
    template <typename C>
    static Box run(C* c, FwObject* value, FwObject* parameter = nullptr, bool* applied = nullptr) {
        // Starting from null means that a conversion which writes nothing gives an empty Box, so
        // callers can tell that apart from a result.
        FwObject* out = nullptr;
        const bool ok = c->convert(value, nullptr, parameter, &out);
        if (applied) *applied = ok;
        return Box::adopt(out);
    }
    static int32_t state_of(const Box& b) {
        EXPECT_TRUE(b && b->get_type() == FwBoxedState::boxed_type());
        // An empty box has already failed the expectation above; -1 lets the test go on without
        // reading through null.
        return b ? static_cast<FwBoxedState*>(b.get())->value : -1;
    }
    Box yes = Box::adopt(fw_box_bool(true));
    Box no = Box::adopt(fw_box_bool(false));
};

TEST_F(ConverterTest, BoolToStateConverters) {
    BoolToDefaultStateConverter def;
    EXPECT_EQ(state_of(run(&def, yes.get())), 1);
    EXPECT_EQ(state_of(run(&def, no.get())), 2);

    BoolToStateConverter s;  // both parameters 2 as built
    EXPECT_EQ(state_of(run(&s, yes.get())), 2);
    EXPECT_EQ(state_of(run(&s, no.get())), 2);
    s.true_state = 0;
    s.false_state = 1;
    EXPECT_EQ(state_of(run(&s, yes.get())), 0);

    Box wrong = Box::adopt(fw_box_int(1));
    FwObject* out = yes.get();
    // The slot owns a reference of its own, separate from the one held by the fixture. It is paid
    // back by the release at the end, which is correct only because both failed calls leave the
    // slot untouched.
    yes->add_ref();
    EXPECT_FALSE(s.convert(wrong.get(), nullptr, nullptr, &out));
    EXPECT_FALSE(s.convert_back(wrong.get(), nullptr, nullptr, &out));
    EXPECT_EQ(out, yes.get());  // left unchanged
    out->release();
}

TEST_F(ConverterTest, StateConvertsBackToBool) {
    BoolToStateConverter s;
    s.true_state = 1;
    s.false_state = 0;
    struct Case {
        int32_t state;
        bool expected;
    };
    // Only the state equal to true_state gives true. State 2 matches neither setting, and it still
    // converts successfully, to false.
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, false}}) {
        Box state = Box::adopt(FwBoxedState::make(c.state));
        FwObject* out = nullptr;
        ASSERT_TRUE(s.convert_back(state.get(), nullptr, nullptr, &out));
        EXPECT_EQ(static_cast<FwBoxedBool*>(out)->value != 0, c.expected);
        out->release();
    }
    // With both settings at 2 the state matches each of them, and the true side wins.
    BoolToStateConverter built;  // both 2: state 2 gives true
    Box two = Box::adopt(FwBoxedState::make(2));
    FwObject* out = nullptr;
    ASSERT_TRUE(built.convert_back(two.get(), nullptr, nullptr, &out));
    EXPECT_EQ(static_cast<FwBoxedBool*>(out)->value, 1);
    out->release();
}

TEST_F(ConverterTest, KindValueAndSpanUseTheParameter) {
    BoolToKindValueConverter k;
    Box span = Box::adopt(fw_box_timespan({250}));
    Box r = run(&k, yes.get(), span.get());
    ASSERT_EQ(r->get_type(), fw_type_boxed_tagged());
    // The span's 250 ticks become the value of the pair; for false the kind stays 1 and the value
    // drops to 0.
    EXPECT_EQ(static_cast<FwBoxedTagged*>(r.get())->value, (FwTaggedValue{1, 250}));
    // The temporary Box lives until the end of the full expression, so the value is read before
    // the box is released.
    EXPECT_EQ(static_cast<FwBoxedTagged*>(run(&k, no.get(), span.get()).get())->value, (FwTaggedValue{1, 0}));
    BoolToSpanConverter s;
    Box d = run(&s, yes.get(), span.get());
    EXPECT_EQ(static_cast<FwBoxedDuration*>(d.get())->value.span.ticks, 250);
    // Without a parameter even true gives a zero span, and the conversion still produces a box.
    Box zero = run(&s, yes.get(), nullptr);
    EXPECT_EQ(static_cast<FwBoxedDuration*>(zero.get())->value.span.ticks, 0);
    EXPECT_EQ(static_cast<FwBoxedDuration*>(zero.get())->value.kind, kFwDurationTimeSpan);
}

const char* const kSizes[] = {"Small", "Medium", "Large"};
const FwEnumDescription kSizeEnum = {"TestSize", kSizes, 3};

TEST_F(ConverterTest, EnumValuesListsEveryValueInOrder) {
    EnumValuesConverter e;
    // The input only selects the enumeration: Medium is passed in, yet all three values come back,
    // starting from 0.
    Box medium = Box::adopt(FwBoxedEnum<kSizeEnum>::make(1));
    Box list = run(&e, medium.get());
    auto* c = static_cast<FwCollection*>(list.get());
    ASSERT_EQ(c->count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<FwBoxedEnum<kSizeEnum>*>(c->at(i))->value, int32_t(i));
    // Starts as true so that the check below proves that the refusal was reported.
    bool applied = true;
    Box plain = Box::adopt(fw_box_int(1));
    run(&e, plain.get(), nullptr, &applied);
    EXPECT_FALSE(applied);
}

TEST_F(ConverterTest, VariantEqualityAndText) {
    // Both hold NaN in the second field, which plain float comparison would call unequal, yet the
    // boxes have to be equal.
    Box a = Box::adopt(fw_box_variant({1, NAN, 0}));
    Box b = Box::adopt(fw_box_variant({1, NAN, 0}));
    // Kind 2 takes its value from the third field: 7 against 8 makes the boxes differ, and 7 is
    // the text. Kind 1 uses the second field, where 0.5 is written as 50%.
    Box c = Box::adopt(fw_box_variant({2, 0, 7}));
    Box d = Box::adopt(fw_box_variant({2, 0, 8}));
    EXPECT_TRUE(static_cast<FwBox*>(a.get())->equals(b.get()));
    EXPECT_FALSE(static_cast<FwBox*>(c.get())->equals(d.get()));
    EXPECT_FALSE(static_cast<FwBox*>(a.get())->equals(c.get()));
    FwString23 text;
    static_cast<FwBox*>(c.get())->to_text(&text);
    EXPECT_STREQ(text.c_str(), "7");
    Box half = Box::adopt(fw_box_variant({1, 0.5f, 0}));
    static_cast<FwBox*>(half.get())->to_text(&text);
    EXPECT_STREQ(text.c_str(), "50%");
    text.free_storage();
}

TEST_F(ConverterTest, InsetsTextAndEquality) {
    struct Case {
        FwInsetsValue v;
        const char* text;
    };
    // One number is written when all four match, and two when the first equals the third and the
    // second equals the fourth. In the last case 3 and 4 differ, so all four are written even
    // though both 2s match.
    const Case cases[] = {{{2, 3, 2, 3}, "2,3"}, {{2, 2, 2, 2}, "2"}, {{1, 2, 3, 4}, "1,2,3,4"}, {{2, 3, 2, 4}, "2,3,2,4"}};
    for (const Case& c : cases) {
        FwString23 s;
        fw_insets_to_text(c.v, &s);
        EXPECT_STREQ(s.c_str(), c.text);
        s.free_storage();
    }
    struct Parse {
        const char* text;
        bool ok;
        FwInsetsValue v;
    };
    // One, two or four numbers are accepted, separated by commas or spaces. Three, five, an empty
    // text, a trailing comma and a letter are refused.
    const Parse parses[] = {
        {"2", true, {2, 2, 2, 2}},     {"2,3", true, {2, 3, 2, 3}},    {"1, 2, 3, 4", true, {1, 2, 3, 4}},
        {"1 2 3 4", true, {1, 2, 3, 4}}, {"1,2,3", false, {}},         {"1,2,3,4,5", false, {}},
        {"", false, {}},                {"1,", false, {}},             {"a", false, {}},
    };
    for (const Parse& p : parses) {
        SCOPED_TRACE(p.text);
        // The -1 values show that a refused text leaves the output as it was, with no partly
        // parsed numbers.
        FwInsetsValue out{-1, -1, -1, -1};
        EXPECT_EQ(fw_insets_from_text(p.text, &out), p.ok);
        const FwInsetsValue expected = p.ok ? p.v : FwInsetsValue{-1, -1, -1, -1};
        EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
    }
    // A NaN side equals any number in the same place, here 5, while the other sides still have to
    // match.
    Box x = Box::adopt(fw_box_insets({NAN, 1, 2, 3}));
    Box y = Box::adopt(fw_box_insets({5, 1, 2, 3}));
    Box z = Box::adopt(fw_box_insets({5, 1, 2, 4}));
    EXPECT_TRUE(static_cast<FwBox*>(x.get())->equals(y.get()));
    EXPECT_FALSE(static_cast<FwBox*>(y.get())->equals(z.get()));
    Box other = Box::adopt(fw_box_int(5));
    EXPECT_FALSE(static_cast<FwBox*>(y.get())->equals(other.get()));
}

TEST_F(ConverterTest, NamedTypesAreConverters) {
    for (uint32_t i = 0; i < fw_named_converter_type_count(); ++i) {
        FwType* t = fw_named_converter_type(i);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(fw_type_name(t), fw_named_converter_type_name(i));
        // This one name is listed with the converters but is not required to derive from the
        // converter base.
        if (std::string(fw_type_name(t)) != "LocalizedText") {
            EXPECT_TRUE(fw_type_is(t, fw_converter_base_type()));
        }
    }
    // Depends on the order of the named list: moving entries changes which type is found at index
    // 7.
    EXPECT_NE(fw_type_find_member(fw_named_converter_type(7), fw_symbol_from_name("Value")), nullptr);
}

TEST_F(ConverterTest, CloneCopiesObjectsWithFactories) {
    // Cloning creates the copy through the registered factory, so this has to come before the
    // conversion.
    fw_register_factory(LogAction::type(), [] { return static_cast<FwObject*>(fw_new<LogAction>()); });
    auto a = LogAction::make("a");
    FwValue::set_bool(a.get(), g_fw_prop_action_enabled, false);
    CloneConverter c;
    Box copy = run(&c, a.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), a.get());
    EXPECT_FALSE(FwValue::get_bool(copy.get(), g_fw_prop_action_enabled));
    // Null is a successful conversion to null, unlike a refused one, which would report false.
    bool applied = false;
    EXPECT_FALSE(run(&c, nullptr, nullptr, &applied));
    EXPECT_TRUE(applied);
    // The factory table outlives the test, so the entry is removed to keep later tests unaffected.
    fw_unregister_factory(LogAction::type()->symbol);
}

}  // namespace
