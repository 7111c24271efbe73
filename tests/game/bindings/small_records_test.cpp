/*
 * Checks small packed records through their script properties. Some tests push a native record and
 * watch its bits change from the script side; others create the records in Lua and test defaults,
 * copying and clearing. The last test compares enumeration counts with the value names published.
 */
#include "game/bindings/small_records.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/script_fixture.h"

extern LuaBoundClass g_flags8_class;
extern LuaBoundClass g_tag_kind_record_class;

namespace {

class SmallRecords : public ScriptFixture {};

TEST_F(SmallRecords, Flags8BitsChangeOnlyTheirOwnBit) {
    Flags8 byte{0xFF};
    // The script object refers to this local byte rather than a copy, so script writes can be
    // checked in it directly.
    LuaBinding::push_object(L, &g_flags8_class.descriptor, &byte);
    lua_setglobal(L, "f");
    run("f.bit_3 = false");
    EXPECT_EQ(byte.bits, 0xF7);
    // Lua truthiness applies: 1 sets bit 3 (0xF7 to 0xFF) and nil clears bit 0, leaving 0xFE.
    run("f.bit_3 = 1 f.bit_0 = nil");
    EXPECT_EQ(byte.bits, 0xFE);
    EXPECT_TRUE(truth("f.bit_7 and not f.bit_0"));
    // A script-made byte starts with no bit set.
    run("g = Flags8()");
    EXPECT_FALSE(truth("g.bit_0 or g.bit_1 or g.bit_2 or g.bit_3 or g.bit_4 or g.bit_5 or g.bit_6 or g.bit_7"));
}

TEST_F(SmallRecords, EntityFlagsStartEmptyAndMapNegativeEntitiesToNone) {
    run("e = EntityFlags8()");
    EXPECT_TRUE(truth("e.entity == nil and not e.flag_1 and not e.flag_7"));
    EXPECT_EQ(number("e:instance_size()"), 8);
    run("e.entity = 300 e.flag_5 = true e.flag_6 = false");
    // The entity is kept in one byte, so 300 reads back as 44.
    EXPECT_EQ(number("e.entity"), 300 & 0xFF);
    // A negative entity reads back as nil and leaves the flags as they were.
    run("e.entity = -3");
    EXPECT_TRUE(truth("e.entity == nil and e.flag_5 and not e.flag_6"));
    // Copying replaces the whole record, so flag_5, set earlier, is lost.
    run("d = EntityFlags8() d.entity = 4 d.flag_2 = true e:copy(d)");
    EXPECT_TRUE(truth("e.entity == 4 and e.flag_2 and not e.flag_5"));
    run("e:clear()");
    EXPECT_TRUE(truth("e.entity == nil and not e.flag_2"));
    EXPECT_FALSE(run_error("e:copy(5)").empty());
}

TEST_F(SmallRecords, KindValuesComeFromCodesOneToNine) {
    TagKindRecord r{};
    LuaBinding::push_object(L, &g_tag_kind_record_class.descriptor, &r);
    lua_setglobal(L, "k");
    struct Case {
        uint16_t a, b;
        float va, vb;
    } cases[] = {{0, 12, 0.0f, 0.0f}, {1, 9, 0.25f, 4.0f}, {4, 15, 1.0f, 0.0f}, {10, 3, 0.0f, 0.75f}};
    for (const Case& c : cases) {
        // Kind a sits in bits 2 to 5 and kind b in bits 6 to 9. For a = 1, b = 9 the word is
        // 0xFE47, and the surrounding ones reveal a mask that is too wide.
        r.kinds = static_cast<uint16_t>((c.a << 2) | (c.b << 6) | 0x3 | 0xFC00);  // neighbouring bits set
        EXPECT_FLOAT_EQ(number("k.kind_a_value"), c.va) << c.a;
        EXPECT_FLOAT_EQ(number("k.kind_b_value"), c.vb) << c.b;
    }
    EXPECT_TRUE(truth("k.tags:empty()"));
    // The kind values are derived from the codes and cannot be assigned.
    EXPECT_FALSE(run_error("k.kind_a_value = 3").empty());
    EXPECT_EQ(number("Vec4Pair().second.x"), 0);
}

TEST_F(SmallRecords, SlotEnumerationsHoldTheirValueCounts) {
    const struct {
        const char* name;
        int count;
    } cases[] = {{"Enum65", 65}, {"Enum34", 34}, {"Enum3A", 3}, {"Enum4", 4}, {"Enum3B", 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(number(std::string(c.name) + ".__count"), c.count) << c.name;
        EXPECT_TRUE(truth(std::string(c.name) + ".Value" + std::to_string(c.count - 1) + " ~= nil")) << c.name;
        EXPECT_TRUE(truth(std::string(c.name) + ".Value" + std::to_string(c.count) + " == nil")) << c.name;
    }
}

}  // namespace
