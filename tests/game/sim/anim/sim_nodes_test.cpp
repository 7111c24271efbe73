// Script classes of the sample clip node and the blend selectors.
#include "game/sim/anim/sim_nodes.h"

#include <gtest/gtest.h>

#include <string>

#include "anim/clip_library.h"
#include "game/sim/anim/nine_slot_table.h"
#include "script/modules/clip_player.h"
#include "tests/script/modules/clip_fixtures.h"
#include "tests/support/script_fixture.h"

namespace {

// A library that holds no clips: the selectors read it as their second argument and keep nothing.
struct NoClips : ClipLibrary {
    ClipObject* clip_for(uint32_t) override { return nullptr; }
};

class SimNodesScript : public ScriptFixture {
protected:
    NoClips library;
    void SetUp() override {
        // The base SetUp comes first because the pushes below need its Lua state.
        ScriptFixture::SetUp();
        LuaBinding::push_object(L, &g_clip_library_class.descriptor, &library);
        lua_setglobal(L, "lib");
        run("world, map = EntityWorld(), EntityObjectMap()");
    }
};

TEST_F(SimNodesScript, SampleClipNodeNamesItsSamples) {
    // The name goes in as 'Run' and is checked against the hash of 'run', so letter case doesn't
    // matter. An index on either side of slots 0 to 9 raises an error.
    run("n = SampleClipNode.create('bowl', {}, {}) n:set_sample_name('Run', 9)");
    EXPECT_EQ(number("n:type_key()"), static_cast<double>(0xc0f24fa6u));
    EXPECT_EQ(number("n:sample_hash(9)"), static_cast<double>(nine_slot_name_hash("run")));
    EXPECT_NE(run_error("n:set_sample_name('x', 10)").find("slot 0 to 9"), std::string::npos);
    EXPECT_NE(run_error("n:set_sample_name('x', -1)").find("slot 0 to 9"), std::string::npos);
}

TEST_F(SimNodesScript, SelectorsReadAxesAndHullModes) {
    // Axis letters map to x = 0, y = 1 and z = 2, in upper or lower case.
    run("one = BlendSelector1D.create(1, lib, 'a', 'b', world, map, {'Z'}) assert(one:axis() == 2)");
    run("two = BlendSelector2D.create(1, lib, 'a', 'b', world, map, {'y', 'X'}) a, b = two:axes() assert(a == 1 and b == 0)");
    // Unknown letters are no error: the node keeps its default axes, 0 and 2. A number in place of
    // a letter does raise one, as the end of this test shows.
    run("keep = BlendSelector2D.create(1, lib, 'a', 'b', world, map, {'w', 'q'}) a, b = keep:axes() assert(a == 0 and b == 2)");
    EXPECT_EQ(text("two.hull_mode"), "nearest_on_hull");
    run("two.hull_mode = 'matching_x'");
    EXPECT_EQ(text("two.hull_mode"), "matching_x");
    // Assigning nil or an unknown mode is ignored, so the earlier matching_x must survive both.
    run("two.hull_mode = nil two.hull_mode = 'no such mode'");
    EXPECT_EQ(text("two.hull_mode"), "matching_x");
    run("assert(BlendSelector2D.cast(two) == two)");
    EXPECT_NE(run_error("BlendSelector2D.cast(one)").find("BlendSelector2D"), std::string::npos);
    EXPECT_NE(run_error("BlendSelector1D.create(1, lib, 'a', 'b', world, map, {5})").find("axis name"), std::string::npos);
}

// Nodes the engine pushes through a base class reach scripts as their own class.
TEST_F(SimNodesScript, NodesPushedThroughTheirBaseKeepTheirClass) {
    BlendSelector2D selector;
    selector.hull_mode = 2;
    // The descriptor passed is the base's, so reading hull_mode below works only if the binding
    // finds the object's own class.
    LuaBinding::push_object(L, &g_candidate_node_class.descriptor, static_cast<CandidateNode*>(&selector));
    lua_setglobal(L, "s");
    EXPECT_EQ(text("s.hull_mode"), "matching_x");
    SampleClipNode node(name_add_ref(g_empty_name));
    // The identity is the object's first pointer-sized word, which holds the vtable pointer on the
    // common ABIs; the lookup depends on the class being polymorphic with that pointer at offset
    // 0.
    const uintptr_t identity = *reinterpret_cast<const uintptr_t*>(&node);
    EXPECT_EQ(LuaBinding::descriptor_for_identity(identity), &g_sample_clip_node_class.descriptor);
    CandidateNode plain(7);
    LuaBinding::push_object(L, &g_candidate_node_class.descriptor, &plain);
    lua_setglobal(L, "plain");
    // An object of the base class itself stays one: hull_mode reads as nil while the base's
    // methods work.
    EXPECT_TRUE(truth("plain.hull_mode == nil and plain:candidate_count(0) == 0"));
}

// The whole path of a sample clip node: a weight map in the context table fills the declared
// parameter pairs, and the pairs become layers with the chain's factors.
TEST_F(SimNodesScript, SampleClipNodeLayersFromTheContextWeightMap) {
    ClipTableBlob blob = ClipTableBlob::named({"run", "walk", "jog"});
    LuaBinding::push_object(L, &g_clip_table_class.descriptor, blob.table());
    lua_setglobal(L, "clips");
    // With 'index' the map's keys are sample slots, so 4 means Walk, and layers follow the order
    // of the map's entries. Each factor is a weight divided by the sum up to and including it:
    // 0.25 / 0.25 = 1, 0.25 / 0.5 = 0.5, 0.5 / 1 = 0.5. Blending the layers in turn by these
    // factors restores the original shares.
    run(R"(
        n = SampleClipNode.create('bowl', {}, {})
        n:set_sample_name('run', 0) n:set_sample_name('Walk', 4) n:set_sample_name('jog', 9)
        n:declare('index')
        m = SampleWeightMap()
        assert(m:set(4, 0.5) and m:set(0, 0.5) and m:count() == 2)
        context = {sample_weights = m}
        n:apply(context)
        assert(n:push_layers(clips) == 2)
        k1, f1 = n:layer(1) k2, f2 = n:layer(2)
        assert(n:layer(3) == nil)
        -- three layers of 0.25, 0.25, 0.5 give 1, 0.5, 0.5; an entry set again keeps its slot
        assert(m:set(9, 0.5) and m:set(4, 0.25) and m:set(0, 0.25))
        n:apply(context)
        assert(n:push_layers(clips) == 3)
        _, g1 = n:layer(1) _, g2 = n:layer(2) _, g3 = n:layer(3)
        assert(g1 == 1 and g2 == 0.5 and g3 == 0.5)
        -- the key variant takes clip keys directly
        n:declare('key')
        keys = SampleWeightMap() keys:set(k2, 0.3)
        n:apply({sample_weights = keys})
        assert(n:push_layers(clips) == 1)
        kk, kf = n:layer(1)
    )");
    EXPECT_EQ(number("k1"), static_cast<double>(clip_name_hash("walk")));  // slot order: map entry 0 first
    EXPECT_EQ(number("f1"), 1.0);
    EXPECT_EQ(number("k2"), static_cast<double>(clip_name_hash("run")));
    EXPECT_EQ(number("f2"), 0.5);
    // k2 was the clip key of run from the first pass; a lone entry gets 0.3 / 0.3 = 1, whatever
    // its weight.
    EXPECT_EQ(number("kk"), static_cast<double>(clip_name_hash("run")));
    EXPECT_EQ(number("kf"), 1.0);
    // A missing map, a value of the wrong type and a node without a declared variant each raise an
    // error instead of leaving the layers silently empty.
    EXPECT_NE(run_error("n:apply({})").find("'bowl'"), std::string::npos);
    EXPECT_NE(run_error("n:apply({sample_weights = 3})").find("SampleWeightMap"), std::string::npos);
    EXPECT_NE(run_error("SampleClipNode.create('fresh', {}, {}):apply({})").find("declare"), std::string::npos);
    EXPECT_NE(run_error("m:set(-1, 1)").find("empty key"), std::string::npos);
    // The map holds five entries: a sixth key returns false rather than raising, and removing one
    // makes room again.
    run("f = SampleWeightMap() for i = 1, 5 do assert(f:set(i, 0.1)) end assert(not f:set(6, 0.1)) "
        "f:remove(3) assert(f:count() == 4 and f:set(6, 0.1))");
}

// Candidates come from the base's source lists and the displacement sampler moves the offset
// the query is seen from, for both selectors through the base's evaluation operation.
TEST_F(SimNodesScript, SelectorsEvaluateTheBaseCandidates) {
    // Along z the query at 2 lies midway between the candidates at 1 and 3, hence 0.5 each. At
    // time 1 the displacement makes the offset 3, so candidate 12 takes all the weight. Unused
    // places hold -1 with weight 0. In the 2D part the query hits candidate 2 exactly; its place
    // in the result is not assumed, so the loop pairs each id with the weight three places further
    // on.
    run(R"(
        V = Float4ValueA
        one = BlendSelector1D.create(1, lib, 'a', 'b', world, map, {'Z'})
        assert(one:add_candidate(0, 11, V(0, 0, 0, 1), V(0, 0, 1, 0)))
        assert(one:add_candidate(0, 12, V(0, 0, 0, 1), V(0, 0, 3, 0)))
        assert(one:candidate_count(0) == 2 and one:candidate_count(1) == 0)
        function pick(s, t) return s:evaluate(0, V(0, 0, 0, 0), V(0, 1, 0, 0), V(0, 0, 2, 0), t, 1, V(0, 0, 0, 0)) end
        a, b, c, wa, wb, wc = pick(one, 0)
        assert(a == 11 and b == 12 and c == -1 and wa == 0.5 and wb == 0.5 and wc == 0, table.concat({a, b, c, wa, wb}, ' '))
        -- one second of a displacement of 1 along z: the query is seen from 1 further back
        one:set_displacement(0, V(0, 0, 1, 0), 1)
        a, b, c, wa, wb = pick(one, 1)
        assert(a == 12 and b == -1 and wa == 1 and wb == 0, table.concat({a, b, wa, wb}, ' '))
        -- an empty list gives the empty pick
        one:clear_candidates(0)
        a, b, c, wa = pick(one, 0)
        assert(a == -1 and b == -1 and c == -1 and wa == 0)

        two = BlendSelector2D.create(1, lib, 'a', 'b', world, map, {'x', 'z'})
        two:add_candidate(1, 1, V(0, 0, 0, 1), V(0, 0, 0, 0))
        two:add_candidate(1, 2, V(0, 0, 0, 1), V(1, 0, 0, 0))
        two:add_candidate(1, 3, V(0, 0, 0, 1), V(0, 0, 1, 0))
        r = {two:evaluate(1, V(0, 0, 0, 0), V(0, 1, 0, 0), V(1, 0, 0, 0), 0, 1, V(0, 0, 0, 0))}
        for i = 1, 3 do
            if r[i] == 2 then assert(math.abs(r[i + 3] - 1) < 1e-6) else assert(math.abs(r[i + 3]) < 1e-6) end
        end
        -- list 0 of the same node is empty
        assert(two:evaluate(0, V(0, 0, 0, 0), V(0, 1, 0, 0), V(1, 0, 0, 0), 0, 1, V(0, 0, 0, 0)) == -1)
    )");
    EXPECT_NE(run_error("one:add_candidate(2, 1, V(0, 0, 0, 1), V(0, 0, 0, 0))").find("list 0 or 1"), std::string::npos);
    EXPECT_NE(run_error("one:set_displacement(6, V(0, 0, 0, 0), 1)").find("sample 0 to 5"), std::string::npos);
    EXPECT_NE(run_error("one:add_candidate(0, 1, 5, V(0, 0, 0, 0))").find("Float4ValueA"), std::string::npos);
    // List 0 was emptied by clear_candidates above, so all 64 additions fit. The 65th returns
    // false and leaves the count alone.
    run("for i = 1, 64 do assert(one:add_candidate(0, i, V(0, 0, 0, 1), V(0, 0, i, 0))) end");
    run("assert(not one:add_candidate(0, 65, V(0, 0, 0, 1), V(0, 0, 0, 0)) and one:candidate_count(0) == 64)");
}

}  // namespace
