#include <gtest/gtest.h>

#include "scene/interactive_desc.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_interactive_desc_class;

namespace {

class InteractiveDescScript : public ScriptFixture {
protected:
    InteractiveObjectDesc desc;
    void SetUp() override {
        ScriptFixture::SetUp();
        LuaBinding::push_object(L, &g_interactive_desc_class.descriptor, &desc);
        lua_setglobal(L, "d");
    }
};

TEST_F(InteractiveDescScript, ByteValueKeepsTheLowEightBits) {
    run("d:set_byte_value(300)");
    EXPECT_EQ(number("d:get_byte_value()"), 44);
    run("d:set_byte_value(-1)");
    EXPECT_EQ(desc.byte_value, 255);
}

TEST_F(InteractiveDescScript, StateCodeCountsTheSecondIndex) {
    run("d:set_level(3) d:set_index_b(-1)");
    EXPECT_EQ(number("d:get_state_code()"), 6);
    run("d:set_index_b(0)");
    EXPECT_EQ(number("d:get_state_code()"), 7);
}

TEST_F(InteractiveDescScript, SlotsFallBackToTheSetDefaultAndIgnoreOutsidePositions) {
    run("s = d:get_slot_2(4)");
    EXPECT_EQ(number("s.x * 1000000 + s.y * 1000 + s.z"), 58063069);
    run("d:set_slot_2(4, Byte3(1, 2, 3)) d:set_slot_2(0, Byte3(1, 2, 3))");
    for (const auto& triple : desc.colours[1])
        for (uint8_t c : triple) EXPECT_EQ(c, 0);
    EXPECT_EQ(number("Byte3(7, 8, 9).y"), 8);
    run("d:set_slot_4(3, Byte3(7, 8, 9))");
    EXPECT_EQ(desc.colours[3][2][1], 8);
    EXPECT_EQ(number("d:get_slot_4(3).z"), 9);
    EXPECT_EQ(number("d:get_slot_1(9).x + d:get_slot_3(0).y + d:get_slot_4(-2).z"), 112 + 159 + 229);
}

TEST_F(InteractiveDescScript, MembersListsAndNames) {
    run("d.style = DescStyle[2] d.part = DescPart[3] d.option_e = -5 d:set_list_a(7, 42) d:set_index_a(4)");
    EXPECT_EQ(desc.style, 2);
    EXPECT_EQ(desc.part, 3);
    EXPECT_EQ(desc.option_e, -5);
    EXPECT_EQ(desc.list_a[7], 42);
    EXPECT_EQ(number("d:get_list_a(7) + d:get_index_a()"), 46);
    EXPECT_NE(run_error("d:set_list_b(8, 1)").find("list index"), std::string::npos);
    EXPECT_EQ(text("InteractiveObjectDesc.compose_name(DescStyle[1], DescVariant[2])"), "striped_alternate");
    EXPECT_TRUE(truth("InteractiveObjectDesc.compose_name(1, 2) == InteractiveObjectDesc.compose_name(1, 2)"));
    EXPECT_EQ(text("InteractiveObjectDesc.part_name(DescPart[0])"), "shirt");
    EXPECT_NE(run_error("InteractiveObjectDesc.part_name(4)").find("description part"), std::string::npos);
    desc.block_b[2] = 2.5f;
    EXPECT_EQ(number("d:get_block_b().z"), 2.5);
    EXPECT_EQ(number("DescStyle.__count + DescOptionC.__count"), 11);
}

}  // namespace
