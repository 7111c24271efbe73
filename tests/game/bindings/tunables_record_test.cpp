// The tunables record's defaults, masks and type code, the tag registry it fixes, and its script
// class.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/bindings/tunables_record.h"
#include "game/data/tags/tag_number.h"
#include "game/data/tags/tag_registry.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_tunables_class;

namespace {

// Copies out the bit pattern so that a default can be pinned exactly; 0x3D088889, for instance, is
// the float nearest to 1/30.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(TunablesRecordDefaults, ValuesMasksSlotsAndTypeCode) {
    auto r = std::make_unique<TunablesRecord>();
    EXPECT_EQ(bits(*r->value(2)), 0x3D088889u);
    EXPECT_EQ(bits(*r->value(7)), 0x3EAAA64Cu);
    EXPECT_EQ(bits(*r->value(10)), 0x3E088889u);
    EXPECT_EQ(*r->value(44), 115.0f);
    EXPECT_EQ(*r->value(33), -0.5f);
    EXPECT_EQ(*r->value(70), 0.8f);
    EXPECT_EQ(r->value(41), nullptr);
    EXPECT_EQ(r->flags[0] + r->flags[1], 2);
    EXPECT_EQ(r->list[4], 0.1f);
    // The masks start with preset tags: 0x2 is bit 1, 0xF00 is bits 8 to 11 and 0x80000000 is bit
    // 31.
    EXPECT_EQ(r->mask_a.words[0], 0x2u);
    EXPECT_EQ(r->mask_b.words[0], 0xF00u);
    EXPECT_EQ(r->mask_c.words[0], 0x80000000u);
    EXPECT_EQ(r->mask_a.words[1] | r->mask_b.words[1] | r->mask_c.words[1], 0u);
    EXPECT_EQ(r->type_code, 32198);  // 0x7DC60574 >> 16, the folded FNV-1a of "tunablesrecord"
    EXPECT_EQ(r->slot_count, 16);
    EXPECT_EQ(r->slot_capacity, 16);
    EXPECT_EQ(r->slot_storage, nullptr);
    for (const TunableSlot& s : r->slots) {
        EXPECT_EQ(s.first, 75);
        EXPECT_EQ(s.second, 75);
        EXPECT_EQ(s.value, 75.0f);
        EXPECT_EQ(s.word, 0u);
        for (uint8_t b : s.cleared) EXPECT_EQ(b, 0);
    }
}

// The position in TAG_NUMBER_LIST is the expected bit, so reordering the list or inserting a name
// in its middle fails the test below.
const char* const kNames[] = {
#define NAME_TEXT(name, value) #name,
    TAG_NUMBER_LIST(NAME_TEXT)
#undef NAME_TEXT
};

TEST(TagRegistryBits, TheSeventyFiveTagsKeepTheirBits) {
    TagRegistry& reg = TagRegistry::instance();
    EXPECT_EQ(reg.count, 75);
    EXPECT_EQ(reg.capacity, 100);
    EXPECT_EQ(reg.limit, 75);
    for (int32_t n = 0; n < 75; ++n) EXPECT_EQ(TagRegistry::bit_for_name(kNames[n]), n) << kNames[n];
    // Building more records must add no names, because the registry is already at its limit of 75;
    // the two records also have to arrive at the same masks.
    auto a = std::make_unique<TunablesRecord>();
    auto b = std::make_unique<TunablesRecord>();
    EXPECT_EQ(reg.count, 75);
    // 48 bytes span three 16-byte masks, so mask_a, mask_b and mask_c have to lie next to each
    // other.
    EXPECT_EQ(std::memcmp(&a->mask_a, &b->mask_a, 48), 0);
    EXPECT_EQ(TagRegistry::bit_of("Relay"), 74);
    EXPECT_EQ(TagRegistry::bit_of("relay"), -1);  // names are case-sensitive
    // The first name went into an empty registry: it sits at its home slot, the pool's hash
    // (FNV-1a of "Batter" = 2490273443) mod 100.
    EXPECT_STREQ(reg.slots[2490273443u % 100].name->c_str(), "Batter");
    EXPECT_EQ(reg.slots[43].bit, 0);
}

// Bit 19 gives group 1 even beside 18 or 20. Without it, 18 gives 0 even beside 20, and 20 alone
// gives 2; with none of the three set the result is 0.
TEST(TagRegistryBits, PickGroup) {
    struct Case {
        std::initializer_list<uint32_t> set;
        int32_t group;
    } cases[] = {{{18, 19}, 1}, {{18, 20}, 0}, {{20}, 2}, {{19, 20}, 1}, {{}, 0}, {{17, 21}, 0}};
    for (const Case& c : cases) {
        Mask128 m{{0, 0}};
        for (uint32_t b : c.set) m = m | Mask128::bit(b);
        EXPECT_EQ(mask_pick_group(m), c.group);
    }
}

// Unlike bit_of, which answers -1 for an unknown name, bit_for_name needs a bit for it, and none
// is left once 75 are taken.
TEST(TagRegistryBitsDeath, ASeventySixthNameEndsTheProcess) {
    EXPECT_DEATH(TagRegistry::bit_for_name("NotATag"), "");
}

class TunablesScript : public ScriptFixture {};

TEST_F(TunablesScript, MembersListAndSlots) {
    run("t = TunablesRecord()");
    EXPECT_EQ(number("t:instance_size()"), 1920);
    EXPECT_FLOAT_EQ(number("t.value_07"), 0.3333f);
    EXPECT_TRUE(truth("t.value_34 == true and t.value_18 == nil and t.value_49 == nil and t.value_54 == nil"));
    run("t.value_43 = 80 t.values_41 = {1, 2}");
    EXPECT_EQ(number("t.value_43"), 80);
    EXPECT_TRUE(truth("t.values_41[1] == 1 and t.values_41[2] == 2"));
    // A shorter table replaces only the leading elements; the third keeps its default.
    EXPECT_FLOAT_EQ(number("t.values_41[3]"), 0.1f);
    run("t.values_41 = {5, 6, 7, 8, 9, 10, 11}");  // the sixth and later are ignored
    EXPECT_EQ(number("t.values_41[5]"), 9);
    EXPECT_NE(run_error("t.values_41 = {1, 'x'}"), "");
    // The bad second element made the assignment fail before the first was stored, so 5 is still
    // there.
    EXPECT_EQ(number("t.values_41[1]"), 5);
    EXPECT_EQ(number("t.slot_03.first"), 75);
    run("t.slot_01.first = 3 t.slot_02 = t.slot_01");
    EXPECT_EQ(number("t.slot_02.first"), 3);
    EXPECT_EQ(number("t.slot_16.value"), 75);
}

// The class's destructor, as the registration (run by the fixture's bring-up) installs it.
TEST_F(TunablesScript, DestroyOnlyDropsTheSlotCount) {
    ASSERT_NE(g_tunables_class.descriptor.destruct, nullptr);
    auto r = std::make_unique<TunablesRecord>();
    auto before = std::make_unique<TunablesRecord>(*r);
    g_tunables_class.descriptor.destruct(&g_tunables_class.descriptor, r.get());
    EXPECT_EQ(r->slot_count, 0);
    // Restoring the one field that destruct is expected to change lets the comparison of all bytes
    // show that nothing else was touched.
    r->slot_count = 16;
    EXPECT_EQ(std::memcmp(r.get(), before.get(), sizeof(TunablesRecord)), 0);
}

}  // namespace
