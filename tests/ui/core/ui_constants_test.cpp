// The interface enumerations, the style variant and sprite description classes, the context's
// script functions added with them, and the style-id member adder.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tests/support/script_fixture.h"
#include "ui/core/ui_constants.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_node.h"
#include "vector/draw_list_2d.h"

namespace {

class UiConstantsTest : public ScriptFixture {};

TEST_F(UiConstantsTest, EnumerationsHaveTheirCounts) {
    const struct {
        const char* name;
        int count;
    } cases[] = {{"UiStyleId", 497}, {"Extra", 15},         {"UiSpriteId", 834},   {"UiFontId", 78},
                 {"UiChoice", 3},    {"SpriteFlipMode", 4}, {"TextWrapMode", 4}, {"TextAlign", 5}};
    for (const auto& c : cases) EXPECT_EQ(number(std::string(c.name) + ".__count"), c.count) << c.name;
    // The extra-style enumeration is named like the style table's sub-table.
    EXPECT_STREQ(kUiExtraStyleTable, "Extra");
    // Values start at 0, so a count is also the first index with no entry: 833 is the last sprite
    // and 834 reads nil.
    EXPECT_TRUE(truth("UiStyleId[497] == nil and UiSpriteId[834] == nil and UiSpriteId[833] ~= nil"));
    EXPECT_EQ(number("UiFontId.Font77:value()"), 77);
    EXPECT_EQ(number("SpriteFlipMode.MirrorXY:value()"), 3);
    EXPECT_EQ(number("TextWrapMode.Truncate:value()"), 3);
}

TEST_F(UiConstantsTest, StyleVariantsSelectTheirIds) {
    // An id is 469 + 3 * slot + variant for variants 0 to 2: slot 2 of variant 2 gives 469 + 6 + 2
    // = 477. Variant 5 lies outside that range, so its ids become 497, the count of UiStyleId,
    // which stands for none.
    run("v = UiStyleVariant(1); w = UiStyleVariant(5); z = UiStyleVariant(0)");
    EXPECT_EQ(text("table.concat({v.id_0:value(), v.id_1:value(), v.id_2:value(), v.id_3:value(), v.id_4:value()}, ' ')"),
              "470 473 476 479 482");
    EXPECT_EQ(text("table.concat({w.id_0:value(), w.id_4:value()}, ' ')"), "497 497");
    EXPECT_EQ(number("z.id_0:value()"), 469);
    run("v:set_variant(2)");
    EXPECT_EQ(number("v.id_2:value()"), 477);
    run("v.id_2 = UiStyleId[5]");
    EXPECT_EQ(number("v.id_2:value()"), 5);
    EXPECT_NE(run_error("v.id_2 = 498").find("outside"), std::string::npos);

    // The colour getters read the context's style table; the none id reads the no-colour value.
    run("ctx = UiContext()");
    lua_getglobal(L, "ctx");
    // The global ctx keeps the context alive after the pop, so the pointer stays good for the rest
    // of the test.
    auto* ctx = static_cast<UiContext*>(LuaBinding::to_native(L, &g_ui_context_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(ctx, nullptr);
    const uint8_t bytes[4] = {10, 20, 30, 40};
    // Entry 5 is the one v.id_2 names since the assignment above; the refused 498 must not have
    // changed it. Copying the bytes puts red first in memory whatever the machine's byte order.
    std::memcpy(&ctx->style[5], bytes, 4);
    EXPECT_EQ(text("v:colour_2(ctx).r .. ',' .. v:colour_2(ctx).a"), "10,40");
}

TEST_F(UiConstantsTest, SpriteDescriptionsStartEmptyAndCopy) {
    run("d = UiSpriteDesc()");
    // Each default is its enumeration's count, one past the last real value: the 4 flip modes are
    // 0 to 3, and the 834 sprites are 0 to 833.
    EXPECT_EQ(number("d.flip:value()"), 4) << "outside SpriteFlipMode: no flip";
    EXPECT_EQ(number("d.sprite:value()"), 834) << "no sprite";
    run("d.sprite = UiSpriteId[12]; d.flip = SpriteFlipMode.MirrorY; d.x = 3; d.blend = UiBlend.Additive; "
        "d.shape = QuadShape.Tab; e = UiSpriteDesc(); e:assign(d)");
    EXPECT_TRUE(truth("e.sprite == UiSpriteId[12] and e.flip == SpriteFlipMode.MirrorY and e.x == 3"));
    EXPECT_TRUE(truth("e.blend == UiBlend.Additive and e.shape == QuadShape.Tab"));
    // 834 means no sprite and is what a new description holds, so the refusal is tried with 835.
    EXPECT_NE(run_error("d.sprite = 835").find("outside"), std::string::npos);
    EXPECT_NE(run_error("d.shape = 8").find("outside"), std::string::npos);
    // A colour member takes the colour assigned to it, and keeps it when the value changes later.
    run("c = Colour32(1, 2, 3, 4); d.colour = c; c.r = 99");
    EXPECT_EQ(text("d.colour.r .. ',' .. d.colour.g .. ',' .. d.colour.b .. ',' .. d.colour.a"), "1,2,3,4");
}

TEST_F(UiConstantsTest, ContextFunctionsMeasureAndReadRects) {
    run("ctx = UiContext()");
    EXPECT_TRUE(truth("select('#', ctx:measure(nil, 'abc', UiFontId.Font0, 0)) == 2"));
    // This context has loaded no fonts, yet both results still come back, as 0. The font may be
    // given as a plain number as well as a UiFontId.
    EXPECT_EQ(text("table.concat({ctx:measure(nil, 'abc', 0, 0)}, ' ')"), "0 0");
    EXPECT_TRUE(truth("select(3, ctx:atlas_rect(UiSpriteId[0]):unpack()) == 1")) << "the default rectangle";
    // Reading a rectangle needs a real sprite, so the none id 834 is refused here.
    EXPECT_NE(run_error("ctx:atlas_rect(834)").find("outside"), std::string::npos);
    run("ctx:release_resources()");
}

// Two members of one type, so that a write through id shows which of the two it reached.
struct Holder {
    int32_t a = 0;
    int32_t b = 0;
};
LuaBoundClass g_holder_class;
void holder_members(LuaClassBuilder& b) {
    b.field("id", &Holder::a);
    add_style_id_field(b, "id", offsetof(Holder, b));  // replaces the plain member
}
const LuaClassSpec kHolderSpec{.name = "StyleIdHolder", .bound = &g_holder_class, .storage = kLuaStorageObject,
                               .alignment = 4, .size_of = lua_size_of<Holder>,
                               .construct = lua_construct_default<Holder>, .destruct = lua_destruct<Holder>,
                               .members = holder_members};
LUA_REGISTER_CLASS(kHolderSpec);

TEST_F(UiConstantsTest, StyleIdFieldReplacesAPresentMember) {
    run("h = StyleIdHolder(); h.id = UiStyleId[9]");
    lua_getglobal(L, "h");
    auto* h = static_cast<Holder*>(LuaBinding::to_native(L, &g_holder_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->a, 0);
    EXPECT_EQ(h->b, 9);
    // Lua's == is false between a number and an object, so this also shows that id reads back as a
    // UiStyleId value, not as a plain 9.
    EXPECT_TRUE(truth("h.id == UiStyleId[9]"));
}

}  // namespace
