// The vector array value type, its pair record and the small shared routines.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/script_fixture.h"
#include "ui/controls/ui_shared_routines.h"
#include "ui/controls/vec2_array.h"
#include "ui/core/ui_node.h"

namespace {

using Vec2ArrayScript = ScriptFixture;

TEST_F(Vec2ArrayScript, AppendSetInsertAndReadBackInOrder) {
    // The array goes from (1,2) (3,4) to (5,6) (3,4) after the set. Inserting at 3, one past the
    // end, appends (7,8), and inserting at 1 moves everything up: (9,10) (5,6) (3,4) (7,8).
    run("a = Vec2Array() "
        "ok = a:append(Float2ValueA(1, 2)) a:append(Float2ValueA(3, 4)) "
        "a:set(1, Float2ValueA(5, 6)) a:insert(Float2ValueA(7, 8), 3) a:insert(Float2ValueA(9, 10), 1)");
    EXPECT_TRUE(truth("ok == true"));
    EXPECT_EQ(number("a.count"), 4);
    // 9, 5, 3, 7 by x; get and at are one method.
    EXPECT_EQ(text("a:get(1).x .. a:at(2).x .. a:get(3).x .. a:get(4).y"), "9538");
    EXPECT_EQ(number("a.to_table[2].y"), 6);
    run("s = '' for i, v in a:iterate() do s = s .. i .. ':' .. v.x .. ' ' end");
    EXPECT_EQ(text("s"), "1:9 2:5 3:3 4:7 ");
    run("n = 0 for _ in Vec2Array():iterate() do n = n + 1 end");
    EXPECT_EQ(number("n"), 0);
    // Past the last element the step gives one nil, as every array's step does.
    run("step = a:iterate()");
    // The control value 4 is the last position, so this is the call that ends a for loop.
    EXPECT_TRUE(truth("select('#', step(a, 4)) == 1 and step(a, 4) == nil"));
}

TEST_F(Vec2ArrayScript, ClearKeepsTheStorageForTheNextAppend) {
    run("a = Vec2Array() for i = 1, 3 do a:append(Float2ValueA(i, i)) end");
    lua_getglobal(L, "a");
    auto* a = static_cast<Vec2Array*>(LuaBinding::to_native(L, &g_vec2_array_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(a, nullptr);
    // The address is noted before the clear. One append fits the room that three elements needed,
    // so a different address would mean the storage was given up.
    void* storage = a->data;
    run("a:clear() a:append(Float2ValueA(4, 5))");
    EXPECT_EQ(a->data, storage);
    EXPECT_EQ(a->count, 1);
    // Native positions start at 0, script positions at 1.
    EXPECT_EQ(a->item(0).y, 5.0f);
}

TEST_F(Vec2ArrayScript, PositionsOutsideTheElementsAreScriptErrors) {
    run("a = Vec2Array() a:append(Float2ValueA(1, 1))");
    // With one element, get and set accept only position 1, while insert also accepts 2, the place
    // after the end.
    for (const char* code : {"a:get(0)", "a:get(2)", "a:set(2, Float2ValueA(0, 0))", "a:insert(Float2ValueA(0, 0), 3)",
                             "a:insert(Float2ValueA(0, 0), 0)"})
        EXPECT_NE(run_error(code).find("outside 1.."), std::string::npos) << code;
    EXPECT_EQ(number("a.count"), 1);
    EXPECT_NE(run_error("a:append(3)").find("Float2ValueA"), std::string::npos);
}

TEST_F(Vec2ArrayScript, PairMembersHoldCopiesOfTheArrays) {
    // Assigning p.first copies the array, so the later append to a does not reach the pair.
    // Reading p.first gives another copy, so appending to got does not reach it either.
    run("p = Vec2ArrayPair() a = Vec2Array() a:append(Float2ValueA(1, 2)) p.first = a "
        "a:append(Float2ValueA(3, 4)) got = p.first got:append(Float2ValueA(9, 9))");
    EXPECT_EQ(number("p.first.count"), 1);
    EXPECT_EQ(number("p.second.count"), 0);
    EXPECT_EQ(number("p.first:get(1).y"), 2);
    EXPECT_EQ(number("a.count"), 2);
    // All the arrays go in one collection, which would go wrong if two of them shared storage.
    run("p = nil a = nil got = nil");
    collect();
}

TEST_F(Vec2ArrayScript, ClassTableOfABoundObjectIsItsOwnClass) {
    UiNode* node = new UiNode();
    EXPECT_EQ(push_class_table_of(node, L), &g_ui_node_class.descriptor);
    lua_getglobal(L, "UiNode");
    // The pushed value must be the very table scripts know as UiNode, not an equal one.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    // A null object still pushes one value, nil, so the caller pops once in both cases.
    EXPECT_EQ(push_class_table_of(nullptr, L), nullptr);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    node->release();
}

TEST(SharedRoutines, RectanglesColoursAndUnsetIds) {
    UiRectF r{};
    // The arguments are two corners, and the size is their plain difference: 4 - 10 = -6. Corners
    // in reverse order are not swapped.
    rect_from_corners(&r, 10, 20, 4, 50);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.w, -6);
    EXPECT_EQ(r.h, 30);
    int32_t id = 208;
    set_minus_one(&id);
    EXPECT_EQ(id, -1);
    float colour[4] = {0, 0, 0, 0};
    colour_set_default(colour);
    for (float c : colour) EXPECT_EQ(c, 1.0f);
}

TEST(SharedRoutines, CopyArray8TakesTheGrowStepCapacityAndElements) {
    DynArray8 source;
    // A grow step of 5 differs from the element count of 3, so the copy cannot pass by taking one
    // for the other.
    source.init(5);
    for (uint64_t v : {11u, 22u, 33u}) ASSERT_TRUE(source.push(v));
    DynArray8 out;
    ASSERT_TRUE(copy_array8(&out, source));
    EXPECT_EQ(out.grow_step, 5);
    EXPECT_EQ(out.capacity, source.capacity);
    ASSERT_EQ(out.count, 3);
    // The copy has storage of its own, which is why both arrays are released separately.
    EXPECT_NE(out.data, source.data);
    EXPECT_EQ(out.as<uint64_t>(2), 33u);
    out.release();

    DynArray8 empty;
    // An array that never held anything has no storage, and its copy must have none either.
    empty.init(0);
    ASSERT_TRUE(copy_array8(&out, empty));
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.grow_step, 0);
    source.release();
}

}  // namespace
