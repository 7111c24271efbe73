#include "game/bindings/blend_nodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/clip_library.h"
#include "script/binding/fatal_error.h"
#include "script/binding/stack_ref.h"
#include "script/modules/anim_graph.h"
#include "tests/support/script_fixture.h"

namespace {

// Clips by position in a name list; ids are the positions.
struct TestClipLibrary : ClipLibrary {
    std::vector<std::string> names;
    ClipObject* clip_for(uint32_t) override { return nullptr; }
    int32_t resolve(uint32_t hash) const override {
        for (size_t i = 0; i < names.size(); ++i)
            if (hash_name_lower32(names[i].c_str()) == hash) return static_cast<int32_t>(i);
        return -1;
    }
    uint32_t clip_hash(int32_t id) const override {
        return id >= 0 && static_cast<size_t>(id) < names.size() ? hash_name_lower32(names[id].c_str()) : 0;
    }
};

struct FatalCalled {};

class BlendNodeTest : public ScriptFixture {
protected:
    TestClipLibrary library;
    AnimGraph graph;

    void SetUp() override {
        ScriptFixture::SetUp();
        library.names = {"walk", "run", "idle", "jump", "run_v", "idle_v"};
        LuaBinding::push_object(L, &g_clip_library_class.descriptor, &library);
        lua_setglobal(L, "lib");
        LuaBinding::push_object(L, &g_anim_graph_class.descriptor, &graph);
        lua_setglobal(L, "graph");
    }
    void TearDown() override {
        g_fatal_error_hook = nullptr;
        ScriptFixture::TearDown();
    }

    template <typename T>
    T* node(const char* global, LuaBoundClass& bound) {
        lua_getglobal(L, global);
        T* n = static_cast<T*>(LuaBinding::to_native(L, &bound.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return n;
    }
    // Declares, writes from the description expression and adds the clips; {clip name, weight}.
    std::vector<std::pair<std::string, float>> evaluate(AnimGraphNode* n, const std::string& description,
                                                        BlendContext* context) {
        n->declare_parameters(context);
        run("return " + description, 1);
        LuaStackRef ref{L, lua_gettop(L)};
        n->write_parameters(nullptr, context, &ref);
        lua_pop(L, 1);
        n->add_weighted_clips(&library, nullptr, 0, nullptr, context);
        std::vector<std::pair<std::string, float>> out;
        for (int32_t i = 0; i < context->clip_count; ++i) {
            const int32_t id = library.resolve(static_cast<uint32_t>(context->clips[i].clip_hash));
            out.emplace_back(id >= 0 ? library.names[id] : "?", context->clips[i].weight);
        }
        return out;
    }
    std::vector<std::pair<std::string, float>> evaluate(AnimGraphNode* n, const std::string& description) {
        BlendContext context;
        return evaluate(n, description, &context);
    }
};

using Clips = std::vector<std::pair<std::string, float>>;

uint32_t word_at(const void* object, size_t offset) {
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(object) + offset, 4);
    return w;
}

TEST(AnimGraphNodeLayout, BasePartAndNodeSizes) {
    SlotBlendNode n(StringPool::instance().intern("n"), nullptr);
    EXPECT_EQ(word_at(&n, 8), 0x82DBA1E1u);
    EXPECT_EQ(word_at(&n, 32), 0u);
    EXPECT_EQ(word_at(&n, 36), 0u);  // node id
    const NameHandle* base_name;
    std::memcpy(&base_name, reinterpret_cast<const unsigned char*>(&n) + 40, sizeof base_name);
    EXPECT_EQ(base_name, g_empty_name);
    EXPECT_EQ(word_at(&n, 48), 0u);
    EXPECT_EQ(word_at(&n, 52), 127u);
    EXPECT_EQ(word_at(&n, 56) & 0xFFFFFFu, 256u);  // int16 256, then byte 0
    EXPECT_TRUE(n.has_id(0));
    EXPECT_FALSE(n.has_id(1));
    uint64_t result = 7;
    int32_t count = 9;
    n.optional_result(&result, &count);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(count, 0);

    EXPECT_EQ(sizeof(SlotBlendNode), 1752u);
    EXPECT_EQ(sizeof(PackedSlotBlendNode), 576u);
    EXPECT_EQ(sizeof(VariantSwitchNode), 104u);
    EXPECT_EQ(sizeof(LabelNode), 72u);
    PackedSlotBlendNode p(StringPool::instance().intern("p"), nullptr);
    VariantSwitchNode v(StringPool::instance().intern("v"), nullptr);
    LabelNode l(StringPool::instance().intern("l"));
    EXPECT_EQ(word_at(&p, 8), 0x75041D62u);
    EXPECT_EQ(word_at(&v, 8), 0xA0AC0158u);
    EXPECT_EQ(word_at(&l, 8), 0x2036BF51u);
}

TEST(SlotBlendNodeParameters, DeclaredKeysAreAppendedThenSortedUnsigned) {
    SlotBlendNode n(StringPool::instance().intern("n"), nullptr);
    BlendContext context;
    n.declare_parameters(&context);
    const uint32_t sorted[7] = {0x0B61902B, 0x4E5B6648, 0x5A858DE0, 0x857C553F, 0xC824736C, 0xD2D40DB6, 0xE1A4FA01};
    ASSERT_EQ(context.parameters.count, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(context.parameters.keys[i], sorted[i]) << i;
        EXPECT_EQ(context.parameters.values[i], 0.0f);
    }
    EXPECT_EQ(context.parameters.edit_counter, 0);
    // Values travel with their keys through the sort.
    context.parameters.set(0xC824736C, 5.0f);
    n.declare_parameters(&context);
    EXPECT_EQ(context.parameters.count, 14);
    int fives = 0;
    for (int i = 0; i < 14; ++i) {
        if (i > 0) {
            EXPECT_LE(context.parameters.keys[i - 1], context.parameters.keys[i]);
        }
        if (context.parameters.values[i] == 5.0f) {
            EXPECT_EQ(context.parameters.keys[i], 0xC824736Cu);
            ++fives;
        }
    }
    EXPECT_EQ(fives, 1);
    // An undeclared key is left alone.
    context.parameters.set(0x12345678u, 1.0f);
    EXPECT_EQ(context.parameters.find(0x12345678u), -1);
}

TEST_F(BlendNodeTest, SlotBlendWeightsFromDescription) {
    run(R"(
        n = SlotBlendNode.create("legs", lib, graph, {})
        n:add("Walk")
        n:add("RUN", true)
        n:add("idle", nil)
        n:add("jump", false)
    )");
    auto* n = node<SlotBlendNode>("n", g_slot_blend_node_class);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->clip_count, 4);
    EXPECT_EQ(n->clip_table[0][0], 0);  // case folded
    EXPECT_EQ(n->clip_table[1][1], 4);  // run_v
    EXPECT_EQ(n->clip_table[1][0], -1);  // added without its variant
    struct Case {
        const char* description;
        Clips expected;
    } cases[] = {
        {"{blend = Float4ValueA(1, 3, 0.4, 0), slots = Float4ValueA(1, 2, 3, 0)}", {{"walk", 1.0f}, {"run", 0.75f}, {"idle", 0.4f}}},
        {"{blend = Float4ValueA(0, 0, 0.5, 0), slots = Float4ValueA(4, 3, 0, 0)}", {{"jump", 1.0f}, {"idle", 1.0f}}},
        {"{blend = Float4ValueA(1, 1, 1, 0), slots = Float4ValueA(0, -1, 0.5, 0)}", {}},
        {"{blend = Float4ValueA(1, 1, 0.3, 0), slots = Float4ValueA(33, 2, 2, 0)}", {{"run", 0.5f}}},
        // The variant table: only the second position has a variant.
        {"{blend = Float4ValueA(1, 1, 1, 0), slots = Float4ValueA(2, 1, 0, 0), variant = 'mirror'}", {{"run_v", 1.0f}}},
        {"{blend = Float4ValueA(1, 1, 1, 0), slots = Float4ValueA(2, 0, 0, 0), variant = 'default'}", {{"run", 1.0f}}},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(n, c.description), c.expected) << c.description;

    // A clip already in the list keeps its weight.
    BlendContext context;
    context.clips[0] = {static_cast<int32_t>(hash_name_lower32("run")), 0, 0.2f, 0};
    context.clip_count = 1;
    EXPECT_EQ(evaluate(n, "{blend = Float4ValueA(1, 3, 0, 0), slots = Float4ValueA(1, 2, 0, 0)}", &context),
              (Clips{{"run", 0.2f}, {"walk", 1.0f}}));
}

TEST_F(BlendNodeTest, SlotBlendErrors) {
    run("n = SlotBlendNode.create('legs', lib, graph, {}) for i = 1, 32 do n:add('walk') end");
    EXPECT_NE(run_error("n:add('walk')").find("32"), std::string::npos);
    EXPECT_NE(run_error("SlotBlendNode.create('x', graph, graph, {})").find("ClipLibrary"), std::string::npos);
    run_error("n:add(nil)");

    auto* n = node<SlotBlendNode>("n", g_slot_blend_node_class);
    BlendContext context;
    n->declare_parameters(&context);
    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalCalled(); };
    run("return {blend = Float4ValueA(1, 1, 1, 1)}", 1);
    LuaStackRef ref{L, lua_gettop(L)};
    EXPECT_THROW(n->write_parameters(nullptr, &context, &ref), FatalCalled);
    lua_settop(L, 0);
    // A field of another type is a script error, not fatal.
    lua_pushlightuserdata(L, n);
    lua_pushcclosure(L, [](lua_State* S) -> int {
        auto* self = static_cast<SlotBlendNode*>(lua_touserdata(S, lua_upvalueindex(1)));
        BlendContext c;
        self->declare_parameters(&c);
        LuaStackRef r{S, 1};
        self->write_parameters(nullptr, &c, &r);
        return 0;
    }, 1);
    run("return {blend = 3, slots = Float4ValueA(1, 1, 1, 1)}", 1);
    EXPECT_NE(lua_pcall(L, 1, 0, 0), 0);
    lua_settop(L, 0);
    // A null description writes nothing.
    n->write_parameters(nullptr, &context, nullptr);
    EXPECT_EQ(context.parameters.get(0xC824736Cu), 0.0f);
}

TEST_F(BlendNodeTest, PackedSlotPositionsAndWeights) {
    run(R"(
        p = PackedSlotBlendNode.create("arms", lib, graph, {})
        p:add("walk", 0)
        p:add("run", 1, "ignored")
        p:add("idle", 2)
        p:add("jump", 3)
        p:add("unknown", 5)
    )");
    auto* p = node<PackedSlotBlendNode>("p", g_packed_slot_blend_node_class);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->slot_clip[5], -1);
    struct Case {
        const char* blend;
        Clips expected;
    } cases[] = {
        {"Float4ValueA(1.5, 2.25, 3.25, 0)", {{"run", 1.0f}, {"idle", 0.5f / 1.5f}, {"jump", 0.5f}}},
        {"Float4ValueA(2.0, 1.5, -0.5, 0)", {{"run", 1.0f}, {"walk", 1.0f}}},
        {"Float4ValueA(0.5, 0.5, 2.25, 0)", {{"walk", 1.0f}, {"idle", 0.5f}}},
        {"Float4ValueA(-1.5, 5.5, 40.5, 0)", {}},  // negative position, empty position, past the table
        {"Float4ValueA(0/0, 3.0, 0, 0)", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluate(p, std::string("{blend = ") + c.blend + "}"), c.expected) << c.blend;

    EXPECT_NE(run_error("p:add('walk', 32)").find("position"), std::string::npos);
    run_error("p:add('walk', -1)");
    run_error("p:add('walk')");
    // Overwriting a position keeps the map entry of the old clip; a 33rd distinct clip is refused.
    library.names.clear();
    for (int i = 0; i < 40; ++i) library.names.push_back("c" + std::to_string(i));
    run("q = PackedSlotBlendNode.create('q', lib, graph, {}) for i = 0, 31 do q:add('c' .. i, 0) end");
    EXPECT_NE(run_error("q:add('c32', 1)").find("distinct"), std::string::npos);
    run("q:add('c5', 7)");
    EXPECT_EQ(node<PackedSlotBlendNode>("q", g_packed_slot_blend_node_class)->slot_clip[7], 5);
}

// Records which operations reach it.
struct RecordingNode : AnimGraphNode {
    std::string calls;
    std::string bound_name;
    RecordingNode() : AnimGraphNode(1) {}
    void* gather(void*, const EvaluationRecord*, int32_t n) override {
        calls += "g" + std::to_string(n);
        return this;
    }
    void* bind(void*, void*, void*, const char* name, const EvaluationRecord*) override {
        bound_name = name;
        return this;
    }
    int32_t input_count(int32_t n, void*, const EvaluationRecord*) override { return n + 1; }
    void* blend(void*, void*, float x, void*, void*, const EvaluationRecord*, void*) override {
        calls += "b" + std::to_string(static_cast<int>(x));
        return this;
    }
};

TEST_F(BlendNodeTest, VariantSwitchForwardsToTheItemOfTheFlag) {
    RecordingNode plain, alt, other;
    graph.add_item(hash_name_lower32("pose"), &plain);
    graph.add_item(hash_name_lower32("pose_alt"), &alt);
    graph.add_item(hash_name_lower32("other"), &other);
    run("s = VariantSwitchNode.create('sw', lib, graph, {}) s:add('Pose_alt') s:add('POSE')");
    auto* s = node<VariantSwitchNode>("s", g_variant_switch_node_class);
    ASSERT_NE(s, nullptr);
    EvaluationRecord plain_record, variant_record;
    plain_record.variant_flag = 1;
    variant_record.variant_flag = 0;
    EXPECT_EQ(s->gather(nullptr, &plain_record, 2), &plain);
    EXPECT_EQ(s->gather(nullptr, &variant_record, 3), &alt);
    EXPECT_EQ(s->input_count(4, nullptr, &plain_record), 5);
    EXPECT_EQ(s->blend(nullptr, nullptr, 6.0f, nullptr, nullptr, &variant_record, nullptr), &alt);
    EXPECT_EQ(plain.calls, "g2");
    EXPECT_EQ(alt.calls, "g3b6");
    s->bind(nullptr, nullptr, nullptr, "ignored", &variant_record);
    EXPECT_EQ(alt.bound_name, "Pose_alt");
    EXPECT_STREQ(s->item_name(nullptr, &plain_record), "POSE");

    // Only untagged items and the variant flag: the first item.
    run("t = VariantSwitchNode.create('t', lib, graph, {}) t:add('other') t:add('pose')");
    auto* t = node<VariantSwitchNode>("t", g_variant_switch_node_class);
    EXPECT_EQ(t->gather(nullptr, &variant_record, 1), &other);
    // An unknown item still takes a place; nothing is forwarded to it. A name shorter than the
    // suffix is untagged.
    run("u = VariantSwitchNode.create('u', lib, graph, {}) u:add('lt') u:add('nowhere_alt')");
    auto* u = node<VariantSwitchNode>("u", g_variant_switch_node_class);
    EXPECT_EQ(u->items.count, 2);
    EXPECT_EQ(u->items.as<SwitchItem>(0).tag, 1);
    EXPECT_EQ(u->items.as<SwitchItem>(1).tag, 0);
    EXPECT_EQ(u->gather(nullptr, &variant_record, 1), nullptr);
    EXPECT_EQ(u->input_count(1, nullptr, &plain_record), 0);
    EXPECT_STREQ(u->item_name(nullptr, &variant_record), "nowhere_alt");
    run("s, t, u = nil, nil, nil");
    collect();
}

TEST_F(BlendNodeTest, LabelNodeKeepsItsName) {
    run("l = LabelNode.create('marker', lib, graph)");
    auto* l = node<LabelNode>("l", g_label_node_class);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->name->c_str(), "marker");
    EXPECT_NE(run_error("LabelNode.create(5, lib, nil)").find("AnimGraph"), std::string::npos);
}

// Answers one fixed hash (the case-folded, sign-extended FNV-1a of "W\xC9", worked by hand).
struct OneHashLibrary : ClipLibrary {
    ClipObject* clip_for(uint32_t) override { return nullptr; }
    int32_t resolve(uint32_t hash) const override { return hash == 0xF5B8D16Du ? 7 : -1; }
};

TEST(ClipNames, HashFoldsThenSignExtends) {
    OneHashLibrary library;
    EXPECT_EQ(clip_id_of(&library, "W\xC9"), 7);
    EXPECT_EQ(clip_id_of(&library, "w\xC9"), 7);
    EXPECT_EQ(clip_id_of(&library, "w\xE9"), -1);  // only A-Z fold
    EXPECT_EQ(clip_id_of(nullptr, "w"), -1);
}

TEST(ClipNames, VariantSuffixFitsTheBuffer) {
    char out[261];
    append_variant_suffix("walk", out);
    EXPECT_STREQ(out, "walk_v");
    const std::string long_name(259, 'a');
    append_variant_suffix(long_name.c_str(), out);
    EXPECT_EQ(std::strlen(out), 260u);
    EXPECT_EQ(out[259], '_');
    EXPECT_EQ(truncate_to_int32(-0.5f), 0);
    EXPECT_EQ(truncate_to_int32(3e9f), INT32_MIN);
}

}  // namespace
