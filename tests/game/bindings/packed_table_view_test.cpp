// The packed table view over a written packed tree.
#include <gtest/gtest.h>

#include <string>

#include "game/bindings/packed_table_view.h"
#include "tests/support/packed_tree_writer.h"
#include "tests/support/script_fixture.h"

namespace {

using packed_tree::Value;

class PackedView : public ScriptFixture {
protected:
    std::vector<uint32_t> blob;

    void SetUp() override {
        ScriptFixture::SetUp();
        packed_tree::Writer w;
        const int a = w.table(), b = w.table(), points = w.table(), lower = w.table(), upper = w.table(),
                  list = w.table();
        w.push(0, Value::integer(7));
        w.push(0, Value::integer(8));
        w.set(0, "A", Value::node(a));
        w.set(0, "B", Value::node(b));
        w.set(0, "list", Value::node(list));
        w.push(list, Value::integer(42));
        w.set(a, "origin", Value::node(w.vector({0, 0, 0})));
        w.set(a, "points", Value::node(points));
        w.push(points, Value::node(w.vector({1, 1, 0})));
        w.set(points, "near", Value::node(w.vector({0, 2, 0})));
        w.set(points, "far", Value::node(w.vector({0, 9, 0})));
        w.set(points, "edge", Value::node(w.vector({0, 5, 0})));
        w.set(b, "lower", Value::node(lower));
        w.set(b, "upper", Value::node(upper));
        // Both transforms leave points unrotated; the upper one lifts by 10 a.
        w.set(lower, "rotation", Value::node(w.vector({0, 0, 0, 1})));
        w.set(lower, "position", Value::node(w.vector({0, 0, 0})));
        w.set(upper, "rotation", Value::node(w.vector({0, 0, 0, 1})));
        w.set(upper, "position", Value::node(w.vector({0, 10, 0})));
        blob = w.build();
        std::string error;
        ASSERT_TRUE(PackedTable::check(blob.data(), blob.size() * 4, true, &error)) << error;
        const PackedTableRef root = PackedTable::root(blob.data());
        PackedTable::convert_value(root, L);
        lua_setglobal(L, "root");
        PackedTable::convert_value(PackedTable::find_child(root, "A"), L);
        lua_setglobal(L, "A");
        PackedTable::convert_value(PackedTable::find_child(root, "B"), L);
        lua_setglobal(L, "B");
        run("v = PackedTableView(root)");
    }
};

TEST(PackedTreeWriter, HashMatchesKnownValues) {
    EXPECT_EQ(packed_tree::murmur2("name"), 0x88DFE06Cu);
    EXPECT_EQ(packed_tree::murmur2("hello world"), 0x05929D59u);
}

TEST_F(PackedView, ChildValues) {
    EXPECT_EQ(number("v:child_value(nil, 2)"), 8);
    EXPECT_EQ(number("v:child_value('list', 1)"), 42);
    EXPECT_TRUE(truth("v:child_value('list', 2) == nil and v:child_value('missing', 1) == nil"));
}

TEST_F(PackedView, CollectBetweenKeepsPointsWhoseHeightsEncloseTheLevel) {
    // a = 0.5: heights y and y + 5 must enclose b = 5, and 5 - y > -c.
    run("out = {} v:collect_between(out, 0.5, 5, 0, 0, 0, A, B)");
    EXPECT_TRUE(truth("out.near.y == 2 and out[1].x == 1 and out.far == nil"));
    EXPECT_TRUE(truth("out.edge == nil"));  // 5 - 5 > -0 fails
    run("out = {} v:collect_between(out, 0.5, 5, 0.001, 0, 0, A, B)");
    EXPECT_TRUE(truth("out.edge.y == 5 and out.near ~= nil"));
    // Tables without the named children select nothing.
    run("out = {} v:collect_between(out, 0.5, 5, 1, 0, 0, B, A) n = 0 for _ in pairs(out) do n = n + 1 end");
    EXPECT_EQ(number("n"), 0);
    EXPECT_FALSE(run_error("v:collect_between({}, 0.5, 5, 1, 0, 0, A, 3)").empty());
}

}  // namespace
