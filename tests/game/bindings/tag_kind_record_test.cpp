/*
 * Checks that the two four-bit kind codes packed in a record's 16-bit field read from Lua as
 * quarter-step values, or 0 for codes without one.
 */
#include "game/bindings/tag_kind_record.h"

#include <gtest/gtest.h>

#include <string>

#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

class TagKindRecordScript : public ScriptFixture {};

TEST_F(TagKindRecordScript, KindValuesComeFromCodesOneToNine) {
    TagKindRecord r{};
    // The Lua object refers to `r` itself, so later writes show through `k`.
    LuaBinding::push_object(L, &g_tag_kind_record_class.descriptor, &r);
    lua_setglobal(L, "k");
    struct Case {
        uint16_t a, b;
        float va, vb;
    } cases[] = {{0, 12, 0.0f, 0.0f}, {1, 9, 0.25f, 4.0f}, {4, 15, 1.0f, 0.0f}, {10, 3, 0.0f, 0.75f}};
    for (const Case& c : cases) {
        // Codes 4 and 15 pack to 0x10 and 0x3C0.
        r.kinds = static_cast<uint16_t>((c.a << 2) | (c.b << 6) | 0x3 | 0xFC00);  // neighbouring bits set
        EXPECT_FLOAT_EQ(number("k.kind_a_value"), c.va) << c.a;
        EXPECT_FLOAT_EQ(number("k.kind_b_value"), c.vb) << c.b;
    }
    EXPECT_TRUE(truth("k.tags:empty()"));
    EXPECT_FALSE(run_error("k.kind_a_value = 3").empty());
}

}  // namespace
