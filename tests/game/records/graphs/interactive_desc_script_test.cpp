/*
 * Runs Lua snippets against an interactive object record and compares what the scripts see with
 * the fields in C++. The fixture publishes its own record as the global d, so a script's write
 * shows up in desc and a direct change to desc is visible to the next script. The tests cover
 * enumeration values and composed names, the differing index bases and out-of-range rules, a byte
 * kept out of the saved form, a derived state code, and a second set of names for the same fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scene/records/interactive_desc.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_interactive_desc_class;

namespace {

// GoogleTest builds a new fixture for each test, so each one starts from a default record, and
// several checks rely on those start values.
class InteractiveDescScript : public ScriptFixture {
protected:
    InteractiveObjectDesc desc;
    void SetUp() override {
        // The base set-up has to come first, since the lines after it use the script state L.
        ScriptFixture::SetUp();
        LuaBinding::push_object(L, &g_interactive_desc_class.descriptor, &desc);
        lua_setglobal(L, "d");
    }
};

TEST_F(InteractiveDescScript, EnumerationMembersTakeTheirClassesAndNamesComposeFromTheSameTexts) {
    run("d.kind = DescKind.tier d.variant = DescVariant.side d.fitting_style = DescFitting.bench d.key_number_b = 7");
    EXPECT_EQ(desc.kind, 4);
    EXPECT_EQ(desc.variant, 1);
    EXPECT_EQ(desc.fitting_style, 3);
    EXPECT_EQ(desc.key_number_b, 7);
    // The variant needs brackets and quotes because end is a reserved word in Lua, so
    // DescVariant.end would not parse.
    EXPECT_EQ(text("InteractiveObjectDesc.compose_name(DescKind.stand, DescVariant['end'])"), "stand_end");
    EXPECT_EQ(text("InteractiveObjectDesc.compose_attachment_name(DescAttachment.sign, 0)"), "sign_main");
    EXPECT_EQ(text("InteractiveObjectDesc.part_name(DescFinish.glass)"), "glass");
    // Values outside the tables raise script errors.
    EXPECT_NE(run_error("InteractiveObjectDesc.part_name(4)").find("finish"), std::string::npos);
    EXPECT_NE(run_error("InteractiveObjectDesc.compose_name(6, 0)").find("enumeration"), std::string::npos);
}

TEST_F(InteractiveDescScript, PartAndColourIndicesCountFromOne) {
    run("d:set_part_variant(3, 42) d:set_part_variant_b(1, -4)");
    // The script's index is one higher than the array's: part 3 is element 2 and part 1 is element
    // 0.
    EXPECT_EQ(desc.part_variant[2], 42);
    EXPECT_EQ(desc.part_variant_b[0], -4);
    EXPECT_EQ(number("d:part_variant(3) + d:part_variant_b(1)"), 38);
    EXPECT_NE(run_error("d:part_variant(4)").find("part index"), std::string::npos);

    run("d:set_colour(2, 3, Byte3(7, 8, 9)) d:set_colour(2, 4, Byte3(1, 2, 3)) d:set_colour(2, 0, Byte3(1, 2, 3))");
    // Set 2, colour 3 is stored at [1][2], and the 8 is the second component of Byte3(7, 8, 9).
    EXPECT_EQ(desc.colour_sets[1][2][1], 8);
    EXPECT_EQ(desc.colour_sets[1][0][0], 58);  // index 0 (and 4) changes nothing
    // Outside 1 to 3 the set's start colour is answered.
    desc.colour_sets[3][0][0] = 1;
    // The start colour is the set's default and not what its first entry now holds: index 9 gives
    // 229 although that entry was just changed to 1. A bad set number, in contrast, raises an
    // error.
    EXPECT_EQ(number("d:colour(4, 9).x"), 229);
    EXPECT_EQ(number("d:colour(4, 1).x"), 1);
    EXPECT_NE(run_error("d:colour(5, 1)").find("colour set"), std::string::npos);
}

TEST_F(InteractiveDescScript, ByteValueKeepsItsLowEightBitsAndStaysOutOfTheByteForm) {
    // Values wrap modulo 256: 300 - 256 = 44, -1 + 256 = 255, and 256 itself gives 0.
    const struct { const char* value; int32_t stored; } cases[] = {{"300", 44}, {"-1", 255}, {"255", 255}, {"256", 0}};
    for (const auto& c : cases) {
        run(std::string("d:set_byte_value(") + c.value + ")");
        EXPECT_EQ(desc.byte_value, c.stored) << c.value;
        EXPECT_EQ(number("d:get_byte_value()"), c.stored) << c.value;
    }
    // The value sits in padding: the saved bytes of the record do not change with it.
    uint8_t with[InteractiveObjectDesc::kEncodedSize] = {}, without[InteractiveObjectDesc::kEncodedSize] = {};
    run("d:set_byte_value(200)");
    ASSERT_EQ(desc.write_be(with, 0), InteractiveObjectDesc::kEncodedSize);
    // The copy differs from the record in this one byte alone, 0 against 200, so any difference
    // between the two buffers would have to come from it.
    InteractiveObjectDesc plain = desc;
    plain.byte_value = 0;
    plain.write_be(without, 0);
    EXPECT_EQ(std::memcmp(with, without, sizeof with), 0);
}

// An index of 0 already counts as a link and only a negative one means none. Level 3 gives 6
// without a link and 7 with index 0.
TEST_F(InteractiveDescScript, StateCodeIsTwiceTheLevelPlusOneWhenLinked) {
    EXPECT_EQ(number("d:get_level()"), 1);  // a new record has one part and no link
    EXPECT_EQ(number("d:get_state_code()"), 2);
    run("d:set_level(3) d:set_link_index(-1)");
    EXPECT_EQ(desc.part_count, 3);
    EXPECT_EQ(number("d:get_state_code()"), 6);
    run("d:set_link_index(0)");
    EXPECT_EQ(number("d:get_state_code()"), 7);
    run("d:set_level(-2) d:set_link_index(5)");
    // Both values are checked in one number: level -2 with a link gives 2 * -2 + 1 = -3, and -2 *
    // 100 - 3 = -203. Negative levels are thus neither refused nor clamped.
    EXPECT_EQ(number("d:get_level() * 100 + d:get_state_code()"), -203);
    EXPECT_NE(run_error("d:set_level('x')").find("number"), std::string::npos);
}

// The second spellings reach the same fields as the record's own names.
TEST_F(InteractiveDescScript, SecondSpellingsReachTheSameFields) {
    run("d.option_a = DescMode.stepped d.style = DescKind.deck d.option_b = DescExtra.board"
        " d.option_c = DescAttachment.sign d.part = DescFinish.glass d.option_d = DescFitting.rail d.option_e = 3");
    EXPECT_EQ(desc.mode, 1);
    EXPECT_EQ(desc.kind, 5);
    EXPECT_EQ(desc.extra_kind, 2);
    EXPECT_EQ(desc.attachment_kind, 4);
    EXPECT_EQ(desc.finish_kind, 3);
    EXPECT_EQ(desc.fitting_kind, 1);
    // Both option_d and option_e take DescFitting values but reach different fields, the kind and
    // the style. The plain 3 is the number that DescFitting.bench stands for.
    EXPECT_EQ(desc.fitting_style, 3);
    EXPECT_TRUE(truth("d.kind == d.style and d.mode == d.option_a"));

    run("d:set_index_a(9) d:set_index_b(0) d:set_level(3)");
    EXPECT_EQ(desc.key_number_a, 9);
    // Index b is the link index, so writing it also changes the state code: 7 with 0, and 6 once
    // it is -1.
    EXPECT_EQ(desc.link_index, 0);
    EXPECT_EQ(number("d:get_state_code()"), 7);
    run("d:set_index_b(-1)");
    EXPECT_EQ(number("d:get_state_code()"), 6);
    EXPECT_EQ(number("d:get_index_a()"), 9);

    // Lists count from 0 here, checked.
    run("d:set_list_a(0, 11) d:set_list_b(2, 12)");
    EXPECT_EQ(desc.part_variant[0], 11);
    EXPECT_EQ(desc.part_variant_b[2], 12);
    EXPECT_EQ(number("d:get_list_a(0) + d:get_list_b(2)"), 23);
    // List position 0 and part 1 are the same element, so the two ways of counting must not be
    // mixed.
    EXPECT_EQ(number("d:part_variant(1)"), 11);
    EXPECT_NE(run_error("d:get_list_a(3)").find("list position from 0 to 2"), std::string::npos);
    EXPECT_NE(run_error("d:set_list_b(-1, 1)").find("list position from 0 to 2"), std::string::npos);

    // Slots count from 1; outside 1 to 3 the set's start colour is read and nothing written.
    EXPECT_EQ(text("tostring(d:get_slot_2(4).x) .. ',' .. d:get_slot_2(4).y .. ',' .. d:get_slot_2(4).z"), "58,63,69");
    run("d:set_slot_2(4, Byte3(1, 1, 1)) d:set_slot_2(0, Byte3(1, 1, 1)) d:set_slot_3(1, Byte3(4, 5, 6))");
    EXPECT_EQ(desc.colour_sets[1][0][0], 58);
    // Slot 4 is not clamped to the last slot either, so the third colour keeps its default too.
    EXPECT_EQ(desc.colour_sets[1][2][0], 58);
    EXPECT_EQ(desc.colour_sets[2][0][1], 5);
    EXPECT_EQ(number("d:get_slot_3(1).z"), 6);

    desc.transforms[0].translation[1] = 2.5f;
    desc.transforms[0].rotation[3] = 0.5f;
    // Block a is the translation of the first transform and block b its rotation, whose fourth
    // value is read as w.
    EXPECT_EQ(number("d:get_block_a().y"), 2.5);
    EXPECT_TRUE(truth("getmetatable(d:get_block_b()) == Float4ValueB and d:get_block_b().w == 0.5"));
}

}  // namespace
