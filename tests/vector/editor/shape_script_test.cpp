// The script classes of shapes and documents: 1-based indices, budget refusals, the readers that
// need their unused integer argument, and document functions on a document without history.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/script_fixture.h"
#include "vector/editor/vector_document.h"

extern LuaBoundClass g_vector_document_class;

namespace {

class ShapeScript : public ScriptFixture {};

TEST_F(ShapeScript, IndicesBudgetsAndReaders) {
    run("s = VectorShape()");
    // A script-made shape has no budget: every addition is refused.
    EXPECT_FALSE(truth("s:line_to(Vec2(10, 10), 1)"));
    EXPECT_EQ(number("s:nearest_point(Vec2(0, 0), 1)"), 0);
    EXPECT_TRUE(truth("s:is_empty() and not s:has_source() and s:path_count() == 1"));
    EXPECT_NE(run_error("s:colour()").find("number"), std::string::npos);
    EXPECT_TRUE(truth("s:colour(0) ~= nil and s:paint_kind(0) == PaintKind.Solid"));
    EXPECT_NE(run_error("s:line_to(5, 1)").find("Vec2"), std::string::npos);

    // Through a document the shape has a budget.
    run("d = VectorDocument()");
    EXPECT_EQ(number("d:history_cursor()"), 0);
    EXPECT_EQ(number("d:history_count()"), 0);
    EXPECT_EQ(number("d:shape_count()"), 0);
    EXPECT_TRUE(truth("d:thumbnail(1) == nil and not d:select_shape(1)"));
    run("p = d.path\n"
        "p:move_to(Vec2(100, 100), 1)\n");
    EXPECT_FALSE(truth("p:line_to(Vec2(200, 100), 1)"));  // an unloaded document gives no budget

    auto doc = std::make_unique<VectorDocument>();
    doc->load(nullptr);
    LuaBinding::push_object(L, &g_vector_document_class.descriptor, doc.get());
    lua_setglobal(L, "loaded");
    run("q = loaded.path\n"
        "q:move_to(Vec2(100, 100), 1)\n"
        "assert(q:line_to(Vec2(200, 100), 1) and q:line_to(Vec2(300, 100), 1) and q:line_to(Vec2(400, 100), 1))");
    EXPECT_EQ(number("q:nearest_point(Vec2(290, 120), 1)"), 2);
    run("q:remove_point(0, 1)");
    EXPECT_EQ(number("q:line_count(1)"), 3);
    run("q:remove_point(1, 1)");
    EXPECT_EQ(number("q:line_count(1)"), 2);

    // A point's kind is read through the class's auxiliary table.
    auto second = std::make_unique<VectorDocument>();
    second->load(nullptr);
    LuaBinding::push_object(L, &g_vector_document_class.descriptor, second.get());
    lua_setglobal(L, "second");
    run("r = second.path\n"
        "r:move_to(Vec2(100, 100), 1)\n"
        "assert(r:quad_to(Float4ValueA(150, 150, 200, 100), 1) and r:line_to(Vec2(300, 100), 1))\n"
        "curve, line = r:point(1, 1), r:point(2, 1)");
    EXPECT_TRUE(truth("VectorPoint.aux.kind(curve) == SegmentKind.Quadratic"));
    EXPECT_TRUE(truth("VectorPoint.aux.kind(line) == SegmentKind.Line"));
    EXPECT_TRUE(truth("rawget(VectorPoint, 'kind') == nil"));
}

}  // namespace
