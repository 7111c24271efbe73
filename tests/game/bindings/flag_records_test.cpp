/*
 * Flag bytes are written from Lua and read back, to show that a write to one bit or to the entity
 * leaves the other bits as they were.
 */
#include "game/bindings/flag_records.h"

#include <gtest/gtest.h>

#include <string>

#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

class FlagRecords : public ScriptFixture {};

TEST_F(FlagRecords, Flags8BitsChangeOnlyTheirOwnBit) {
    Flags8 byte{0xFF};
    LuaBinding::push_object(L, &g_flags8_class.descriptor, &byte);
    lua_setglobal(L, "f");
    run("f.bit_3 = false");
    // 0xFF without bit 3 (0x08) is 0xF7.
    EXPECT_EQ(byte.bits, 0xF7);
    // Lua truth decides: 1 sets bit 3 again and nil clears bit 0, giving 0xFE.
    run("f.bit_3 = 1 f.bit_0 = nil");
    EXPECT_EQ(byte.bits, 0xFE);
    EXPECT_TRUE(truth("f.bit_7 and not f.bit_0"));
    // A script-made byte starts with no bit set.
    run("g = Flags8()");
    EXPECT_FALSE(truth("g.bit_0 or g.bit_1 or g.bit_2 or g.bit_3 or g.bit_4 or g.bit_5 or g.bit_6 or g.bit_7"));
}

TEST_F(FlagRecords, EntityFlagsStartEmptyAndMapNegativeEntitiesToNone) {
    run("e = EntityFlags8()");
    EXPECT_TRUE(truth("e.entity == nil and not e.flag_1 and not e.flag_7"));
    EXPECT_EQ(number("e:instance_size()"), 8);
    run("e.entity = 300 e.flag_5 = true e.flag_6 = false");
    // The entity is kept in one byte, so 300 reads back as 44.
    EXPECT_EQ(number("e.entity"), 300 & 0xFF);
    run("e.entity = -3");
    EXPECT_TRUE(truth("e.entity == nil and e.flag_5 and not e.flag_6"));
    run("d = EntityFlags8() d.entity = 4 d.flag_2 = true e:copy(d)");
    EXPECT_TRUE(truth("e.entity == 4 and e.flag_2 and not e.flag_5"));
    run("e:clear()");
    EXPECT_TRUE(truth("e.entity == nil and not e.flag_2"));
    EXPECT_FALSE(run_error("e:copy(5)").empty());
}

}  // namespace
