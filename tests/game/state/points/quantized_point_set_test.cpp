// Ranged 64-bit visiting, point sets through a list visitor, table building and the grid.
#include "game/state/points/quantized_point_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "game/state/visitor.h"
#include "tests/support/script_fixture.h"

// Exercises quantized point storage from bit-level encoding up to its Lua binding. A recording
// visitor first writes a value or set, then its word list feeds a second visitor that reads, so
// both directions can be compared by value and bound. The grid test sums stored values into a part
// found by name. The script tests build sets from Lua and check how object lifetime is shared
// between C++ and the collector.
extern LuaBoundClass g_quantized_point_set_class;

namespace {

constexpr uint64_t k32 = uint64_t{1} << 32;

// Records every bounded visit; writes into and reads back from a list of words.
struct ListVisitor : Visitor {
    std::vector<std::pair<uint64_t, uint64_t>> calls;  // value, bound
    std::vector<uint64_t> words;
    // Index of the next word to read. It keeps advancing past the end, where reads give 0, so a
    // short word list acts as a zero-filled stream.
    size_t next = 0;
    // Passes the value through and logs nothing, so a 32-bit visit would not appear in calls.
    int32_t visit_ranged(int32_t value, int32_t, void*) override { return value; }
    void visit_u64(uint64_t* value, uint64_t bound) override {
        if (writing()) {
            words.push_back(*value);
        } else {
            *value = next < words.size() ? words[next] : 0;
            ++next;
        }
        // Logged after the read has filled the value, so a writer's log and a reader's log can be
        // compared directly.
        calls.push_back({*value, bound});
    }
};

// The maximum is exclusive, and 0 means the full 64-bit range. A maximum that fits in 32 bits
// takes one visit; a larger one sends the high word, then the low word. For k32 + 7 the high bound
// is 2: a high word of 1 equals the maximum's, so the low word is bounded by 7, while a high word
// of 0 leaves it the full k32. With maximum k32 the low half is 0, so the high word can only be 0
// and its bound is 1.
TEST(VisitU64Ranged, WordSplitsAndBounds) {
    struct Case {
        uint64_t value, maximum;
        std::vector<std::pair<uint64_t, uint64_t>> calls;
    } cases[] = {
        {0x123456789ull, 0, {{0x1, k32}, {0x23456789, k32}}},
        {4, 5, {{4, 5}}},
        {(uint64_t{1} << 32) | 6, k32 + 7, {{1, 2}, {6, 7}}},
        {3, k32 + 7, {{0, 2}, {3, k32}}},
        {0xFFFFFFFFull, k32, {{0, 1}, {0xFFFFFFFF, k32}}},
        {~0ull - 1, ~0ull, {{0xFFFFFFFF, k32}, {0xFFFFFFFE, 0xFFFFFFFF}}},
    };
    for (const Case& c : cases) {
        ListVisitor w;
        w.mode = 1;
        uint64_t v = c.value;
        visit_u64_ranged(&w, &v, c.maximum);
        EXPECT_EQ(w.calls, c.calls) << c.maximum;
        EXPECT_EQ(v, c.value);
        // Stays in the default mode, which reads.
        ListVisitor r;
        r.words = w.words;
        uint64_t back = 0;
        visit_u64_ranged(&r, &back, c.maximum);
        EXPECT_EQ(back, c.value) << c.maximum;
        // The reader must reach the same low-word bound from the high word it has just read, or
        // the two directions would disagree on the encoding.
        EXPECT_EQ(r.calls, c.calls);
    }
}

TEST(QuantizedPointSet, ValuesAreClampedAndTheSetRoundTrips) {
    QuantizedPointSet set;
    set.append(10.0f, -20.0f, 1.5f);
    set.append(-80.0f, 90.0f, -0.5f);
    set.append(0.3f, 0.0f, 0.5f);
    const ValueQuantizer& vq = QuantizedPointSet::value_quantizer();
    // The input was 1.5, so matching the bucket of 1.0 shows clamping at the top; -0.5 below
    // clamps to code 0.
    EXPECT_EQ(set.at(0).value, ValueQuantizer::bucket_of(1.0f, vq));
    EXPECT_EQ(set.at(0).value, 64u);  // values in 1/64: 1.0 is code 64
    EXPECT_EQ(set.at(1).value, 0u);
    EXPECT_EQ(set.at(2).value, 32u);
    EXPECT_EQ(set.at(1).position[0], 0u);    // the lowest x
    EXPECT_EQ(set.at(1).position[1], 720u);  // the highest y: 180 / 0.25
    EXPECT_EQ(set.at(0).position[0], 360u);  // (10 + 80) / 0.25

    ListVisitor w;
    w.mode = 1;
    ASSERT_TRUE(set.serialize(&w));
    // The count goes first, then x, y and value for each point.
    EXPECT_EQ(w.calls[0], (std::pair<uint64_t, uint64_t>{3, uint64_t{1} << 31}));
    EXPECT_EQ(w.calls[1], (std::pair<uint64_t, uint64_t>{360, 641}));  // 640 / 1 codes + 1
    EXPECT_EQ(w.calls[3], (std::pair<uint64_t, uint64_t>{64, 65}));
    // One count plus three visits for each of three points: 1 + 3 * 3 = 10.
    ASSERT_EQ(w.calls.size(), 10u);
    QuantizedPointSet back;
    // A point already present must be replaced by the read, not kept: the count afterwards is 3,
    // not 4.
    back.append(1, 1, 1);
    ListVisitor r;
    r.words = w.words;
    ASSERT_TRUE(back.serialize(&r));
    ASSERT_EQ(back.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.at(i).position[0], set.at(i).position[0]);
        EXPECT_EQ(back.at(i).position[1], set.at(i).position[1]);
        EXPECT_EQ(back.at(i).value, set.at(i).value);
    }
}

TEST(QuantizedPointSet, AReadCountPastTheCapFailsTheRead) {
    QuantizedPointSet set;
    set.append(0, 0, 0);
    ListVisitor r;
    r.words = {QuantizedPointSet::kMaxReadPoints + 1};
    EXPECT_FALSE(set.serialize(&r));
    // The failed read also drops the point appended earlier, leaving the set empty.
    EXPECT_EQ(set.count(), 0);
    ListVisitor ok;
    ok.words = {2};
    EXPECT_TRUE(set.serialize(&ok));  // the missing points read as zeros
    EXPECT_EQ(set.count(), 2);
}

TEST(QuantizedPointSet, AccumulatesIntoTheNamedGrid) {
    auto context = std::make_unique<GridPartContext>();
    QuantizedPointSet set;
    set.append(0.0f, 0.0f, 0.5f);
    set.append(0.1f, 0.1f, 0.25f);
    EXPECT_FALSE(QuantizedPointSet::grid_enabled(*context));
    EXPECT_FALSE(set.accumulate_into_grid(*context));
    // Added first so that the lookup has to match by name; taking the first part would put the sum
    // in the wrong grid.
    context->add("other");
    GridPart* part = context->add(kPointGridPartName);
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(QuantizedPointSet::grid_enabled(*context));
    ASSERT_TRUE(set.accumulate_into_grid(*context));
    float v = 0;
    ASSERT_TRUE(part->grid.cell_value(Vec2f{0.0f, 0.0f}, &v));
    // Both points fall in the cell at the origin, and their values add: 0.5 + 0.25. Both are whole
    // multiples of 1/64, so quantizing loses nothing.
    EXPECT_FLOAT_EQ(v, 0.75f);
    EXPECT_TRUE(context->parts[0].grid.cell_value(Vec2f{0.0f, 0.0f}, &v));
    // v still held 0.75 from the previous query, so 0 here shows that the other part's cell was
    // read and left untouched.
    EXPECT_FLOAT_EQ(v, 0.0f);
    // A part that is present but disabled counts as no grid.
    part->disabled = 1;
    EXPECT_FALSE(QuantizedPointSet::grid_enabled(*context));
}

using PointSetScript = ScriptFixture;

TEST_F(PointSetScript, BuiltFromATableOfVectors) {
    run("local function v(x, y, z) local p = Float4ValueA(); p.x, p.y, p.z = x, y, z; return p end\n"
        "s = QuantizedPointSet({v(4, 8, 2), v(-4, 0, 0.5)})");
    EXPECT_EQ(number("s:count()"), 2);
    // Script indices start at 1, and point returns x, y and value. The z of 2 was clamped to 1.0.
    EXPECT_EQ(number("select(3, s:point(1))"), 1.0);
    EXPECT_EQ(number("select(1, s:point(2))"), -4.0);
    // Plain numbers in place of vectors raise a script error, as does an index past the count.
    EXPECT_FALSE(run_error("QuantizedPointSet({1, 2})").empty());
    EXPECT_FALSE(run_error("s:point(3)").empty());
    run("PointSets.set_setting(12)");
    EXPECT_EQ(number("PointSets.setting()"), 12);
    run("PointSets.set_setting(0)");
}

// The class derives from the visited-object base, is entered under the sets' dynamic type, and
// a set the engine made reaches scripts as that class; collected or deleted through any of its
// interfaces, a set frees its list and itself (the leak checker watches both).
TEST_F(PointSetScript, ThreeInterfaceObjectUnderItsTypeIdentity) {
    run("assert(QuantizedPointSet.add ~= nil and getmetatable(QuantizedPointSet).__index == VisitedObject)");
    auto* set = new QuantizedPointSet();
    set->append(1.0f, 2.0f, 0.5f);
    // Reads the object's first word, its vtable pointer on common ABIs, which serves as the key
    // for the dynamic type.
    const uintptr_t identity = *reinterpret_cast<const uintptr_t*>(set);
    EXPECT_EQ(LuaBinding::descriptor_for_identity(identity), &g_quantized_point_set_class.descriptor);
    LuaBinding::push_bound(set, L);
    lua_setglobal(L, "made");
    EXPECT_EQ(number("made:count()"), 1);
    EXPECT_NEAR(number("select(2, made:point(1))"), 2.0, 1e-3);
    LuaBinding::push_class_table(L, &g_quantized_point_set_class.descriptor);
    lua_getglobal(L, "QuantizedPointSet");
    // Raw comparison skips any __eq metamethod, so both pushes must yield the very same table. The
    // pop then removes both.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);

    // Deleted through its serialization interface: the script value no longer reaches it.
    delete static_cast<VisitedObject*>(set);
    // The global still holds the script value, so the call must raise an error instead of touching
    // the freed set.
    EXPECT_FALSE(run_error("made:count()").empty());

    auto* other = new QuantizedPointSet();
    other->append(0.0f, 0.0f, 0.0f);
    delete static_cast<InterfaceBase*>(other);

    // Dropping t leaves the set to the collector. An object with a finalizer is finalized in one
    // full cycle and its memory freed in a later one, hence two collections.
    run("local function v(x, y, z) local p = Float4ValueA(); p.x, p.y, p.z = x, y, z; return p end\n"
        "local t = QuantizedPointSet({v(1, 1, 1)}) t = nil collectgarbage() collectgarbage()");
}

}  // namespace
